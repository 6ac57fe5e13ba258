// The folding engine checked against the evaluator: exhaustive enumeration of
// every structure of short sequences (each scored by ScoreFold), reference
// folds, tracebacks and the save-file matrix of longer random sequences.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "energy.h"
#include "fold.h"
#include "rnafold.h"

namespace {

// The energy tables are loaded once, before the first test that uses this fixture, and are
// process-wide state shared by the engine, ScoreFold and the later tests. A test that changes the
// temperature therefore has to put 37 degrees back before it ends, because the energies in
// ReferenceFolds hold only there.
class FoldTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LoadEnergyFromStandardFile("dataS_G.rna"); }
};

// ScoreFold's total in hundredths for a pseudoknot-free structure.
int Score(const std::string& seq, const std::vector<int>& pairs) {
    fold f;
    f.len = static_cast<int>(seq.size());
    for (char c : seq)
        f.seq += c == 'U' ? 'T' : c;
    // The pairs hold 0-based partners with -1 for an unpaired base, and get one more -1 past the
    // last base. pknots has the same len + 1 entries, all -1, as no pseudoknot is present.
    f.pairs = pairs;
    f.pairs.push_back(-1);
    f.pknots.assign(f.len + 1, -1);
    // ScoreFold returns kcal/mol as a double, so a total such as -7.20 times 100 may land just
    // beside -720. Rounding gives the exact integer, where a plain cast could drop to -719.
    return static_cast<int>(std::lround(ScoreFold(&f) * 100));
}

// Asking the component for the pair type keeps the enumeration on the same pairing rules as the
// energies.
bool CanPair(char a, char b) {
    return EnergyPairType(a, b) != ENERGY_NO_PAIR;
}

// Every pseudoknot-free structure with hairpins of 3 or more unpaired bases.
void Enumerate(const std::string& seq, const std::function<void(const std::vector<int>&)>& visit) {
    const int n = static_cast<int>(seq.size());
    // One working array serves the whole recursion, and visit receives it by reference. A visitor
    // that wants to keep a structure must copy it.
    std::vector<int> pairs(n, -1);
    // Structures of the stretches still to fill, one stack entry per stretch.
    std::function<void(std::vector<std::pair<int, int>>&)> rec =
        [&](std::vector<std::pair<int, int>>& todo) {
            // No stretch is left, so every base has been decided and pairs is one complete
            // structure.
            if (todo.empty()) {
                visit(pairs);
                return;
            }
            auto [a, b] = todo.back();
            todo.pop_back();
            if (a > b) {
                rec(todo);
                todo.push_back({a, b});
                return;
            }
            // a unpaired.
            todo.push_back({a + 1, b});
            rec(todo);
            todo.pop_back();
            // a paired with k.
            for (int k = a + 4; k <= b; ++k) {
                if (!CanPair(seq[a], seq[k])) continue;
                pairs[a] = k;
                pairs[k] = a;
                // A pair splits the rest into the part right of k and the part inside, and no
                // later pair can cross it. With a = 0, k = 8, b = 10 the new stretches are 9..10
                // and 1..7, the inner one being filled first.
                todo.push_back({k + 1, b});
                todo.push_back({a + 1, k - 1});
                rec(todo);
                todo.pop_back();
                todo.pop_back();
                pairs[a] = pairs[k] = -1;
            }
            todo.push_back({a, b});
        };
    std::vector<std::pair<int, int>> todo{{0, n - 1}};
    rec(todo);
}

// A letter that is repeated in letters is drawn more often: "GGCCAU" gives G a chance of 2 in 6.
// The sequences depend on the generator's state, so an added or moved call changes all those drawn
// after it.
std::string Random(std::mt19937& rng, int n, const char* letters) {
    std::string s;
    int k = static_cast<int>(std::strlen(letters));
    for (int x = 0; x < n; ++x)
        s += letters[std::uniform_int_distribution<int>(0, k - 1)(rng)];
    return s;
}

// Compares the engine's stated energy with two independent sums, ScoreFold and structure_energy. A
// failed size check leaves only this function, not the calling test.
void CheckStructure(const rnafold::Folding& f, const rnafold::Structure& s,
                    const std::string& what) {
    ASSERT_EQ(static_cast<int>(s.pairs.size()), f.length()) << what;
    EXPECT_EQ(Score(f.sequence(), s.pairs), s.energy) << what;
    EXPECT_EQ(rnafold::structure_energy(f.sequence(), s.pairs), s.energy) << what;
}

// The minimum over all structures, and over those holding each pair, must
// be the engine's, and every traceback must give a structure of that energy.
// At 37, 60 and 0 degrees (the component rescales its tables).
TEST_F(FoldTest, ExhaustiveEnumeration) {
    std::mt19937 rng(12);
    std::vector<std::string> seqs = {"GGGGAAACCCC", "GGGAAAUCCCAGGGAAACCCAU", "GCGCAAAGCGCAAAGCGC",
                                     "GGGAAACCCAGGGAAACCCAGGGAAACCC"};
    // Lengths run from 10 to 18, short enough to enumerate. Every third sequence uses the alphabet
    // rich in G and C, with N added when k is odd, so that unknown bases are covered too.
    for (int k = 0; k < 24; ++k)
        seqs.push_back(Random(rng, 10 + k % 9, k % 3 ? "ACGU" : k % 2 ? "GGCCAUN" : "GGCCAU"));
    for (int k = 0; k < 4; ++k)
        seqs.push_back(Random(rng, 19 + k % 2, "GGGCCCAU"));
    for (int k = 0; k < 6; ++k)
        seqs.push_back("T60" + Random(rng, 12 + k, "ACGU"));
    seqs.push_back("T0GGGAAAUCCCAGGGAAACCCAU");
    long total = 0, multiloops = 0;
    for (std::string seq : seqs) {
        double celsius = 37;
        // The prefix T60 or T0 is a temperature tag, cut off before folding. It can't be mistaken
        // for bases, since the sequences here are spelled with U and contain no T.
        if (seq.rfind("T60", 0) == 0 || seq.rfind("T0", 0) == 0) {
            celsius = seq[1] == '6' ? 60 : 0;
            seq = seq.substr(seq[1] == '6' ? 3 : 2);
        }
        ASSERT_EQ(EnergySetTemperature(celsius), "");
        const int n = static_cast<int>(seq.size());
        rnafold::Folding f;
        ASSERT_EQ(f.fold(seq, 2), "");
        // Zero is the energy of the open chain, which is itself among the structures enumerated.
        int best = 0;
        std::map<std::pair<int, int>, int> pairBest;
        long count = 0;
        Enumerate(seq, [&](const std::vector<int>& pairs) {
            int e = Score(seq, pairs);
            // A loop the component forbids (a 2x2 interior loop with a base
            // other than A, C, G, U) makes the structure one that cannot form.
            if (e >= ENERGY_FORBIDDEN / 2) {
                // The engine's own sum must refuse the structure as well. The return leaves only
                // the visitor, so the structure counts neither towards best nor towards any pair.
                ASSERT_EQ(rnafold::structure_energy(seq, pairs), rnafold::NO_STRUCTURE) << seq;
                return;
            }
            ++count;
            // For each pair (i, pairs[i]) this counts the pairs directly inside it, jumping from
            // each opening base to its partner to skip what is nested deeper. In ((...)(...)) the
            // outer pair finds 1 and 6, so two branches and a multiloop. The break counts a
            // structure once however many multiloops it has.
            for (int i = 0, branches = 0; i < n; ++i, branches = 0) {
                for (int k = i + 1; pairs[i] > i && k < pairs[i]; ++k)
                    if (pairs[k] > k) {
                        ++branches;
                        k = pairs[k];
                    }
                if (branches >= 2) {
                    ++multiloops;
                    break;
                }
            }
            ASSERT_EQ(rnafold::structure_energy(seq, pairs), e) << seq;
            best = std::min(best, e);
            for (int i = 0; i < n; ++i)
                if (pairs[i] > i) {
                    auto [it, fresh] = pairBest.try_emplace({i, pairs[i]}, e);
                    if (!fresh) it->second = std::min(it->second, e);
                }
        });
        ASSERT_GT(count, 0);
        total += count;
        EXPECT_EQ(f.mfe(), best) << seq;
        CheckStructure(f, f.optimal(), seq);
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                auto it = pairBest.find({i, j});
                // A pair absent from the map occurs in no structure that can form: its bases don't
                // pair, lie too close, or always lead to a forbidden loop.
                int want = it == pairBest.end() ? rnafold::NO_STRUCTURE : it->second;
                ASSERT_EQ(f.pair_energy(i, j), want) << seq << " pair " << i << "," << j;
                if (want == rnafold::NO_STRUCTURE) continue;
                rnafold::Structure s = f.best_with_pair(i, j);
                ASSERT_EQ(s.pairs[i], j);
                CheckStructure(f, s, seq);
            }
        ASSERT_EQ(EnergySetTemperature(37), "");
    }
    // The enumeration is not trivial: many structures, multiloops among them.
    EXPECT_GT(total, 30000);
    EXPECT_GT(multiloops, 5000);
}

// Energies are in hundredths of kcal/mol. A pair's E may be positive, as in 1·8 at 220, because it
// is the best energy with that pair forced, not the minimum overall.
struct Reference {
    const char* seq;
    const char* structure;
    int mfe;
    std::vector<std::tuple<int, int, int>> pairs; // 1-based i, j and E (or NO_STRUCTURE)
};

std::string DotBracket(const std::vector<int>& pairs) {
    std::string s(pairs.size(), '.');
    for (std::size_t k = 0; k < pairs.size(); ++k)
        if (pairs[k] >= 0) s[k] = pairs[k] > static_cast<int>(k) ? '(' : ')';
    return s;
}

TEST_F(FoldTest, ReferenceFolds) {
    const std::vector<Reference> refs = {
        {"GCGGAUUUAGCUCAGUUGGGAGAGCGCCAGACUGAAGAUCUGGAGGUCCUGUGUUCGAUCCACAGAAUUCGCACCA",
         "((((((.....((((((.((......)).))))))...((((..((((........))))..)))))))))).....",
         -2380,
         {{1, 72, -2380}, {27, 43, -2370}, {3, 74, -1650}}},
        {"GGGGAAACCCC",
         "(((....))).",
         -720,
         {{1, 11, -420}, {1, 8, 220}, {5, 9, rnafold::NO_STRUCTURE}}},
        {"AAAAAAAAAA", "..........", 0, {}},
        {"AUGGCUACGUAGCUAGCUAGGCUAUCGAUCGAUCGGAUCGAUCGAU",
         ".((((((......))))))....((((((((((...))))))))))",
         -1650,
         {}},
    };
    for (const Reference& r : refs) {
        rnafold::Folding f;
        ASSERT_EQ(f.fold(r.seq), "");
        EXPECT_EQ(f.mfe(), r.mfe) << r.seq;
        rnafold::Structure s = f.optimal();
        EXPECT_EQ(Score(r.seq, s.pairs), r.mfe) << r.seq;
        EXPECT_EQ(DotBracket(s.pairs).size(), std::strlen(r.seq));
        // Ties may pick another optimal structure; these have one.
        EXPECT_EQ(DotBracket(s.pairs), std::string(r.structure).substr(0, std::strlen(r.seq)));
        for (auto [i, j, e] : r.pairs)
            EXPECT_EQ(f.pair_energy(i - 1, j - 1), e) << r.seq << " " << i << "," << j;
    }
}

// Longer random sequences: the optimal structure, the best structure of a
// sample of pairs and the suboptimal list all score as the engine says; one
// thread and several give the same tables; the matrix rows sum to E.
TEST_F(FoldTest, LongerSequences) {
    std::mt19937 rng(7);
    for (int n : {60, 150, 260}) {
        std::string seq = Random(rng, n, "ACGU");
        rnafold::Folding one, many;
        ASSERT_EQ(one.fold(seq, 1), "");
        ASSERT_EQ(many.fold(seq, 4), "");
        ASSERT_EQ(one.mfe(), many.mfe());
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                ASSERT_EQ(one.inside(i, j), many.inside(i, j));
                ASSERT_EQ(one.outside(i, j), many.outside(i, j));
                if (one.pair_energy(i, j) < rnafold::NO_STRUCTURE) {
                    ASSERT_GE(one.pair_energy(i, j), one.mfe());
                }
            }
        CheckStructure(one, one.optimal(), seq);
        for (int k = 0; k < 40; ++k) {
            // The bounds leave room for a hairpin of three: with n = 60, i is at most 55 and j at
            // least 59.
            int i = std::uniform_int_distribution<int>(0, n - 5)(rng);
            int j = std::uniform_int_distribution<int>(i + 4, n - 1)(rng);
            rnafold::Structure s = one.best_with_pair(i, j);
            if (one.pair_energy(i, j) == rnafold::NO_STRUCTURE) {
                EXPECT_TRUE(s.pairs.empty());
                continue;
            }
            EXPECT_EQ(s.pairs[i], j);
            CheckStructure(one, s, seq);
        }
        std::vector<rnafold::Structure> list = one.suboptimal(150, 1000);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front().energy, one.mfe());
        for (std::size_t k = 0; k < list.size(); ++k) {
            CheckStructure(one, list[k], seq);
            EXPECT_LE(list[k].energy, one.mfe() + 150);
            if (k > 1) {
                EXPECT_LE(list[k - 1].energy, list[k].energy);
            }
        }
        for (int width : {2, 4}) {
            rnafold::Folding f;
            ASSERT_EQ(f.fold(seq, 2), "");
            std::vector<const void*> rows;
            ASSERT_EQ(f.save_matrix(width, rows), "");
            ASSERT_EQ(static_cast<int>(rows.size()), n);
            // Row a starts at its own diagonal, so a column is found at b - a. For i < j the
            // inside value is entry(i, j) and the outside value entry(j, i + n); with n = 60, i =
            // 2, j = 10 these are rows[2][8] and rows[10][52].
            auto entry = [&](int a, int b) -> long long { // 0-based a, b = a .. a + n - 1
                return width == 2 ? static_cast<const std::int16_t*>(rows[a])[b - a]
                                  : static_cast<const std::int32_t*>(rows[a])[b - a];
            };
            // The marker for an impossible pair depends on the width: two-byte entries are in
            // tenths and need one that fits 16 bits, four-byte entries are in hundredths.
            const long long none = width == 2 ? 16000 : 1000000;
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(entry(i, i), none);
                for (int j = i + 1; j < n; ++j) {
                    int e = one.pair_energy(i, j);
                    long long in = entry(i, j), out = entry(j, i + n);
                    if (e == rnafold::NO_STRUCTURE) {
                        ASSERT_EQ(in, none);
                        ASSERT_EQ(out, none);
                    } else if (width == 4) {
                        ASSERT_EQ(in, one.inside(i, j));
                        ASSERT_EQ(in + out, e);
                    } else {
                        ASSERT_EQ(in, rnafold::round_to_tenths(one.inside(i, j)));
                        // Only the inside value and the sum are compared with rounded numbers,
                        // because rounding both parts separately can miss the total: -5 and -5
                        // would each give -1, together -2, while -10 rounds to -1.
                        ASSERT_EQ(in + out, rnafold::round_to_tenths(e));
                    }
                }
            }
            EXPECT_EQ(f.save_vmin(width),
                      width == 2 ? rnafold::round_to_tenths(one.mfe()) : one.mfe());
        }
    }
}

// Plain integer division would cut -2385 to -238, and rounding halves to even would turn 5 into 0;
// the cases tell both apart from the rule wanted.
TEST(RoundToTenths, HalvesAwayFromZero) {
    const int cases[][2] = {{0, 0},   {4, 0},    {5, 1},        {15, 2},      {-4, 0},
                            {-5, -1}, {-15, -2}, {-2380, -238}, {-2385, -239}};
    for (auto& c : cases)
        EXPECT_EQ(rnafold::round_to_tenths(c[0]), c[1]) << c[0];
}

// The partner arrays are written by hand, 0-based, each breaking one rule that structure_energy
// must check before summing any loops.
TEST_F(FoldTest, StructureEnergyRejectsNonNested) {
    EXPECT_EQ(rnafold::structure_energy("GGGGAAACCCC", {8, 9, -1, -1, -1, -1, -1, -1, 0, 1, -1}),
              rnafold::NO_STRUCTURE); // 0·8 and 1·9 cross
    EXPECT_EQ(rnafold::structure_energy("GGGGAAACCCC", {10, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1}),
              rnafold::NO_STRUCTURE); // partners disagree
    EXPECT_EQ(rnafold::structure_energy("GGGGAAACCCC", {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}),
              rnafold::NO_STRUCTURE); // wrong length
}

} // namespace
