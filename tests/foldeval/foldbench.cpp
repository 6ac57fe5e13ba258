// foldbench: times the evaluator in one process for the benchmark script.
//
// Usage: foldbench FILE...
// Loads dataS_G.rna once, then for each structure file reads and evaluates it
// repeatedly (at least 5 times and 1 s) and prints one line: the number of
// bases and the best time of one read-and-evaluate in nanoseconds. Freed
// memory is kept for reuse at every size, so that the repetitions of a large
// structure do not pay the kernel's page clearing that a small one escapes.

#include <chrono>
#include <cstdio>
#include <malloc.h>

#include "energy.h"
#include "fold.h"

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    LoadEnergyFromStandardFile("dataS_G.rna");
    for (int a = 1; a < argc; ++a) {
        using Clock = std::chrono::steady_clock;
        long long best = -1;
        int len = 0;
        auto start = Clock::now();
        for (int r = 0; r < 5 || Clock::now() - start < std::chrono::milliseconds(1000); ++r) {
            auto t0 = Clock::now();
            fold f;
            Getfold(&f, argv[a]);
            volatile double e = ScoreFold(&f);
            (void)e;
            auto t1 = Clock::now();
            long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
            if (best < 0 || ns < best) best = ns;
            len = f.len;
        }
        std::printf("%d %lld\n", len, best);
    }
    return 0;
}
