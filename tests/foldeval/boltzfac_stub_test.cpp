// boltzfac over the stand-in component: exact loop energies in, factors out.

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "boltzfac.h"
#include "stubenergy.h"

namespace {

// The product is 0.6163207755, the energy that the next test uses to get exp(-1) and, negated,
// exp(1).
TEST(Boltzfac, ConstantIsGasConstantTimesBodyTemperature) {
    EXPECT_EQ(BOLTZ_KT, 0.00198717 * 310.15);
}

TEST(Boltzfac, FactorOfEachEnergy) {
    struct Case {
        double e, factor;
    };
    const Case cases[] = {
        {0.0, 1.0},
        {100000.0, 0.0},                     // forbidden loop
        {0.6163207755, 0.36787944117144233}, // exp(-1)
        {-0.6163207755, 2.718281828459045},  // exp(1)
        {50.0, 5.850212540158763e-36},       // large, still exponential
        {-1.0, 5.065899468920239},
    };
    // The switch and value are globals shared with the other test. The EXPECT checks don't leave
    // the function, so the reset at the end runs even after a mismatch.
    StubFixedOn = true;
    for (const Case& c : cases) {
        StubFixed = c.e;
        EXPECT_DOUBLE_EQ(ExpHairpin(1, 9, "ACGT"), c.factor) << c.e;
        EXPECT_DOUBLE_EQ(ExpInternal(1, 9, 2, 8, "ACGT"), c.factor) << c.e;
    }
    StubFixedOn = false;
}

TEST(Boltzfac, PassesItsArgumentsUnchanged) {
    StubFixedOn = true;
    StubFixed = 0;
    // Emptied first, so the comparison sees the two calls below and no entries left from earlier
    // ones.
    StubLog.clear();
    ExpHairpin(3, 17, "ACGT");
    ExpInternal(2, 30, 5, 21, "ACGT");
    EXPECT_EQ(StubLog, (std::vector<std::string>{"H 3 17", "I 2 30 5 21"}));
    StubFixedOn = false;
}

} // namespace
