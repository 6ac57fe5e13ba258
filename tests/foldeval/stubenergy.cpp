// Stand-in energy-parameter component; see stubenergy.h.
#include "stubenergy.h"

#include "energy.h"

// Grows until a test clears it.
std::vector<std::string> StubLog;
double StubWeight = 1.0;
bool StubFixedOn = false;
double StubFixed = 0.0;

double ALPHA_1, ALPHA_2, ALPHA_3;
double BETA_1, BETA_1M, BETA_1P, BETA_2, BETA_3;
double AT_PENALTY;

// Each kind has its own base and each argument its own factor, so swapped arguments show: (1, 6)
// gives 1007.06 but (6, 1) gives 1042.01.
double StubHairpin(int i, int j) {
    return 1000.0 + 7.0 * i + 0.01 * j;
}
double StubInterior(int i, int j, int h, int m) {
    return 3000.0 + 11.0 * i + 0.3 * j + 0.07 * h + 0.0013 * m;
}
double StubDangle(int a, int b) {
    return 0.5 + 0.017 * a + 0.00031 * b;
}

void StubScalars(double v) {
    ALPHA_1 = ALPHA_2 = ALPHA_3 = v;
    BETA_1 = BETA_1M = BETA_1P = BETA_2 = BETA_3 = v;
    AT_PENALTY = v;
}

namespace {
// The fixed value wins over the weight, which is then ignored.
double Value(double v) {
    return StubFixedOn ? StubFixed : StubWeight * v;
}
} // namespace

int header() {
    return 0;
}
// Reads nothing and leaves the scalars as the test set them.
int LoadEnergyFromStandardFile(const char*, std::string*) {
    return 1;
}

// Logs before the value is worked out, so a free loop is recorded too.
double HairpinEnergy(int i, int j, const char*) {
    StubLog.push_back("H " + std::to_string(i) + " " + std::to_string(j));
    return Value(StubHairpin(i, j));
}

double InteriorEnergy(int i, int j, int h, int m, const char*) {
    StubLog.push_back("I " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(h) +
                      " " + std::to_string(m));
    return Value(StubInterior(i, j, h, m));
}

// The pairs and the sequence are ignored; the region's ends alone decide the value.
double DangleEnergyWithPairs(int a, int b, const int*, const char*, int) {
    StubLog.push_back("D " + std::to_string(a) + " " + std::to_string(b));
    return Value(StubDangle(a, b));
}
