// Whole structures at other temperatures and their enthalpies: the sum of the
// loops by hand through the component's calls, and the evaluator's recursion
// over the same component, against reference values of the shipped set.
#include "energy.h"
#include "energy_internal.h"
#include "fold.h"
#include "paramtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr double kZeroKelvin = -273.15;

fold MakeFold(const std::string& seq, const std::string& brackets) {
    fold f;
    f.seq = seq;
    for (char& c : f.seq)
        if (c == 'U') c = 'T';
    f.len = static_cast<int>(seq.size());
    f.pairs = paramtext::PairsOf(brackets);
    f.pairs.push_back(-1);
    f.pknots.assign(seq.size() + 1, -1);
    return f;
}

// The loops of a structure as the component's calls, in hundredths.
using LoopSum = int (*)(const fold&);

int D(const fold& f, int a, int b) {
    return DangleEnergyWithPairs100(a, b, f.pairs.data(), f.seq.c_str(), f.len);
}

// (((....))). : two stacks GC/CG, the listed tetraloop GGAAAC closed by
// (2, 7), and the 3' dangle of base 10 on the GC pair (0, 9); no pair
// without C, so no terminal penalty.
int HairpinOfFour(const fold& f) {
    const char* s = f.seq.c_str();
    return InteriorEnergy100(0, 9, 1, 8, s) + InteriorEnergy100(1, 8, 2, 7, s) +
           HairpinEnergy100(2, 7, s) + D(f, 0, -1) + D(f, 10, 10);
}

// ((((...)))) : three stacks GC/CG and the unlisted triloop GAAAC; no
// unpaired exterior base, so no dangle.
int HairpinOfThree(const fold& f) {
    const char* s = f.seq.c_str();
    return InteriorEnergy100(0, 10, 1, 9, s) + InteriorEnergy100(1, 9, 2, 8, s) +
           InteriorEnergy100(2, 8, 3, 7, s) + HairpinEnergy100(3, 7, s) + D(f, 0, -1) +
           D(f, 11, 10);
}

struct LoopTerm {
    double celsius;
    std::vector<int> loops; // the calls of the sum above, in order
};

struct StructureCase {
    const char* seq;
    const char* brackets;
    LoopSum sum;
    std::vector<LoopTerm> terms;
    double enthalpy, at60; // reference values, kcal/mol
};

class EnergyStructures : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(energy_internal::LoadEnergyText("dataS_G.rna", paramtext::Shipped("dataS_G.rna")),
                  "");
    }
    void TearDown() override { EXPECT_EQ(EnergySetTemperature(37), ""); }
};

// The enthalpy of a structure is the sum of its loops' enthalpies, and its
// energy at 60 °C the sum of the loops at 60 °C; the evaluator adds the
// same terms.  Loop values by the rule trunc(h - (h - g) f):
//   stack[GC][CG] -330 / -1340: 60 °C -1340 + 1010 * 1.074158 = -255.10 -> -255
//   tetraloop GGAAAC 20 / -1110: -1110 + 1130 f = 103.80 -> 103
//   dangle3[GC][C] -80 / -410: -410 + 330 f = -55.53 -> -55
//   hairpin[3] 570 / 0: 570 f = 612.27 -> 612
TEST_F(EnergyStructures, SumOfLoopsAndEvaluator) {
    const std::vector<StructureCase> cases = {
        {"GGGGAAACCCC",
         "(((....))).",
         HairpinOfFour,
         {{kZeroKelvin, {-1340, -1340, -1110, 0, -410}}, {60, {-255, -255, 103, 0, -55}}},
         -42.00,
         -4.62},
        {"GGGGAAACCCC",
         "((((...))))",
         HairpinOfThree,
         {{kZeroKelvin, {-1340, -1340, -1340, 0, 0, 0}}, {60, {-255, -255, -255, 612, 0, 0}}},
         -40.20,
         -1.53},
    };
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(c.brackets);
        const fold f = MakeFold(c.seq, c.brackets);
        for (const LoopTerm& t : c.terms) {
            ASSERT_EQ(EnergySetTemperature(t.celsius), "");
            int total = 0;
            for (int v : t.loops)
                total += v;
            EXPECT_EQ(c.sum(f), total) << t.celsius;
            EXPECT_NEAR(ScoreFold(&f), total / 100.0, 1e-9) << t.celsius;
            EXPECT_NEAR(total / 100.0, t.celsius == 60 ? c.at60 : c.enthalpy, 1e-9);
        }
    }
}

struct TransferCase {
    const char* brackets;
    double celsius;
    double expected;
};

// The transfer RNA in its 37 °C optimal structure (stems, a multiloop with
// dangles on every branch, exterior pairs without C): its enthalpy and its
// energy at 60 °C; and the optimal structures at 60 °C and 0 °C.
TEST_F(EnergyStructures, TransferRna) {
    const std::string seq =
        "GCGGAUUUAGCUCAGUUGGGAGAGCGCCAGACUGAAGAUCUGGAGGUCCUGUGUUCGAUCCACAGAAUUCGCACCA";
    const char* at37 =
        "((((((.....((((((.((......)).))))))...((((..((((........))))..))))))))))....";
    const std::vector<TransferCase> cases = {
        {at37, kZeroKelvin, -233.58},
        {at37, 60, -8.86},
        {"(.((((..(((.(((......((.(.(((((.......))))).).))))).)))..)))).).............", 60, -9.42},
        {"((((((((.((((........)))).((((((....).))))))))))(((((.......)))))....)))....", 0, -52.79},
    };
    for (const TransferCase& c : cases) {
        SCOPED_TRACE(c.brackets);
        const fold f = MakeFold(seq, c.brackets);
        ASSERT_EQ(EnergySetTemperature(c.celsius), "");
        EXPECT_NEAR(ScoreFold(&f), c.expected, 1e-9) << c.celsius;
    }
}

} // namespace
