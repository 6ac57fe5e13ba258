// foldgen: writes structure files for the evaluator's tests and benchmark.
//
// Usage: foldgen KIND N [SEED]
//   stem N       N bases, one stem nested as deep as N allows (bracket notation)
//   multiloop N  multiloops nested as deep as N allows, each with a hairpin
//                branch (bracket notation)
//   pknest N     pseudoknots nested in each other's middle loop region as deep
//                as N allows (helix notation)
//   pkside N     the same in the last loop region
//   mixed N SEED stems, interior loops, multiloops and pseudoknots nested and
//                branched at random (helix notation)
// The structure file goes to the standard output.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Build {
    std::string seq;
    std::vector<int> pairs;
    std::vector<std::pair<int, int>> pks;
    std::mt19937 rng;

    explicit Build(int n, unsigned seed) : seq(n, 'A'), pairs(n, -1), rng(seed) {}

    int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    void Pair(int p, int q) {
        pairs[p] = q;
        pairs[q] = p;
        static const char* combos[] = {"GC", "CG", "AU", "UA", "GU", "UG", "GC", "CG"};
        const char* c = combos[Rand(0, 7)];
        seq[p] = c[0];
        seq[q] = c[1];
    }

    // Fills lo..lo+n-1 with a random structure; depth-first over a work list
    // so that deep nesting needs no deep recursion here either.
    void Mixed(int lo0, int n0) {
        std::vector<std::pair<int, int>> work{{lo0, n0}};
        while (!work.empty()) {
            auto [lo, n] = work.back();
            work.pop_back();
            for (int x = lo; x < lo + n; ++x)
                seq[x] = "ACGU"[Rand(0, 3)];
            if (n < 12) continue;
            int choice = Rand(0, 99);
            if (choice < 45) { // a stem of 2 to 6 pairs, maybe with a bulge
                int k = Rand(2, 6);
                if (n - 2 * k < 5) continue;
                for (int t = 0; t < k; ++t)
                    Pair(lo + t, lo + n - 1 - t);
                int inner = n - 2 * k;
                int bulge = (inner > 12 && Rand(0, 3) == 0) ? Rand(1, 3) : 0;
                work.push_back({lo + k + bulge, inner - bulge});
            } else if (choice < 75) { // two or three branches
                int parts = Rand(2, 3);
                int at = lo, left = n;
                for (int b = 0; b < parts && left > 0; ++b) {
                    int gap = Rand(0, 2), avail = left - gap;
                    if (avail <= 0) break;
                    int size = b == parts - 1 ? avail : Rand(1, avail);
                    work.push_back({at + gap, size});
                    at += gap + size;
                    left = lo + n - at;
                }
            } else if (n >= 40) { // a pseudoknot with a structure in its middle region
                int s1 = Rand(2, 4), s2 = Rand(2, 4), l1 = Rand(1, 3), l3 = Rand(1, 3);
                int l2 = n - 2 * s1 - 2 * s2 - l1 - l3;
                int i = lo, y = i + s1 + l1, x = y + s2 + l2 + s1 - 1, j = lo + n - 1;
                for (int t = 0; t < s1; ++t)
                    Pair(i + t, x - t);
                for (int t = 0; t < s2; ++t)
                    Pair(y + t, j - t);
                pks.push_back({i, j});
                for (int t = 0; t < l1; ++t)
                    seq[i + s1 + t] = 'A';
                for (int t = 0; t < l3; ++t)
                    seq[x + 1 + t] = 'A';
                work.push_back({y + s2, l2});
            }
        }
    }

    // Pseudoknots nested in the middle region: 10 bases per level.
    void PkNest(int n) {
        int lo = 0;
        while (n >= 10) {
            int i = lo, y = i + 3, j = lo + n - 1, x = j - 3;
            Pair(i, x);
            Pair(i + 1, x - 1);
            Pair(y, j);
            Pair(y + 1, j - 1);
            pks.push_back({i, j});
            lo = y + 2;
            n -= 10;
        }
    }

    // Pseudoknots nested in the last loop region: 10 bases per level.
    void PkSide(int n) {
        int lo = 0, hi = n - 1;
        while (hi - lo + 1 >= 10) {
            int i = lo, y = i + 3, x = y + 4, j = hi;
            Pair(i, x);
            Pair(i + 1, x - 1);
            Pair(y, j);
            Pair(y + 1, j - 1);
            pks.push_back({i, j});
            lo = x + 1;
            hi = j - 2;
        }
    }

    // Writes the helix notation: one line per run of stacked pairs.
    void WriteHelices() const {
        std::printf("%s\n.\n", seq.c_str());
        int n = static_cast<int>(seq.size());
        for (int p = 0; p < n; ++p) {
            int q = pairs[p];
            if (q <= p) continue;
            if (p > 0 && pairs[p - 1] == q + 1) continue; // inside a run
            int k = 1;
            while (p + k < q - k && pairs[p + k] == q - k)
                ++k;
            std::printf("%d %d %d\n", p + 1, q + 1, k);
        }
        for (auto [a, b] : pks)
            std::printf("p %d %d\n", a + 1, b + 1);
        std::printf(".\n");
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: foldgen stem|multiloop|pknest|pkside|mixed N [SEED]\n");
        return 2;
    }
    const char* kind = argv[1];
    int n = std::atoi(argv[2]);
    unsigned seed = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 1;
    if (n < 1 || n > 99999) {
        std::fprintf(stderr, "foldgen: N must be 1 to 99999\n");
        return 2;
    }
    if (!std::strcmp(kind, "stem")) {
        int k = (n - 1) / 2;
        std::string seq = std::string(k, 'G') + std::string(n - 2 * k, 'A') + std::string(k, 'C');
        std::string br = std::string(k, '(') + std::string(n - 2 * k, '.') + std::string(k, ')');
        std::printf(">stem of %d pairs\n%s\n%s\n", k, seq.c_str(), br.c_str());
    } else if (!std::strcmp(kind, "multiloop")) {
        int levels = (n - 1) / 4;
        std::string br;
        for (int l = 0; l < levels; ++l)
            br += "(()";
        br += std::string(n - 4 * levels, '.') + std::string(levels, ')');
        std::string seq;
        for (int l = 0; l < levels; ++l)
            seq += "GGC";
        seq += std::string(n - 4 * levels, 'A') + std::string(levels, 'C');
        std::printf(">%d nested multiloops\n%s\n%s\n", levels, seq.c_str(), br.c_str());
    } else if (!std::strcmp(kind, "pknest") || !std::strcmp(kind, "pkside") ||
               !std::strcmp(kind, "mixed")) {
        Build b(n, seed);
        if (!std::strcmp(kind, "pknest"))
            b.PkNest(n);
        else if (!std::strcmp(kind, "pkside"))
            b.PkSide(n);
        else
            b.Mixed(0, n);
        b.WriteHelices();
    } else {
        std::fprintf(stderr, "foldgen: unknown kind %s\n", kind);
        return 2;
    }
    return 0;
}
