// The energy recursion over a stand-in energy component: every case lists the
// loops it must charge and how many times each scalar parameter counts, and
// the test checks both separately and together.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "energy.h"
#include "fold.h"
#include "stubenergy.h"

namespace {

// Pairs from brackets: (), [] and {} are three independent pairings, so
// crossing stems can be written; pks are declared pseudoknots (0-based ends).
fold MakeFold(const std::string& seq, const std::string& br,
              const std::vector<std::pair<int, int>>& pks = {}) {
    fold f;
    f.seq = seq;
    f.len = static_cast<int>(seq.size());
    // Both arrays get one slot more than there are bases, and -1 marks a base without a partner; a
    // 0 there would read as a pair with base 0.
    f.pairs.assign(f.len + 1, -1);
    f.pknots.assign(f.len + 1, -1);
    const std::string open = "([{", close = ")]}";
    // One stack for each bracket kind, so stems may cross: "([)]" gives the pairs 0-2 and 1-3,
    // which a single stack would refuse or mispair.
    std::vector<int> stack[3];
    for (int x = 0; x < static_cast<int>(br.size()); ++x) {
        // The index found is both the bracket kind and the number of its stack; a dot is in
        // neither string and leaves its base at -1.
        auto o = open.find(br[x]), c = close.find(br[x]);
        if (o != std::string::npos) stack[o].push_back(x);
        if (c != std::string::npos) {
            // Calling back() on an empty stack would be undefined, so a closing bracket without
            // its opening one ends the test with the bracket line in the message.
            if (stack[c].empty()) throw std::invalid_argument("unbalanced " + br);
            int p = stack[c].back();
            stack[c].pop_back();
            f.pairs[p] = x;
            f.pairs[x] = p;
        }
    }
    for (auto [a, b] : pks) {
        // The ends are used as indices without a check and need not be paired in the brackets;
        // several stop cases rely on that to declare ends on unpaired bases.
        f.pknots[a] = b;
        f.pknots[b] = a;
    }
    return f;
}

// The scalars in a fixed order, with the name used in the tables.
struct Scalar {
    const char* name;
    double* var;
};
// Position s here belongs to counts[s] of a case, so the two orders must change together. The
// pointers lead to the global parameters, which lets a loop set one at a time.
const Scalar SCALARS[] = {{"A1", &ALPHA_1}, {"A2", &ALPHA_2},  {"A3", &ALPHA_3},
                          {"B1", &BETA_1},  {"B1M", &BETA_1M}, {"B1P", &BETA_1P},
                          {"B2", &BETA_2},  {"B3", &BETA_3},   {"AT", &AT_PENALTY}};

// Turns a log entry back into its unweighted value: "H 1 6" becomes 1000 + 7 + 0.06 = 1007.06.
// Only an interior loop has four numbers, so the last two are read after H and D have returned.
double CallValue(const std::string& call) {
    std::istringstream in(call);
    char k;
    int a, b, c, d;
    in >> k >> a >> b;
    if (k == 'H') return StubHairpin(a, b);
    if (k == 'D') return StubDangle(a, b);
    in >> c >> d;
    return StubInterior(a, b, c, d);
}

// Works on a copy, so the log itself keeps its order. Sorting frees the comparison from the order
// of evaluation but keeps duplicates, so a loop charged twice still shows.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// n bases, all A except C at the given positions.
std::string Seq(int n, std::initializer_list<int> cs) {
    // A C on one side of a pair frees that pair from the terminal penalty, while A with A is
    // charged; placing the Cs thus decides the last count of a case.
    std::string s(n, 'A');
    for (int c : cs)
        s[c] = 'C';
    return s;
}

// One structure with its full bill: the total must be the sum of counts[s] times scalar s plus the
// values of the listed calls. A pseudoknot is counted under B1 in the exterior loop, B1M in a
// multiloop or gap region and B1P in a loop region of another pseudoknot, which is why the cases
// place it in each of these.
struct RecursionCase {
    const char* name;
    std::string seq, br;
    std::vector<std::pair<int, int>> pks;
    // How often each scalar is charged, in the order of SCALARS.
    int counts[9];
    // Every loop-function call that contributes, each exactly once.
    std::vector<std::string> calls;
};

// Take the multiloop of two hairpins: A1 once, A2 three times for the closing pair and two
// branches, A3 twice for the unpaired bases 1 and 14. AT counts 3, as 0-15 (A-T) is charged on
// both its sides and 2-7 (G-T) once, while 8-13 (C-G) is free. In the 21-base pseudoknot B3 counts
// the 3 + 4 + 6 = 13 unpaired bases of the three loop regions. A dangle call whose second number
// is one below the first, such as "D 8 7" or "D 0 -1", stands for an empty region, which is still
// asked for.
const RecursionCase RECURSION_CASES[] = {
    {"no pairs", "ACGT", "....", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {"D 0 3"}},
    {"single hairpin with terminal penalty",
     "AGAAAATAA",
     ".(....)..",
     {},
     {0, 0, 0, 0, 0, 0, 0, 0, 1},
     {"H 1 6", "D 7 8", "D 0 0"}},
    {"stack closing a hairpin, C pairs free of the terminal penalty",
     "CGAAAACG",
     "((....))",
     {},
     {0, 0, 0, 0, 0, 0, 0, 0, 0},
     {"I 0 7 1 6", "H 1 6", "D 8 7", "D 0 -1"}},
    {"bulge and interior loop in a chain",
     "AAAAAAAAAAAAAA",
     ".(.((....)).).",
     {},
     {0, 0, 0, 0, 0, 0, 0, 0, 1},
     {"I 1 12 3 10", "I 3 10 4 9", "H 4 9", "D 13 13", "D 0 0"}},
    {"two hairpins in the exterior loop",
     "AAAAAAAAAAAAAA",
     "(....)..(....)",
     {},
     {0, 0, 0, 0, 0, 0, 0, 0, 2},
     {"H 8 13", "H 0 5", "D 14 13", "D 6 7", "D 0 -1"}},
    {"multiloop of two hairpins",
     "AAGGAAATCGAAAGAT",
     "(.(....)(....).)",
     {},
     {1, 3, 2, 0, 0, 0, 0, 0, 3},
     {"H 8 13", "H 2 7", "D 14 14", "D 8 7", "D 1 1", "D 16 15", "D 0 -1"}},
    {"the 21-base pseudoknot",
     "GCAAAAGAAAAGTAAAAAACT",
     "((...[[....))......]]",
     {{0, 20}},
     {0, 0, 0, 1, 0, 0, 2, 13, 2},
     {"I 0 12 1 11", "I 5 20 6 19", "D 2 4", "D 7 10", "D 13 18", "D 21 20", "D 0 -1"}},
    {"pseudoknot as the only branch of a multiloop",
     Seq(25, {3, 8}),
     "(.((...[[....))......]].)",
     {{2, 22}},
     {1, 3, 2, 0, 1, 0, 2, 13, 4},
     {"I 2 14 3 13", "I 7 22 8 21", "D 4 6", "D 9 12", "D 15 20", "D 1 1", "D 23 23", "D 25 24",
      "D 0 -1"}},
    {"pseudoknot in a loop region of a pseudoknot",
     Seq(35, {1, 12, 17}),
     "((..[[..)).((...{{....))......}}.]]",
     {{0, 34}, {11, 31}},
     {0, 0, 0, 1, 0, 1, 6, 19, 5},
     {"I 0 9 1 8", "I 4 34 5 33", "D 2 3", "D 6 7", "D 32 32", "D 10 10", "I 11 23 12 22",
      "I 16 31 17 30", "D 13 15", "D 18 21", "D 24 29", "D 35 34", "D 0 -1"}},
    {"hairpin in a loop region of a pseudoknot",
     Seq(23, {1, 14}),
     "((...[[....)).(....).]]",
     {{0, 22}},
     {0, 0, 0, 1, 0, 0, 3, 9, 3},
     {"I 0 12 1 11", "I 5 22 6 21", "D 2 4", "D 7 10", "D 20 20", "D 13 13", "H 14 19", "D 23 22",
      "D 0 -1"}},
    {"stem with a bulge",
     Seq(25, {3}),
     "((.(..[[....)))........]]",
     {{0, 24}},
     {0, 0, 0, 1, 0, 0, 2, 14, 3},
     {"I 0 14 1 13", "I 1 13 3 12", "I 6 24 7 23", "D 4 5", "D 8 11", "D 15 22", "D 25 24",
      "D 0 -1"}},
    {"gap region with a hairpin beside the inner pair",
     Seq(23, {8, 12}),
     "((....).(..[[...).)..]]",
     {{0, 22}},
     {1, 3, 2, 1, 0, 0, 2, 7, 4},
     {"H 1 6", "D 7 7", "D 17 17", "D 1 0", "I 11 22 12 21", "D 9 10", "D 13 15", "D 19 20",
      "D 23 22", "D 0 -1"}},
    {"gap region with an enclosing pair and a branch right of the gap",
     Seq(24, {2, 6, 12}),
     "(((..[[...))(....).)..]]",
     {{0, 23}},
     {1, 3, 1, 1, 0, 0, 2, 7, 4},
     {"H 12 17", "D 18 18", "I 1 11 2 10", "D 12 11", "D 1 0", "I 5 23 6 22", "D 3 4", "D 7 9",
      "D 20 21", "D 24 23", "D 0 -1"}},
    {"pseudoknot branch in a gap region",
     Seq(23, {2, 10, 14}),
     "({{[[}}]].(..[[..).).]]",
     {{0, 22}, {1, 8}},
     {1, 4, 2, 1, 1, 0, 4, 5, 6},
     {"I 1 6 2 5", "I 3 8 4 7", "D 3 2", "D 5 4", "D 7 6", "D 18 18", "D 9 9", "D 1 0",
      "I 13 22 14 21", "D 11 12", "D 15 16", "D 20 20", "D 23 22", "D 0 -1"}},
};

// GoogleTest finds this through the namespace of the type and shows the name in a failure; without
// it the raw bytes of the struct would be printed.
void PrintTo(const RecursionCase& c, std::ostream* os) {
    *os << c.name;
}

class Recursion : public ::testing::TestWithParam<RecursionCase> {};

TEST_P(Recursion, ChargesEachTermOnce) {
    const RecursionCase& c = GetParam();
    // MakeFold sizes its arrays by the sequence but walks the brackets, so a longer bracket line
    // would write past their end.
    ASSERT_EQ(c.br.size(), c.seq.size()) << "fixture";
    fold f = MakeFold(c.seq, c.br, c.pks);
    StubFixedOn = false;

    // Each scalar alone, with free loops: the total counts its charges.
    StubWeight = 0;
    // With the loops free and a single scalar at 1, the total is the number of times that scalar
    // was charged: 3 for A2 in the multiloop of two hairpins. Resetting them all first takes away
    // the scalar of the round before.
    for (int s = 0; s < 9; ++s) {
        StubScalars(0);
        *SCALARS[s].var = 1;
        EXPECT_DOUBLE_EQ(ScoreFold(&f), c.counts[s]) << SCALARS[s].name;
    }

    // Loops alone: the calls made and the sum of their values.
    StubScalars(0);
    StubWeight = 1;
    // A weight of 0 makes a call free but still logs it, so the nine runs above have filled the
    // log.
    StubLog.clear();
    double total = ScoreFold(&f);
    EXPECT_EQ(Sorted(StubLog), Sorted(c.calls));
    double expected = 0;
    for (const std::string& call : c.calls)
        expected += CallValue(call);
    // The recursion adds the same terms in another order than this loop, so rounding may differ in
    // the last digits.
    EXPECT_NEAR(total, expected, 1e-6);

    // Everything together adds up.
    double weighted = expected;
    // The scalars get values far apart, 0.125, 100.25, 200.375 and so on up to 801.125, so that
    // charging one in place of another moves the total. The loop weight is still 1, and the loop
    // sum carries over.
    for (int s = 0; s < 9; ++s) {
        *SCALARS[s].var = 0.125 * (s + 1) + 100.0 * s;
        weighted += c.counts[s] * *SCALARS[s].var;
    }
    EXPECT_NEAR(ScoreFold(&f), weighted, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, Recursion, ::testing::ValuesIn(RECURSION_CASES),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "no
                             // pairs" becomes "no_pairs". Two case names must still differ after
                             // this replacement.
                             std::string n;
                             for (char ch : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

// The named operations of the 21-base pseudoknot, one by one.
TEST(RecursionParts, TwentyOneBasePseudoknot) {
    fold f = MakeFold("GCAAAAGAAAAGTAAAAAACT", "((...[[....))......]]", {{0, 20}});
    StubFixedOn = false;
    StubWeight = 1;
    StubScalars(0);
    // The arguments run from left to right over the four bases, 0, 1, 11, 12, whereas the interior
    // loop takes the outer pair 0-12 first and then the inner pair 1-11.
    EXPECT_DOUBLE_EQ(EnergyFg(0, 1, 11, 12, &f), StubInterior(0, 12, 1, 11));
    EXPECT_DOUBLE_EQ(EnergyFg(5, 6, 19, 20, &f), StubInterior(5, 20, 6, 19));
    BETA_3 = 1;
    // The region 7..10 has four unpaired bases, each charged BETA_3 = 1 on top of the dangle
    // value.
    EXPECT_NEAR(EnergyFz(7, 10, &f), StubDangle(7, 10) + 4, 1e-9);
    EXPECT_NEAR(EnergyFz(5, 4, &f), StubDangle(5, 4), 1e-9); // empty region
    BETA_1 = 1000;
    double pk = EnergyPk(0, 20, &f);
    // BETA_1 is not part of what EnergyPk returns: the surrounding loop adds it, along with the
    // dangles of the empty regions right and left of the pseudoknot. BETA_3 is still 1 and is
    // already inside pk.
    EXPECT_NEAR(ScoreFold(&f), pk + 1000 + StubDangle(21, 20) + StubDangle(0, -1), 1e-9);
    EXPECT_NEAR(EnergyF(0, 20, &f), ScoreFold(&f), 1e-9);
    // Two stacked pairs closing a hairpin.
    fold g = MakeFold("CGAAAACG", "((....))");
    EXPECT_NEAR(EnergyFb(0, 7, &g), StubInterior(0, 7, 1, 6) + StubHairpin(1, 6), 1e-9);
}

// A structure the recursion must refuse; the message is compared with the whole output, its line
// end included, and quotes positions 0-based.
struct StopCase {
    const char* name;
    std::string seq, br;
    std::vector<std::pair<int, int>> pks;
    std::string message;
};

// Must stand before the table below: within one source file globals are initialized in order, and
// the table cuts its sequences from this string.
const std::string A25(25, 'A');

// Most cases change the 21-base pseudoknot in one place: a stem cut to a single pair, an end left
// unpaired or the declaration left out. The last three have a partner outside the region being
// evaluated; in the final one base 3 lies in the loop region 2..4 while its declared end 5 does
// not.
const StopCase STOP_CASES[] = {
    {"crossing stems without a declaration",
     A25.substr(0, 21),
     "((...[[....))......]]",
     {},
     "Error: Unclassified pknot!\n"},
    {"stem 2 of a single pair",
     A25.substr(0, 21),
     "((...[.....)).......]",
     {{0, 20}},
     "Illegal Pseudoknot closed by 0-20\n"},
    {"stem 1 of a single pair",
     A25.substr(0, 21),
     "(....[[.....)......]]",
     {{0, 20}},
     "Error: Can't locate inner pair in Pk!\n"},
    {"pseudoknot whose 5' end is unpaired",
     A25.substr(0, 21),
     ".(...[[....).......]]",
     {{0, 20}},
     "Illegal Pseudoknot closed by 0-20\n"},
    {"pseudoknot whose 3' end is unpaired",
     A25.substr(0, 21),
     "((....[....))......].",
     {{0, 20}},
     "Error: Can't locate inner pair in Pk!\n"},
    {"stem 2 of a single pair beside an empty loop region",
     A25.substr(0, 14),
     "((...[.....))]",
     {{0, 13}},
     "Error: Malformed pseudoknot 0-13!\n"},
    {"stem 1 of a single pair beside an empty loop region",
     A25.substr(0, 13),
     "([[....)...]]",
     {{0, 12}},
     "Error: Malformed pseudoknot 0-12!\n"},
    {"pseudoknot reaching over a gap",
     A25.substr(0, 23),
     "(.........(..[[..).).]]",
     {{0, 22}, {1, 18}},
     "Error: Pseudoknot spans a gap matrix!\n"},
    {"pair from inside a gap to its right",
     A25.substr(0, 23),
     "(.........(..[[{.)}).]]",
     {{0, 22}},
     "Impossible construction in pknot!\n"},
    {"inner-pair probe outside the pseudoknot fails",
     A25.substr(0, 23),
     ".((..((..[.))....]..).)",
     {{5, 20}},
     "Error: Can't locate inner pair in Pk!\n"},
    {"pair partner left of the region",
     A25.substr(0, 16),
     "(....[....)....]",
     {},
     "Error: Unclassified pknot!\n"},
    {"pseudoknot end left of the region",
     A25.substr(0, 16),
     ".....(.........)",
     {{1, 8}},
     "Error: Unclassified pknot!\n"},
    {"pseudoknot end right of the region",
     A25.substr(0, 21),
     "((...[[....))......]]",
     {{0, 20}, {3, 5}},
     "Error: Unclassified pknot!\n"},
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class RecursionStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(RecursionStop, PrintsOneLineAndExitsWithZero) {
    const StopCase& c = GetParam();
    fold f = MakeFold(c.seq, c.br, c.pks);
    StubFixedOn = false;
    // Had ScoreFold come back, the status would be RETURNED and a number would stand in the
    // output, so the two checks below also prove that it stopped.
    Outcome o = Capture([&] { std::printf("%.2f\n", ScoreFold(&f)); });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecursionStop, ::testing::ValuesIn(STOP_CASES),
                         [](const auto& info) {
                             std::string n;
                             for (char ch : std::string(info.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

// Deep structures evaluate on a small machine stack.
constexpr long SMALL_STACK = 256 * 1024;

// One stack frame for each pair cannot fit: 256 KiB over 49,999 levels leaves about 5 bytes a
// level. The recursion must keep its pending work elsewhere.
TEST(RecursionDepth, NestedStemOf49999Pairs) {
    const int n = 99999;
    std::string br(n, '.');
    for (int x = 0; x < 49998; ++x) {
        br[x] = '(';
        br[n - 1 - x] = ')';
    }
    // The innermost pair encloses only base 49999.
    br[49998] = '(';
    br[50000] = ')';
    fold f = MakeFold(std::string(n, 'A'), br);
    Outcome o = Capture(
        [&] {
            StubFixedOn = false;
            StubWeight = 0;
            StubScalars(0);
            AT_PENALTY = 1;
            std::printf("%.0f\n", ScoreFold(&f));
        },
        SMALL_STACK);
    EXPECT_EQ(o.status, RETURNED);
    // Every pair is A with A, but just the outermost one borders the exterior loop, so the penalty
    // of 1 is charged once; stacked pairs do not add to it.
    EXPECT_EQ(o.out, "1\n");
}

TEST(RecursionDepth, NestedMultiloopsAndPseudoknots) {
    // Multiloops nested 20,000 deep: each level is a closing pair, a hairpin
    // branch and the next level; the innermost level is a pseudoknot.
    const int levels = 20000;
    std::string br;
    for (int l = 0; l < levels; ++l)
        br += "(()";
    br += "((...[[....))......]]";
    for (int l = 0; l < levels; ++l)
        br += ")";
    // Each level puts three characters before the next, so the pseudoknot starts at 60000 and ends
    // at 60020.
    int pk = 3 * levels;
    fold f = MakeFold(std::string(br.size(), 'A'), br, {{pk, pk + 20}});
    Outcome o = Capture(
        [&] {
            StubFixedOn = false;
            StubWeight = 0;
            StubScalars(0);
            ALPHA_1 = 1;
            BETA_1M = 1000000;
            std::printf("%.0f\n", ScoreFold(&f));
        },
        SMALL_STACK);
    EXPECT_EQ(o.status, RETURNED);
    // 20,000 multiloops at 1 each plus a single BETA_1M of 1,000,000 for the innermost pseudoknot;
    // a level lost or a pseudoknot charged twice would show in different digits.
    EXPECT_EQ(o.out, "1020000\n");
}

} // namespace
