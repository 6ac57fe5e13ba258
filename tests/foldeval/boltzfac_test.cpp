// boltzfac over the real energy component and the project's parameter file.

#include <gtest/gtest.h>

#include "boltzfac.h"
#include "energy.h"

namespace {

class BoltzfacReal : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LoadEnergyFromStandardFile("dataS_G.rna"); }
};

TEST_F(BoltzfacReal, HairpinFactors) {
    struct Case {
        int i, j;
        const char* seq;
        double factor;
    };
    const Case cases[] = {
        {0, 5, "CGAAAG", 0.5225614560400268},   // listed tetraloop, 0.40
        {0, 4, "AGAAT", 4.276901850978319e-05}, // triloop with terminal penalty, 6.20
        {0, 3, "GAAC", 0.0},                    // too short: forbidden
        {0, 5, "AAAAAA", 0.0},                  // A-A cannot close
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ExpHairpin(c.i, c.j, c.seq), c.factor, 1e-12 + 1e-9 * c.factor) << c.seq;
}

TEST_F(BoltzfacReal, InteriorFactors) {
    struct Case {
        int i, j, h, m;
        const char* seq;
        double factor;
    };
    const Case cases[] = {
        {0, 7, 1, 6, "AGGAAACT", 30.18413891527127},   // stack, -2.10
        {0, 8, 2, 7, "CACGAAAGG", 0.4442952973247695}, // bulge of one, 0.50
        {0, 9, 2, 7, "CAAGAAAAAG", 0.0},               // inner A-A: forbidden
        {0, 9, 9, 2, "CAAGAAAAAG", 0.0},               // inner pair outside the outer one
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ExpInternal(c.i, c.j, c.h, c.m, c.seq), c.factor, 1e-12 + 1e-9 * c.factor)
            << c.seq;
}

} // namespace
