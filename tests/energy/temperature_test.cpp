// Energies at other temperatures and enthalpies: the rescaling rule on single
// loops of the shipped set worked out by hand, the reading of the enthalpy
// values, the temperatures that restore or refuse, and structure totals.
#include "energy.h"
#include "energy_internal.h"
#include "paramtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using energy_internal::kInf;
using energy_internal::LoadEnergyText;
using energy_internal::TableValue;
using paramtext::Base;
using paramtext::Code;
using paramtext::Numeric;
using paramtext::PairsOf;
using paramtext::SectionIndex;
using paramtext::Sections;

namespace {

constexpr double kZeroKelvin = -273.15;

std::string A(int n) {
    return std::string(n, 'A');
}

enum Kind { HAIRPIN, INTERIOR, DANGLE };

struct LoopCase {
    const char* what;
    Kind kind;
    int i, j, h, m; // HAIRPIN: i, j; INTERIOR: i, j, h, m; DANGLE: a = i, b = j
    std::string seq;
    const char* brackets;          // DANGLE only
    int at37, at0, at60, enthalpy; // hundredths
};

int Energy100(const LoopCase& c) {
    switch (c.kind) {
    case HAIRPIN:
        return HairpinEnergy100(c.i, c.j, c.seq.c_str());
    case INTERIOR:
        return InteriorEnergy100(c.i, c.j, c.h, c.m, c.seq.c_str());
    case DANGLE: {
        std::vector<int> pairs = PairsOf(c.brackets);
        return DangleEnergyWithPairs100(c.i, c.j, pairs.data(), c.seq.c_str(),
                                        static_cast<int>(c.seq.size()));
    }
    }
    return 0;
}

double Energy(const LoopCase& c) {
    switch (c.kind) {
    case HAIRPIN:
        return HairpinEnergy(c.i, c.j, c.seq.c_str());
    case INTERIOR:
        return InteriorEnergy(c.i, c.j, c.h, c.m, c.seq.c_str());
    case DANGLE: {
        std::vector<int> pairs = PairsOf(c.brackets);
        return DangleEnergyWithPairs(c.i, c.j, pairs.data(), c.seq.c_str(),
                                     static_cast<int>(c.seq.size()));
    }
    }
    return 0;
}

void LoadShipped() {
    ASSERT_EQ(LoadEnergyText("dataS_G.rna", paramtext::Shipped("dataS_G.rna")), "");
}

// Each loop's value at a temperature is the sum of its terms, each rescaled
// from the file's free energy g (37 °C) and enthalpy h on its own:
// trunc(h - (h - g) f), with f = 273.15 / 310.15 = 0.880703 at 0 °C,
// 333.15 / 310.15 = 1.074158 at 60 °C and 0 at 0 K (the enthalpy, h).
TEST(EnergyTemperature, SingleLoopsWorkedByHand) {
    const std::vector<LoopCase> cases = {
        // stack[CG][GC] g -330 h -1340: -1340 + 1010 f.
        //   0 °C -450.49 -> -450; 60 °C -255.10 -> -255; 0 K -1340.
        {"stack CG/GC", INTERIOR, 0, 7, 1, 6, "CCGAAAGG", "", -330, -450, -255, -1340},
        // Tetraloop CGAAAG, 40 and -1340, replaces every other term:
        // -1340 + 1380 f.  0 °C -124.63 -> -124; 60 °C 142.34 -> 142; 0 K -1340.
        {"listed tetraloop", HAIRPIN, 0, 5, 0, 0, "CGAAAG", "", 40, -124, 142, -1340},
        // hairpin[5] 560 / 0: 560 f = 493.19 -> 493, 601.53 -> 601, 0;
        // mismatch_hairpin[GU][A][A] 20 / -430: -430 + 450 f = -33.68 -> -33,
        // 53.37 -> 53, -430.  Sums 460, 654, -430.
        {"hairpin of 5", HAIRPIN, 0, 6, 0, 0, "GAAAAAU", "", 580, 460, 654, -430},
        // int11[CG][GC][A][C] -40 / 0: -40 f = -35.23 -> -35, -42.97 -> -42, 0.
        {"1x1", INTERIOR, 0, 9, 2, 7, "CACGAAAGCG", "", -40, -35, -42, 0},
        // int22[CG][GC] A G / A A, 40 / -1588: -1588 + 1628 f = -154.22 -> -154,
        // 160.73 -> 160, -1588.
        {"2x2", INTERIOR, 0, 11, 3, 8, "CAGCGAAAGAAG", "", 40, -154, 160, -1588},
        // 2x4: internal[6] 200 / 0: 176.14 -> 176, 214.83 -> 214, 0; ninio
        // m 50 / 0: 44.04 -> 44, 53.71 -> 53, 0, twice (under the max 300):
        // 88, 106, 0; mismatch_internal[CG][A][U] 0 / -1030: -1030 + 1030 f
        // = -122.88 -> -122, 76.38 -> 76, -1030; mismatch_internal[GC][G][C]
        // 0 / -740: -88.28 -> -88, 54.88 -> 54, -740.
        // Sums 200+100+0+0 = 300; 176+88-122-88 = 54; 214+106+76+54 = 450;
        // 0+0-1030-740 = -1770.
        {"generic 2x4", INTERIOR, 0, 13, 3, 8, "CACCGAAAGGAAUG", "", 300, 54, 450, -1770},
        // bulge[3] 320 / 0: 281.82 -> 281, 343.73 -> 343, 0; TerminalAU 50 / 0
        // for AU and UG: 44.04 -> 44, 53.71 -> 53, 0, twice.
        // Sums 420; 281+88 = 369; 343+106 = 449; 0.
        {"bulge of 3", INTERIOR, 0, 10, 4, 9, "AAAAGGAAAUU", "", 420, 369, 449, 0},
        // bulge[30] 609 / 0: 536.35 -> 536, 654.16 -> 654, 0; the size term
        // 107.856 f ln(35/30) = 14.64 -> 14, 17.86 -> 17, 0.
        // Sums 609+16 = 625; 550; 671; 0.
        {"bulge of 35", INTERIOR, 0, 42, 36, 41, "C" + A(35) + "CGAAAGG", "", 625, 550, 671, 0},
        // dangle5[CG][A] -50 / -240: -240 + 190 f = -72.67 -> -72, -35.91 -> -35,
        // -240.
        {"5' dangle", DANGLE, 0, 0, 0, 0, "ACGAAAGA", ".(....).", -50, -72, -35, -240},
        // dangle5[CG][C] -30 / 330: 330 - 360 f = 12.95 -> 12 (above 0: counts
        // 0), -56.70 -> -56, 330 (counts 0).
        {"5' dangle above 0 counts 0", DANGLE, 0, 0, 0, 0, "CCGAAAGA", ".(....).", -30, 0, -56, 0},
        // dangle3[CG][A] -110 / -740: -740 + 630 f = -185.16 -> -185,
        // -63.28 -> -63, -740.
        {"3' dangle", DANGLE, 7, 7, 0, 0, "CCGAAAGA", ".(....).", -110, -185, -63, -740},
        // Between two stems, two dangles rescaled one by one and summed after
        // the clamp: dangle3[GC][C] -80 / -410: -410 + 330 f = -119.37 -> -119,
        // -55.55 -> -55, -410; dangle5[CG][C] as above: 0, -56, 0.
        // Sums -110; -119 (not -107); -111; -410.
        {"two dangles, one above 0", DANGLE, 6, 5, 0, 0, "GGAAACCGAAAG", "(....)(....)", -110, -119,
         -111, -410},
    };
    LoadShipped();
    const struct {
        double celsius;
        int LoopCase::*expected;
    } temperatures[] = {{37, &LoopCase::at37},
                        {0, &LoopCase::at0},
                        {60, &LoopCase::at60},
                        {kZeroKelvin, &LoopCase::enthalpy},
                        {37, &LoopCase::at37}};
    for (const auto& temp : temperatures) {
        ASSERT_EQ(EnergySetTemperature(temp.celsius), "") << temp.celsius;
        for (const LoopCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(temp.celsius));
            EXPECT_EQ(Energy100(c), c.*temp.expected);
            EXPECT_EQ(Energy(c), (c.*temp.expected) / 100.0);
        }
    }
}

struct ScalarCase {
    double celsius;
    EnergyScalars100 expected;
};

// ML_params cc 340 / 0, ci 40 / 0, cu 0 / 0 and TerminalAU 50 / 0:
// 340 f = 299.44 -> 299 and 365.21 -> 365; 40 f = 35.23 -> 35 and 42.97 -> 42;
// 50 f = 44.04 -> 44 and 53.71 -> 53.  The double scalars follow; the
// pseudoknot values have no enthalpies and keep theirs.
TEST(EnergyTemperature, MultiloopAndTerminalScalars) {
    LoadShipped();
    const std::vector<ScalarCase> cases = {
        {0, {299, 35, 0, 44}},
        {60, {365, 42, 0, 53}},
        {kZeroKelvin, {0, 0, 0, 0}},
        {37, {340, 40, 0, 50}},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(c.celsius);
        ASSERT_EQ(EnergySetTemperature(c.celsius), "");
        EnergyScalars100 s = EnergyScalars();
        EXPECT_EQ(s.ml_closing, c.expected.ml_closing);
        EXPECT_EQ(s.ml_branch, c.expected.ml_branch);
        EXPECT_EQ(s.ml_unpaired, c.expected.ml_unpaired);
        EXPECT_EQ(s.terminal_au, c.expected.terminal_au);
        EXPECT_EQ(ALPHA_1, c.expected.ml_closing / 100.0);
        EXPECT_EQ(ALPHA_2, c.expected.ml_branch / 100.0);
        EXPECT_EQ(ALPHA_3, c.expected.ml_unpaired / 100.0);
        EXPECT_EQ(AT_PENALTY, c.expected.terminal_au / 100.0);
        EXPECT_EQ(BETA_1, 9.60);
        EXPECT_EQ(BETA_3, 0.10);
    }
}

// The NINIO maximum is not rescaled; an INF enthalpy makes the value INF away
// from 37 °C; the dangle clamp applies to the rescaled value.
TEST(EnergyTemperature, MaximumInfAndClamp) {
    LoadShipped();
    ASSERT_EQ(EnergySetTemperature(60), "");
    // 1x40: internal(41) = internal[30] 369 / 0: 369 f = 396.36 -> 396, plus
    // 107.856 f ln(41/30) = 36.19 -> 36; ninio min(300, 39 * 53) = 300, the
    // cap as read; mismatch_internal_1n[CG][A][A] 0 / -1030: 76.38 -> 76 and
    // [GC][A][A] 0 / -520: 38.56 -> 38.
    EXPECT_EQ(InteriorEnergy100(0, 48, 2, 7, ("CACGAAAG" + A(40) + "G").c_str()),
              396 + 36 + 300 + 76 + 38);
    EXPECT_EQ(TableValue("NINIO", 2), 300);
    // internal 2 and 3: finite free energies, INF enthalpies.
    EXPECT_EQ(TableValue("internal", 2), kInf);
    EXPECT_EQ(TableValue("internal", 3), kInf);
    // dangle5[GC][G] 0 / -460 at 60 °C: -460 + 460 f = 34.11 -> 34, counts 0.
    EXPECT_EQ(TableValue("dangle5", 1 * 5 + 3), 34);
    EXPECT_EQ(Dangle5Energy100(EnergyPairType('G', 'C'), EnergyBaseCode('G')), 0);
    ASSERT_EQ(EnergySetTemperature(37), "");
    EXPECT_EQ(TableValue("internal", 2), 410);
    EXPECT_EQ(TableValue("dangle5", 1 * 5 + 3), 0);
}

// At 37 °C every value is the one read, whatever temperatures came before,
// and a load after a rescale starts from the new file's 37 °C values.
TEST(EnergyTemperature, ThirtySevenRestoresEveryValue) {
    for (const char* file : {"dataS_G.rna", "rna_turner2004.par", "dna_mathews2004.par"}) {
        SCOPED_TRACE(file);
        const std::string text = paramtext::Shipped(file);
        ASSERT_EQ(LoadEnergyText(file, text), "");
        std::vector<long long> read;
        for (const paramtext::Section& s : Sections())
            for (int k = 0; k < s.count; k++)
                read.push_back(TableValue(s.name, k));
        const double hexaloop = HairpinEnergy(0, 7, "ACAGUACU");
        ASSERT_EQ(EnergySetTemperature(75.5), "");
        ASSERT_EQ(EnergySetTemperature(kZeroKelvin), "");
        for (int round = 0; round < 2; round++) {
            if (round == 0)
                ASSERT_EQ(EnergySetTemperature(37), "");
            else
                ASSERT_EQ(LoadEnergyText(file, text), "");
            size_t n = 0, differ = 0;
            for (const paramtext::Section& s : Sections())
                for (int k = 0; k < s.count; k++)
                    differ += TableValue(s.name, k) != read[n++];
            EXPECT_EQ(differ, 0u) << "round " << round;
            EXPECT_EQ(HairpinEnergy(0, 7, "ACAGUACU"), hexaloop);
            ASSERT_EQ(EnergySetTemperature(12), "");
        }
    }
    ASSERT_EQ(LoadEnergyText("t", Base()), "");
    EXPECT_EQ(TableValue("stack", 3), Code(SectionIndex("stack"), 3));
}

// Every "<table>_enthalpies" section of a table.
std::string Enthalpies(long long shift) {
    std::string text;
    for (int s = 0; s < static_cast<int>(Sections().size()); s++) {
        const paramtext::Section& sec = Sections()[s];
        if (SectionIndex(sec.name) > SectionIndex("internal")) break;
        text += Numeric(std::string(sec.name) + "_enthalpies", sec.count, Code(s, 0) + shift);
    }
    return text;
}

// At 0 K a value is its enthalpy: entry by entry from the enthalpy sections,
// and from the second values of the NINIO, ML_params, Misc and special-loop
// lines.  Values without enthalpies stay.
TEST(EnergyTemperature, EnthalpiesAreReadForEveryValue) {
    const std::string lines = "# NINIO\n 50 7 300\n# ML_params\n 1 2 3 4 5 6\n# Misc\n 9 8 70 60\n"
                              "# Tetraloops\nGAAAAC 1234 -500\n";
    ASSERT_EQ(LoadEnergyText("t", Base() + Enthalpies(-9000) + lines), "");
    ASSERT_EQ(EnergySetTemperature(kZeroKelvin), "");
    for (int s = 0; s <= SectionIndex("internal"); s++) {
        const paramtext::Section& sec = Sections()[s];
        for (int k : {0, 1, sec.count - 1})
            EXPECT_EQ(TableValue(sec.name, k), Code(s, k) - 9000) << sec.name << " " << k;
    }
    const std::vector<std::pair<int, long long>> ninio = {{0, 7}, {1, 7}, {2, 300}};
    for (auto [k, v] : ninio)
        EXPECT_EQ(TableValue("NINIO", k), v) << k;
    const std::vector<std::pair<int, long long>> ml = {{0, 2}, {2, 4}, {4, 6}};
    for (auto [k, v] : ml)
        EXPECT_EQ(TableValue("ML_params", k), v) << k;
    EXPECT_EQ(TableValue("Misc", 0), 8);
    EXPECT_EQ(TableValue("Misc", 2), 60);
    EXPECT_EQ(TableValue("pseudoknot", 0), 960);
    EXPECT_EQ(HairpinEnergy100(0, 5, "GAAAAC"), -500);
    // A later copy of an enthalpy section replaces the earlier one.
    ASSERT_EQ(LoadEnergyText("t", Base() + Enthalpies(-9000) + Numeric("stack_enthalpies", 49, 5)),
              "");
    ASSERT_EQ(EnergySetTemperature(kZeroKelvin), "");
    EXPECT_EQ(TableValue("stack", 48), 5 + 48);
}

struct RefusalCase {
    const char* what;
    std::string text;
    double celsius;
    std::string error; // "" when the temperature is accepted
};

// A file whose enthalpies are missing or faulty loads as before and serves
// 37 °C; any other temperature is an error naming the file and the fault.
TEST(EnergyTemperature, UnknownEnthalpiesAndBadTemperatures) {
    const std::string all = Base() + Enthalpies(0);
    const std::string need = ", needed for temperature ";
    std::string infs;
    for (int k = 0; k < 31; k++)
        infs += " INF";
    auto err = [](const std::string& detail) { return "Error in energy file t.par: " + detail; };
    const std::vector<RefusalCase> cases = {
        {"none at 37", Base(), 37, ""},
        {"none at 60", Base(), 60, err("section stack_enthalpies missing" + need + "60")},
        {"none at 0 K", Base(), kZeroKelvin,
         err("section stack_enthalpies missing" + need + "-273.15")},
        {"one missing", Base() + Enthalpies(0).substr(0, Enthalpies(0).find("# internal_enth")),
         0.5, err("section internal_enthalpies missing" + need + "0.5")},
        {"bad token", all + "# bulge_enthalpies\n 1 x\n", 60,
         err("line " + std::to_string(std::count(all.begin(), all.end(), '\n') + 2) +
             ": cannot read value \"x\"" + need + "60")},
        {"INF is allowed", all + Numeric("hairpin_enthalpies", 0, 0) + infs, 60, ""},
        {"incomplete by a header", all + "# dangle3_enthalpies\n 1 2\n# END\n", 60,
         err("section dangle3_enthalpies incomplete" + need + "60")},
        {"incomplete at the end", all + "# int11_enthalpies\n 1 2", 60,
         err("section int11_enthalpies incomplete" + need + "60")},
        {"comment left open", all + "# stack_enthalpies\n 1 /* 2\n", 60,
         err("line " + std::to_string(std::count(all.begin(), all.end(), '\n') + 2) +
             ": unclosed comment" + need + "60")},
        {"after END is not read", Base() + "# END\n" + Enthalpies(0), 60,
         err("section stack_enthalpies missing" + need + "60")},
        {"below 0 K", all, -273.16, err("temperature -273.16 out of range -273.15 to 1000")},
        {"above 1000", all, 1000.5, err("temperature 1000.5 out of range -273.15 to 1000")},
        {"not a number", all, std::numeric_limits<double>::quiet_NaN(),
         err("temperature nan out of range -273.15 to 1000")},
        {"infinite", all, std::numeric_limits<double>::infinity(),
         err("temperature inf out of range -273.15 to 1000")},
        {"highest", all, 1000, ""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(LoadEnergyText("t.par", c.text), "");
        const long long before = TableValue("hairpin", 3);
        EXPECT_EQ(EnergySetTemperature(c.celsius), c.error);
        // A refused temperature leaves the tables in use as they were.
        if (!c.error.empty()) {
            EXPECT_EQ(TableValue("hairpin", 3), before);
        }
    }
    // Equal free energy and enthalpy: the same value at every temperature.
    EXPECT_EQ(TableValue("hairpin", 3), Code(SectionIndex("hairpin"), 3));
    // INF enthalpies make the values INF away from 37 °C only.
    ASSERT_EQ(LoadEnergyText("t.par", all + Numeric("hairpin_enthalpies", 0, 0) + infs), "");
    ASSERT_EQ(EnergySetTemperature(60), "");
    EXPECT_EQ(TableValue("hairpin", 3), kInf);
    EXPECT_EQ(HairpinEnergy(0, 4, "CAAAG"), FORBIDDEN_LOOP);
}

} // namespace
