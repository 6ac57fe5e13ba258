// Randomized robustness of the reader and the recursion over the real energy
// component: thousands of generated structure files (fixed seeds), each run
// in a child process, must end with a total or an error stop, never on a
// signal or a sanitizer report.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "energy.h"
#include "fold.h"

namespace {

using Rng = std::mt19937;

int Rand(Rng& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Bytes of every kind, with the structure file's own characters favoured.
std::string RandomBytes(Rng& rng) {
    static const std::string common = "ACGUacgut.()p> \n\r\t0123456789-+";
    std::string s;
    int n = Rand(rng, 0, 400);
    for (int x = 0; x < n; ++x)
        s += Rand(rng, 0, 3) ? common[Rand(rng, 0, int(common.size()) - 1)]
                             : static_cast<char>(Rand(rng, 0, 255));
    return s;
}

std::string Number(Rng& rng, int len) {
    switch (Rand(rng, 0, 9)) {
    case 0:
        return "99999999999999999999999";
    case 1:
        return "-" + std::to_string(Rand(rng, 0, 5));
    case 2:
        return std::to_string(Rand(rng, len - 2, len + 2));
    default:
        return std::to_string(Rand(rng, 1, len));
    }
}

// A random valid structure: stems with bulges, multiloops, pseudoknots in
// every kind of loop, with branches in their gap regions and structures in
// their loop regions. Positions are 0-based here.
struct Planter {
    Rng& rng;
    std::string seq;
    std::vector<std::string> lines;

    void Pair(int p, int q) {
        const char* c = (const char*[]){"GC", "CG", "AU", "UA", "GU", "UG"}[Rand(rng, 0, 5)];
        seq[p] = c[0];
        seq[q] = c[1];
    }
    void Stem(int i, int j, int k) {
        for (int m = 0; m < k; ++m)
            Pair(i + m, j - m);
        lines.push_back(std::to_string(i + 1) + " " + std::to_string(j + 1) + " " +
                        std::to_string(k));
    }
    // Fills lo..hi (inclusive).
    void Fill(int lo, int hi, int depth) {
        int n = hi - lo + 1;
        if (n < 6 || depth > 12) return;
        int c = Rand(rng, 0, 9);
        if (c < 3) { // a stem, maybe with a bulge inside
            int k = Rand(rng, 1, std::min(4, (n - 4) / 2));
            Stem(lo, hi, k);
            int b = Rand(rng, 0, 1);
            Fill(lo + k + b, hi - k, depth + 1);
        } else if (c < 6) { // two parts side by side
            int cut = Rand(rng, lo, hi);
            Fill(lo, cut, depth + 1);
            Fill(cut + 1, hi, depth + 1);
        } else if (n >= 16) { // a pseudoknot
            int k1 = Rand(rng, 2, 3), k2 = Rand(rng, 2, 3);
            int rest = n - 2 * k1 - 2 * k2;
            int l1 = Rand(rng, 0, rest / 3), l3 = Rand(rng, 0, (rest - l1) / 2);
            int l2 = rest - l1 - l3;
            int i = lo, y = i + k1 + l1, x = y + k2 + l2 + k1 - 1, j = hi;
            bool branch = Rand(rng, 0, 3) == 0 && l2 >= 8;
            if (branch) { // stem 1 gets a hairpin in its gap region, right of the gap
                Stem(i, x, 1);
                Stem(i + 1, x - 7, k1 - 1);
                Stem(x - 6, x - 1, 1);
            } else {
                Stem(i, x, k1);
            }
            Stem(y, j, k2);
            lines.push_back("p " + std::to_string(i + 1) + " " + std::to_string(j + 1));
            Fill(i + k1, y - 1, depth + 1);
            Fill(y + k2, branch ? x - 7 - (k1 - 1) : x - k1, depth + 1);
            Fill(x + 1, j - k2, depth + 1);
        }
    }
};

// A planted structure, now and then spoilt: a line dropped, a pseudoknot
// end moved, a stray pseudoknot or helix line, the lines shuffled.
std::string RandomStructure(Rng& rng) {
    int len = Rand(rng, 10, 200);
    Planter pl{rng, std::string(len, 'A'), {}};
    for (char& ch : pl.seq)
        ch = "ACGU"[Rand(rng, 0, 3)];
    pl.Fill(0, len - 1, 0);
    std::vector<std::string>& lines = pl.lines;
    int spoil = Rand(rng, 0, 9);
    if (spoil == 0 && !lines.empty())
        lines.erase(lines.begin() + Rand(rng, 0, int(lines.size()) - 1));
    if (spoil == 1) lines.push_back("p " + Number(rng, len) + " " + Number(rng, len));
    if (spoil == 2) lines.push_back(Number(rng, len) + " " + Number(rng, len) + " 2");
    if (spoil == 3)
        for (std::string& l : lines)
            if (l[0] == 'p' && Rand(rng, 0, 1)) l += std::to_string(Rand(rng, 0, 9));
    if (spoil == 4) std::shuffle(lines.begin(), lines.end(), rng);
    if (spoil == 5 && !lines.empty()) {
        std::string& l = lines[Rand(rng, 0, int(lines.size()) - 1)];
        l = (l[0] == 'p' ? "p " : "") + Number(rng, len) + " " + Number(rng, len) +
            (l[0] == 'p' ? "" : " 1");
    }
    std::string s = ">random\n" + pl.seq + (Rand(rng, 0, 1) ? ".\n" : "\n.\n");
    for (const std::string& l : lines)
        s += l + "\n";
    if (Rand(rng, 0, 19)) s += ".\n";
    return s;
}

// A balanced bracket line over random bases, now and then spoilt (a
// character changed, one added or one dropped); most pairs get bases that
// can pair, so that most lines reach the recursion.
std::string RandomBrackets(Rng& rng) {
    int len = Rand(rng, 1, 200);
    std::string seq, br;
    for (int x = 0; x < len; ++x)
        seq += "ACGU"[Rand(rng, 0, 3)];
    std::vector<int> open;
    for (int x = 0; x < len; ++x) {
        int left = len - x, c = Rand(rng, 0, 2);
        if (!open.empty() && (int(open.size()) >= left || c == 0)) {
            const char* b = (const char*[]){"GC", "CG", "AU", "UA", "GU", "UG"}[Rand(rng, 0, 5)];
            if (Rand(rng, 0, 29)) {
                seq[open.back()] = b[0];
                seq[x] = b[1];
            }
            open.pop_back();
            br += ')';
        } else if (c == 1 && int(open.size()) + 1 < left) {
            open.push_back(x);
            br += '(';
        } else {
            br += '.';
        }
    }
    int spoil = Rand(rng, 0, 9);
    if (spoil == 0) br[Rand(rng, 0, len - 1)] = "()."[Rand(rng, 0, 2)];
    if (spoil == 1) br += "()."[Rand(rng, 0, 2)];
    if (spoil == 2) br.pop_back();
    return seq + "\n" + br + "\n";
}

// How the runs of one test ended: the last line printed, up to its first digit.
std::map<std::string, int> Endings;

void CheckRun(const std::string& content, const char* what, unsigned seed) {
    static int n = 0;
    std::string path =
        (std::filesystem::temp_directory_path() /
         ("foldeval_robust_" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".txt"))
            .string();
    std::ofstream(path, std::ios::binary) << content;
    Outcome o = Capture([&] {
        fold f;
        Getfold(&f, path.c_str());
        std::printf("Total Energy = %6.2f kcal/mol\n", RoundedTotal(ScoreFold(&f)));
    });
    std::filesystem::remove(path);
    ASSERT_TRUE(o.status == 0 || o.status == RETURNED)
        << what << " seed " << seed << " ended with " << o.status << "\n"
        << content;
    std::string last = o.out.substr(0, o.out.size() - (o.out.empty() ? 0 : 1));
    last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
    for (char& ch : last)
        if (std::isdigit(static_cast<unsigned char>(ch))) ch = '#';
    Endings[last.substr(0, 24)]++;
    if (o.status == RETURNED)
        EXPECT_NE(o.out.find("Total Energy = "), std::string::npos) << content;
    else
        EXPECT_FALSE(o.out.empty()) << "a stop without a message:\n" << content;
}

class Robust : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LoadEnergyFromStandardFile("dataS_G.rna"); }
};

TEST_F(Robust, RandomBytes) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Rng rng(seed);
        CheckRun(RandomBytes(rng), "bytes", seed);
    }
}

TEST_F(Robust, RandomHelicesAndPseudoknots) {
    Endings.clear();
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        Rng rng(seed);
        CheckRun(RandomStructure(rng), "helices", seed);
    }
    int totals = 0;
    for (auto& [k, v] : Endings) {
        if (k.rfind("Total Energy", 0) == 0) totals += v;
        if (std::getenv("FOLDEVAL_ROBUST_STATS")) std::fprintf(stderr, "%6d %s\n", v, k.c_str());
    }
    // Most planted structures must evaluate, or the recursion went untested.
    EXPECT_GT(totals, 500);
}

TEST_F(Robust, RandomBracketLines) {
    Endings.clear();
    for (unsigned seed = 1; seed <= 200; ++seed) {
        Rng rng(seed);
        CheckRun(RandomBrackets(rng), "brackets", seed);
    }
    int totals = 0;
    for (auto& [k, v] : Endings)
        if (k.rfind("Total Energy", 0) == 0) totals += v;
    // Some lines must evaluate, or the bracket path went untested.
    EXPECT_GT(totals, 50);
}

} // namespace
