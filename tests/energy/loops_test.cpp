// Loop energies: the worked examples with the shipped parameter set, the
// index order of every table, the INF and forbidden rules, and the bounds.
#include "energy.h"
#include "energy_internal.h"
#include "paramtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using energy_internal::LoadEnergyText;
using paramtext::Base;
using paramtext::Code;
using paramtext::Numeric;
using paramtext::PairsOf;
using paramtext::SectionIndex;

namespace {

enum Kind { HAIRPIN, INTERIOR, DANGLE };

struct Call {
    const char* label;
    Kind kind;
    int i, j, h, m; // HAIRPIN: i, j; INTERIOR: i, j, h, m; DANGLE: a = i, b = j
    std::string seq;
    std::string brackets; // DANGLE only
    double expected;
};

// The call through the double interface, or through the integer one (in
// hundredths) when `hundredths` is set.
double Evaluate(const Call& c, const std::string& seq, bool hundredths = false) {
    const char* s = seq.c_str();
    switch (c.kind) {
    case HAIRPIN:
        return hundredths ? HairpinEnergy100(c.i, c.j, s) : HairpinEnergy(c.i, c.j, s);
    case INTERIOR:
        return hundredths ? InteriorEnergy100(c.i, c.j, c.h, c.m, s)
                          : InteriorEnergy(c.i, c.j, c.h, c.m, s);
    case DANGLE: {
        std::vector<int> pairs = PairsOf(c.brackets);
        int n = static_cast<int>(seq.size());
        return hundredths ? DangleEnergyWithPairs100(c.i, c.j, pairs.data(), s, n)
                          : DangleEnergyWithPairs(c.i, c.j, pairs.data(), s, n);
    }
    }
    return 0;
}

// The call as the evaluator makes it, with T, and as written, with U; the
// integer interface gives the same value in hundredths.
void ExpectCall(const Call& c) {
    std::string with_t = c.seq;
    for (char& ch : with_t)
        if (ch == 'U') ch = 'T';
    for (const std::string& seq : {with_t, c.seq}) {
        double e = Evaluate(c, seq);
        if (c.expected == FORBIDDEN_LOOP)
            EXPECT_EQ(e, FORBIDDEN_LOOP) << c.label << " " << seq;
        else
            EXPECT_NEAR(e, c.expected, 1e-9) << c.label << " " << seq;
        int expected100 = c.expected == FORBIDDEN_LOOP
                              ? ENERGY_FORBIDDEN
                              : static_cast<int>(std::lround(c.expected * 100));
        EXPECT_EQ(Evaluate(c, seq, true), expected100) << c.label << " " << seq;
    }
}

std::string A(int n) {
    return std::string(n, 'A');
}

class EnergyLoops : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(LoadEnergyText("dataS_G.rna", paramtext::Shipped("dataS_G.rna")), "");
    }
};

TEST_F(EnergyLoops, WorkedExamples) {
    const double F = FORBIDDEN_LOOP;
    const std::vector<Call> cases = {
        {"1 listed tetraloop", HAIRPIN, 0, 5, 0, 0, "CGAAAG", "", 0.40},
        {"2 unlisted tetraloop", HAIRPIN, 0, 5, 0, 0, "CUUUUG", "", 3.60},
        {"3 triloop with AU", HAIRPIN, 0, 4, 0, 0, "AGAAU", "", 6.20},
        {"3 triloop with CG", HAIRPIN, 0, 4, 0, 0, "CAAAG", "", 5.70},
        {"4 size 5 closed by GU", HAIRPIN, 0, 6, 0, 0, "GAAAAAU", "", 5.80},
        {"5 size 33", HAIRPIN, 0, 34, 0, 0, "C" + A(33) + "G", "", 6.29},
        {"6 two unpaired", HAIRPIN, 0, 3, 0, 0, "GAAC", "", F},
        {"6 A-A closing pair", HAIRPIN, 0, 5, 0, 0, "AAAAAA", "", F},
        {"7 stack AU/CG", INTERIOR, 0, 7, 1, 6, "AGGAAACU", "", -2.10},
        {"8 stack GU/GU", INTERIOR, 0, 9, 1, 8, "GUCGAAAGGU", "", 1.30},
        {"9 bulge of 1", INTERIOR, 0, 8, 2, 7, "CACGAAAGG", "", 0.50},
        {"10 bulge of 3", INTERIOR, 0, 10, 4, 9, "AAAAGGAAAUU", "", 4.20},
        {"11 bulge of 35", INTERIOR, 0, 42, 36, 41, "C" + A(35) + "CGAAAGG", "", 6.25},
        {"12 1x1", INTERIOR, 0, 9, 2, 7, "CACGAAAGCG", "", -0.40},
        {"13 1x2", INTERIOR, 0, 10, 2, 7, "CACGAAAGAAG", "", 2.30},
        {"14 2x1", INTERIOR, 0, 10, 3, 8, "CAGCGAAAGAG", "", 2.10},
        {"15 2x2", INTERIOR, 0, 11, 3, 8, "CAGCGAAAGAAG", "", 0.40},
        {"16 2x3", INTERIOR, 0, 12, 3, 8, "CAGCGAAAGAAAG", "", 1.20},
        {"17 1x3", INTERIOR, 0, 11, 2, 7, "CACGAAAGAAAG", "", 2.70},
        {"18 3x3", INTERIOR, 0, 13, 4, 9, "AGAUCGAAAGUAAU", "", 0.90},
        {"19 1x40", INTERIOR, 0, 48, 2, 7, "CACGAAAG" + A(40) + "G", "", 7.02},
        {"20 inner A-A", INTERIOR, 0, 9, 2, 7, "CAAGAAAAAG", "", F},
        {"21 5' dangle", DANGLE, 0, 0, 0, 0, "ACGAAAGA", ".(....).", -0.50},
        {"21 3' dangle", DANGLE, 7, 7, 0, 0, "ACGAAAGA", ".(....).", -1.10},
        {"21 empty at the start", DANGLE, 0, -1, 0, 0, "ACGAAAGA", ".(....).", 0},
        {"21 empty at the end", DANGLE, 8, 7, 0, 0, "ACGAAAGA", ".(....).", 0},
        {"22 between two stems", DANGLE, 6, 5, 0, 0, "GGAAACCGAAAG", "(....)(....)", -1.10},
        {"23 multiloop, left", DANGLE, 1, 1, 0, 0, "CAGGAAACCGAAAGAG", "(.(....)(....).)", -1.90},
        {"23 multiloop, right", DANGLE, 14, 14, 0, 0, "CAGGAAACCGAAAGAG", "(.(....)(....).)",
         -1.30},
    };
    for (const Call& c : cases)
        ExpectCall(c);
}

// Example 24: the sums the evaluator forms from these terms.
TEST_F(EnergyLoops, WorkedTotals) {
    const char* s1 = "ACGAAAGA";
    std::vector<int> p1 = PairsOf(".(....).");
    double e1 = HairpinEnergy(1, 6, s1) + DangleEnergyWithPairs(7, 7, p1.data(), s1, 8) +
                DangleEnergyWithPairs(0, 0, p1.data(), s1, 8);
    EXPECT_NEAR(e1, -1.20, 1e-9);

    const char* s2 = "CAGGAAACCGAAAGAG";
    std::vector<int> p2 = PairsOf("(.(....)(....).)");
    double e2 = HairpinEnergy(2, 7, s2) + HairpinEnergy(8, 13, s2) + 3 * ALPHA_2 + ALPHA_1 +
                DangleEnergyWithPairs(1, 1, p2.data(), s2, 16) +
                DangleEnergyWithPairs(14, 14, p2.data(), s2, 16) +
                DangleEnergyWithPairs(8, 7, p2.data(), s2, 16);
    EXPECT_NEAR(e2, 0.90, 1e-9);
    EXPECT_NEAR(HairpinEnergy(2, 7, s2), 0.20, 1e-9);
}

// Results are the doubles nearest to the multiples of 0.01 they stand for.
TEST_F(EnergyLoops, ResultsAreExactHundredths) {
    EXPECT_EQ(HairpinEnergy(0, 5, "CTTTTG"), 360 / 100.0);
    EXPECT_EQ(InteriorEnergy(0, 48, 2, 7, ("CACGAAAG" + A(40) + "G").c_str()), 702 / 100.0);
    EXPECT_EQ(InteriorEnergy(0, 7, 1, 6, "AGGAACCU"), -210 / 100.0);
}

struct SizeCase {
    int n;         // unpaired bases of the hairpin
    int increment; // trunc(107.856 ln(n/30))
};

// Beyond 30 the size term grows by the logarithm; CG closing with A-A
// mismatch adds -150.
TEST_F(EnergyLoops, SizeTermBeyondThirty) {
    const std::vector<SizeCase> cases = {
        {30, 0}, {31, 3}, {33, 10}, {35, 16}, {41, 33}, {60, 74}, {99997, 874},
    };
    for (const SizeCase& c : cases) {
        std::string seq = "C" + A(c.n) + "G";
        EXPECT_EQ(HairpinEnergy(0, c.n + 1, seq.c_str()), (769 + c.increment - 150) / 100.0) << c.n;
    }
}

struct OrderCase {
    int i, j, h, m;
};

// Whatever the letters, a two-pair loop needs i < h < m < j, and a hairpin
// at least three unpaired bases.
TEST_F(EnergyLoops, ForbiddenShapes) {
    const char* seq = "CCCCGGGGCCCCGGGG";
    const std::vector<OrderCase> cases = {
        {0, 15, 0, 14}, {0, 15, 1, 15},  {0, 15, 5, 5},   {0, 15, 6, 5},
        {3, 2, 1, 0},   {0, 15, 16, 17}, {-1, 15, 1, 14}, {5, 10, 4, 9},
    };
    for (const OrderCase& c : cases)
        EXPECT_EQ(InteriorEnergy(c.i, c.j, c.h, c.m, seq), FORBIDDEN_LOOP)
            << c.i << " " << c.j << " " << c.h << " " << c.m;
    EXPECT_EQ(HairpinEnergy(0, 2, "CAG"), FORBIDDEN_LOOP);
    EXPECT_EQ(HairpinEnergy(0, 1, "CG"), FORBIDDEN_LOOP);
    EXPECT_EQ(HairpinEnergy(5, 3, "CAGAAGC"), FORBIDDEN_LOOP);
    EXPECT_EQ(HairpinEnergy(0, 4, "AAAAG"), FORBIDDEN_LOOP);
}

// The alternative sets fill the special lists the 1999 set leaves empty.
TEST(EnergyLoopsAlternative, TriAndHexaloopsOf2004) {
    ASSERT_EQ(LoadEnergyText("t", paramtext::Shipped("rna_turner2004.par")), "");
    EXPECT_EQ(HairpinEnergy(0, 4, "CAACG"), 6.80);
    EXPECT_EQ(HairpinEnergy(0, 7, "ACAGTACT"), 2.80);
    EXPECT_EQ(HairpinEnergy(0, 5, "CTTCGG"), 3.70);
}

class EnergyLayout : public ::testing::Test {
  protected:
    // Base() values show which entry a rule read; dangles are made negative
    // so they count.
    void SetUp() override {
        ASSERT_EQ(LoadEnergyText("t", Base() + Numeric("dangle5", 35, -10000) +
                                          Numeric("dangle3", 35, -20000) +
                                          "# Tetraloops\nGAAAAC 1234 0\n"),
                  "");
    }
    static long long Code(const char* section, int offset) {
        return paramtext::Code(SectionIndex(section), offset);
    }
    static long long Hundredths(double e) { return std::llround(e * 100); }
};

struct LayoutCase {
    const char* what;
    int i, j, h, m;
    const char* seq;
    const char* table;
    int offset;
};

// Single-entry rules: the offset the result shows is the table entry the
// loop's letters select.
TEST_F(EnergyLayout, TwoPairLoopTables) {
    const std::vector<LayoutCase> cases = {
        // t = AU 5, t2 = (C,G) = CG 1
        {"stack", 0, 7, 1, 6, "AGGAAACU", "stack", 4 * 7 + 0},
        // t = GU 3, t2 = (U,G) = UG 4
        {"stack of wobbles", 0, 9, 1, 8, "GGCGAAAGUU", "stack", 2 * 7 + 3},
        // t = CG, t2 = (G,C) = GC, x = A, y = C
        {"1x1", 0, 9, 2, 7, "CACGAAAGCG", "int11", (0 * 7 + 1) * 25 + 1 * 5 + 2},
        // t = CG, t2 = GC, x = A, x2 = C, y = U
        {"1x2", 0, 10, 2, 7, "CACGAAAGCUG", "int21", ((0 * 7 + 1) * 5 + 1) * 25 + 2 * 5 + 4},
        // block (t2 = GC, x2 = C, t = CG), row x = A, column y2 = U
        {"2x1", 0, 10, 3, 8, "CAUCGAAAGCG", "int21", ((1 * 7 + 0) * 5 + 2) * 25 + 1 * 5 + 4},
        // t = CG, t2 = GC, a = A, b = U, c = C, d = G
        {"2x2", 0, 11, 3, 8, "CAUCGAAAGCGG", "int22",
         ((((0 * 6 + 1) * 4 + 0) * 4 + 3) * 16) + 1 * 4 + 2},
        // t = UA 6, t2 = (U,A) = UA 6, a = G, b = C, c = U, d = A
        {"2x2 last types", 0, 11, 3, 8, "UGCAGAAAUUAA", "int22",
         ((((5 * 6 + 5) * 4 + 2) * 4 + 1) * 16) + 3 * 4 + 0},
    };
    for (const LayoutCase& c : cases) {
        std::string seq = c.seq;
        for (char& ch : seq)
            if (ch == 'U') ch = 'T';
        EXPECT_EQ(Hundredths(InteriorEnergy(c.i, c.j, c.h, c.m, seq.c_str())),
                  Code(c.table, c.offset))
            << c.what;
    }
}

TEST_F(EnergyLayout, SumsOfSeveralEntries) {
    const long long au = Code("Misc", 2), m = Code("NINIO", 0), max = Code("NINIO", 2);
    // Hairpin of 5, GU closing, x = A, y = G.
    EXPECT_EQ(Hundredths(HairpinEnergy(0, 6, "GACAAGT")),
              Code("hairpin", 5) + Code("mismatch_hairpin", 2 * 25 + 1 * 5 + 3));
    // Fewer than three unpaired bases stay forbidden even with finite entries.
    EXPECT_EQ(HairpinEnergy(0, 3, "GAAC"), FORBIDDEN_LOOP);
    // Listed tetraloop replaces everything; an unlisted one does not.
    EXPECT_EQ(Hundredths(HairpinEnergy(0, 5, "GAAAAC")), 1234);
    EXPECT_EQ(Hundredths(HairpinEnergy(0, 5, "GAAAGC")),
              Code("hairpin", 4) + Code("mismatch_hairpin", 1 * 25 + 1 * 5 + 3));
    // Triloop: size and terminal penalty of the UA pair.
    EXPECT_EQ(Hundredths(HairpinEnergy(0, 4, "TAAAA")), Code("hairpin", 3) + au);
    // Bulge of 2 between UG and (U,G) = UG.
    EXPECT_EQ(Hundredths(InteriorEnergy(0, 9, 1, 6, "TGAAAATAAG")), Code("bulge", 2) + 2 * au);
    // Bulge of 1 adds the stack of its pairs: t = CG, t2 = (G,C) = GC.
    EXPECT_EQ(Hundredths(InteriorEnergy(0, 8, 2, 7, "CACGAAAGG")),
              Code("bulge", 1) + Code("stack", 0 * 7 + 1));
    // 1x3: t = CG, x = A, y = U; t2 = (G,C) = GC, x2 = C, y2 = A.
    EXPECT_EQ(Hundredths(InteriorEnergy(0, 11, 2, 7, "CACGAAAGCAUG")),
              Code("internal", 4) + (2 * m < max ? 2 * m : max) +
                  Code("mismatch_internal_1n", 0 * 25 + 1 * 5 + 4) +
                  Code("mismatch_internal_1n", 1 * 25 + 2 * 5 + 1));
    // 3x1: t = CG, x = A, y = C; t2 = GC, x2 = C, y2 = G.
    EXPECT_EQ(Hundredths(InteriorEnergy(0, 11, 4, 9, "CAUGCGAAAGCG")),
              Code("internal", 4) + (2 * m < max ? 2 * m : max) +
                  Code("mismatch_internal_1n", 0 * 25 + 1 * 5 + 2) +
                  Code("mismatch_internal_1n", 1 * 25 + 2 * 5 + 3));
    // 3x2 uses the 2x3 table and one uncapped asymmetry unit.
    EXPECT_EQ(Hundredths(InteriorEnergy(0, 12, 4, 9, "CAAUCGAAAGGCG")),
              Code("internal", 5) + m + Code("mismatch_internal_23", 0 * 25 + 1 * 5 + 2) +
                  Code("mismatch_internal_23", 1 * 25 + 3 * 5 + 4));
    // 2x4 generic: t = CG, x = A, y = U; t2 = GC, x2 = G, y2 = C.
    EXPECT_EQ(Hundredths(InteriorEnergy(0, 13, 3, 8, "CACCGAAAGGAAUG")),
              Code("internal", 6) + (2 * m < max ? 2 * m : max) +
                  Code("mismatch_internal", 0 * 25 + 1 * 5 + 4) +
                  Code("mismatch_internal", 1 * 25 + 3 * 5 + 2));
}

struct DangleCase {
    const char* what;
    int a, b;
    const char* seq;
    const char* brackets;
    long long expected;
};

TEST_F(EnergyLayout, DangleRowsAndColumns) {
    const std::vector<DangleCase> cases = {
        // Row (G,U) = GU 3 for both dangles; columns A and C.
        {"5' dangle on a GU pair", 0, 0, "AGAAAATC", ".(....).", -10000 + 2 * 5 + 1},
        {"3' dangle on a GU pair", 7, 7, "AGAAAATC", ".(....).", -20000 + 2 * 5 + 2},
        // 3' part on the outer pair (C,G) = CG, 5' part on the inner GC pair.
        {"both parts on one base", 1, 1, "GAGAAACC", "(.(...))", (-20000 + 1) + (-10000 + 5 + 1)},
        {"non-canonical neighbour uses row 7", 0, 0, "AGAAAAAC", ".(....).", -10000 + 6 * 5 + 1},
        {"empty stretch between stems", 6, 5, "GGAAATTGAAAG", "(....)(....)",
         (-20000 + 2 * 5 + 4) + (-10000 + 3 * 5 + 4)},
        {"no neighbours", 0, 7, "AAAAAAAA", "........", 0},
    };
    for (const DangleCase& c : cases) {
        std::vector<int> pairs = PairsOf(c.brackets);
        long long got = Hundredths(
            DangleEnergyWithPairs(c.a, c.b, pairs.data(), c.seq, static_cast<int>(pairs.size())));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

struct InfCase {
    const char* what;
    std::string section; // replaces a section of Base()
    Kind kind;
    int i, j, h, m;
    std::string seq;
};

// Any INF entry a rule adds makes the whole loop forbidden; INF or positive
// dangle entries count as 0.
TEST(EnergyInf, InfEntryForbidsTheLoop) {
    auto with_inf = [](const char* name, int count, int at) {
        std::string t = std::string("# ") + name + "\n";
        for (int k = 0; k < count; k++)
            t += k == at ? " INF" : " -5";
        return t + "\n";
    };
    const std::vector<InfCase> cases = {
        {"hairpin size", with_inf("hairpin", 31, 5), HAIRPIN, 0, 6, 0, 0, "GAAAAAT"},
        {"hairpin size 30 beyond", with_inf("hairpin", 31, 30), HAIRPIN, 0, 41, 0, 0,
         "C" + A(40) + "G"},
        {"hairpin mismatch", with_inf("mismatch_hairpin", 175, 2 * 25 + 5 + 1), HAIRPIN, 0, 6, 0, 0,
         "GAAAAAT"},
        {"stack", with_inf("stack", 49, 4 * 7), INTERIOR, 0, 7, 1, 6, "AGGAAACT"},
        {"bulge of 1", with_inf("bulge", 31, 1), INTERIOR, 0, 8, 2, 7, "CACGAAAGG"},
        {"int11", with_inf("int11", 1225, 25 + 5 + 2), INTERIOR, 0, 9, 2, 7, "CACGAAAGCG"},
        {"internal size", with_inf("internal", 31, 6), INTERIOR, 0, 13, 4, 9, "AGATCGAAAGTAAT"},
    };
    for (const InfCase& c : cases) {
        std::string name = c.section.substr(2, c.section.find('\n') - 2);
        ASSERT_EQ(LoadEnergyText("t", Base(name) + c.section), "") << c.what;
        double e = c.kind == HAIRPIN ? HairpinEnergy(c.i, c.j, c.seq.c_str())
                                     : InteriorEnergy(c.i, c.j, c.h, c.m, c.seq.c_str());
        EXPECT_EQ(e, FORBIDDEN_LOOP) << c.what;
    }
    ASSERT_EQ(LoadEnergyText("t", Base("dangle5") + with_inf("dangle5", 35, 1)), "");
    std::vector<int> pairs = PairsOf(".(....).");
    EXPECT_EQ(DangleEnergyWithPairs(0, 0, pairs.data(), "ACGAAAGA", 8), 0.0);
    EXPECT_EQ(DangleEnergyWithPairs(1, 0, pairs.data(), "AGGAAAGA", 8), -5 / 100.0);
    // dangle3 still holds the positive Base() values.
    EXPECT_EQ(DangleEnergyWithPairs(7, 7, pairs.data(), "ACGAAAGA", 8), 0.0);
    EXPECT_GT(energy_internal::TableValue("dangle3", 6), 0);
}

// Extreme 32-bit values neither overflow nor wrap.
TEST(EnergyInf, ExtremeValuesAddWithoutOverflow) {
    std::string text;
    for (const paramtext::Section& s : paramtext::Sections()) {
        text += std::string("# ") + s.name + "\n";
        for (int k = 0; k < s.count; k++)
            text += " 2147483647";
        text += "\n";
    }
    ASSERT_EQ(LoadEnergyText("t", text), "");
    EXPECT_EQ(InteriorEnergy(0, 13, 3, 8, "CACCGAAAGGAAUG"), 4.0 * 2147483647 / 100.0);
    EXPECT_EQ(HairpinEnergy(0, 41, ("C" + A(40) + "G").c_str()), (2.0 * 2147483647 + 31) / 100.0);
    EXPECT_EQ(ALPHA_1, 2147483647 / 100.0);
    // The integer interface holds such a sum at the forbidden value.
    EXPECT_EQ(InteriorEnergy100(0, 13, 3, 8, "CACCGAAAGGAAUG"), ENERGY_FORBIDDEN);
    EXPECT_EQ(EnergyScalars().ml_closing, 2147483647);
}

} // namespace
