// Melting summary: output name rule, rounding of dG and the two Tm formulas.

#include "thermo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The cases fit one rule: the seven characters from the first ".dh" on give way to ".dHdSTm", and
// the rest stays. In "a.dh.b.dh" that removes ".dh.b.d" and leaves the final "h". Without a
// lower-case ".dh" the ending is appended.
TEST(Thermo, OutputNameFromTheDhName) {
    struct Case {
        const char* dh;
        const char* out;
    } cases[] = {
        {"seq.dh", "seq.dHdSTm"},           {"seq.dh.txt", "seq.dHdSTm"},
        {"seq.dh.txt.gz", "seq.dHdSTm.gz"}, {"seq.dhX", "seq.dHdSTm"},
        {"a.dh.b.dh", "a.dHdSTmh"},         {"nodot", "nodot.dHdSTm"},
        {"seq.DH", "seq.DH.dHdSTm"},        {"dir.dh/x.dh", "dir.dHdSTmh"},
        {"seq.dh   ", "seq.dHdSTm"},        {"", ".dHdSTm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thermo_output_name(c.dh), c.out) << c.dh;
}

// 12.25 is exact in binary and so a true tie: it must give 12.3, where rounding to even would give
// 12.2. The sign of -0.0 is not tested, as it equals 0.0.
TEST(Thermo, DgRoundsToOneDecimalHalvesAwayFromZero) {
    struct Case {
        float dg, rounded;
    } cases[] = {
        {-12.34f, -12.3f}, {-12.35f, -12.4f}, {12.25f, 12.3f},  {12.349f, 12.3f},
        {-0.04f, -0.0f},   {0.05f, 0.1f},     {-10.5f, -10.5f}, {99.96f, 100.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thermo_round_dg(c.dg), c.rounded) << c.dg;
}

TEST(Thermo, MeltingTemperatures) {
    const float T = 37.0f + 273.15f;
    const float dgr = thermo_round_dg(-10.5f);
    const float dh = -80.3f;
    const float ds = (dh - dgr) / T;
    EXPECT_NEAR(ds * 1000.0f, -225.05f, 0.01f);
    EXPECT_NEAR(thermo_fold_tm(dh, dgr, T), 83.656f, 0.001f);
    // The expected values fit dh / (ds + R ln C) - 273.15 with R = 0.0019872, where C is 1e-5 for
    // true and a quarter of it for false.
    EXPECT_NEAR(thermo_duplex_tm(dh, ds, 1e-5f, false), 47.171f, 0.001f);
    EXPECT_NEAR(thermo_duplex_tm(dh, ds, 1e-5f, true), 50.731f, 0.001f);
    // No Tm without a positive concentration or with a zero denominator.
    EXPECT_TRUE(std::isnan(thermo_duplex_tm(dh, ds, 0.0f, false)));
    EXPECT_TRUE(std::isnan(thermo_duplex_tm(dh, ds, -1e-5f, true)));
    // ln 1 is 0, so with ds = 0 the denominator vanishes.
    EXPECT_TRUE(std::isnan(thermo_duplex_tm(dh, 0.0f, 1.0f, true)));
    EXPECT_TRUE(std::isnan(thermo_fold_tm(-5.0f, -5.0f, T)));
}

} // namespace
