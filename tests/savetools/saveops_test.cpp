// Unit tests of the save-file computations: increment conversion, levels, the
// helix walk and the p-num count, with randomized comparisons against plain
// models that follow the diagonals one position at a time.

#include "savetools/saveops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

using savetools::Helix;
using savetools::SaveFile;

namespace {

// A save file of n bases whose pair energies come from energy(i, j) (i < j),
// split over the pair's two entries; the diagonal entries V(a, a) hold diag.
template <class Entry, class F>
SaveFile<Entry> make_save(int n, int vmin, F energy, int first = 1, int diag = 0) {
    SaveFile<Entry> s;
    s.base_count = n;
    s.first_base = first;
    s.vmin = vmin;
    s.matrix.assign(static_cast<std::size_t>(n) * n + 2, 0);
    auto at = [&](int a, int b) -> Entry& {
        return s.matrix[static_cast<std::size_t>(savetools::entry_number(n, a, b))];
    };
    for (int a = 1; a <= n; ++a)
        at(a, a) = static_cast<Entry>(diag);
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            std::int64_t e = energy(i, j);
            at(i, j) = static_cast<Entry>(e / 2);
            at(j, i + n) = static_cast<Entry>(e - e / 2);
        }
    return s;
}

TEST(ScaledIncrement, SinglePrecisionTimesScaleTruncated) {
    const std::vector<std::tuple<float, double, std::int32_t>> cases = {
        {0.7f, 100, 69},
        {2.3f, 10, 22},
        {1.0f, 100, 100},
        {0.7f, 10, 6},
        {-1.0f, 100, -100},
        {0.005f, 100, 0},
        {-0.005f, 100, 0},
        {0.0f, 10, 0},
        {3.1f, 100, 309},
        {1e30f, 100, INT32_MAX},
        {-1e30f, 10, INT32_MIN},
        {21474836.0f, 100, 2147483600},
        {21474838.0f, 100, INT32_MAX},
    };
    for (auto [inc, scale, want] : cases)
        EXPECT_EQ(savetools::scaled_increment(inc, scale), want) << inc << " x " << scale;
}

TEST(Levels, StepAndLevelOfAnEnergy) {
    EXPECT_EQ(savetools::level_step(310, 4), 103);
    EXPECT_EQ(savetools::level_step(100, 3), 50);
    EXPECT_EQ(savetools::level_step(2, 4), 1); // a step of 0 becomes 1
    EXPECT_EQ(savetools::level_step(100, 1), 0);
    // e - vmin, delta, levels, level
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::int32_t, std::int32_t>> cases = {
        {0, 310, 4, 1},   {1, 310, 4, 2},   {103, 310, 4, 2}, {104, 310, 4, 3},  {206, 310, 4, 3},
        {207, 310, 4, 4}, {310, 310, 4, 4}, {311, 310, 4, 0}, {-204, 310, 4, 1}, {-205, 310, 4, 0},
        {50, 100, 1, 1},  {100, 100, 0, 1}, {101, 100, 1, 0}, {0, 0, 1, 1},      {-7, 0, 1, 1},
        {1, 0, 1, 0},     {2, 2, 4, 3},     {3, 2, 4, 0},
    };
    const std::int64_t vmin = -1000;
    for (auto [diff, delta, levels, want] : cases) {
        std::int64_t step = savetools::level_step(static_cast<std::int32_t>(delta), levels);
        EXPECT_EQ(savetools::helix_level(vmin + diff, vmin, delta, levels, step), want)
            << "e - vmin " << diff << ", delta " << delta << ", levels " << levels;
    }
}

std::vector<std::vector<std::int64_t>> walk(const SaveFile<std::int32_t>& s, std::int32_t delta,
                                            std::int32_t levels) {
    std::vector<std::vector<std::int64_t>> out;
    savetools::helix_walk(s, delta, levels, [&](const Helix& h) {
        out.push_back({h.level, h.length, h.istart, h.jstart, h.energy});
    });
    return out;
}

TEST(HelixWalk, WorkedExamples) {
    auto e = [](int p23, int p14) {
        return [=](int i, int j) -> std::int64_t {
            if (i == 2 && j == 3) return p23;
            if (i == 1 && j == 4) return p14;
            return 0;
        };
    };
    // Diagonal entries large, so no i = j position is within range.
    auto s = make_save<std::int32_t>(4, -500, e(-480, -500), 11, 10000);
    EXPECT_EQ(walk(s, 100, 3),
              (std::vector<std::vector<std::int64_t>>{{2, 1, 12, 13, -48}, {1, 1, 11, 14, -50}}));
    s = make_save<std::int32_t>(4, -500, e(-500, -500), 11, 10000);
    EXPECT_EQ(walk(s, 100, 3), (std::vector<std::vector<std::int64_t>>{{1, 2, 11, 14, -50}}));
    // Levels 0 and 1 give the same helices.
    s = make_save<std::int32_t>(4, -500, e(-480, -500), 11, 10000);
    EXPECT_EQ(walk(s, 100, 0), walk(s, 100, 1));
    EXPECT_EQ(walk(s, 100, 1), (std::vector<std::vector<std::int64_t>>{{1, 2, 11, 14, -50}}));
    // Energies are truncated toward zero after the division by 10.
    s = make_save<std::int32_t>(
        2, -2000, [](int, int) { return -1235; }, 1, 10000);
    EXPECT_EQ(walk(s, 1000, 1), (std::vector<std::vector<std::int64_t>>{{1, 1, 1, 2, -123}}));
    s = make_save<std::int32_t>(
        2, 1000, [](int, int) { return 1235; }, 1, 10000);
    EXPECT_EQ(walk(s, 1000, 1), (std::vector<std::vector<std::int64_t>>{{1, 1, 1, 2, 123}}));
    s = make_save<std::int32_t>(0, 0, [](int, int) { return 0; });
    EXPECT_TRUE(walk(s, 100, 1).empty());
    s.base_count = -3;
    EXPECT_TRUE(walk(s, 100, 1).empty());
}

TEST(HelixWalk, HelixReachingTheEndsIsEmittedWithItsLastPair) {
    // N = 5, all pairs of diagonal i + j = 6 within range, others not: the
    // helix (2,4),(1,5) reaches base 1; the middle position (3,3) is out.
    auto s = make_save<std::int32_t>(
        5, -100, [](int i, int j) { return i + j == 6 ? -100 : 500; }, 1, 10000);
    EXPECT_EQ(walk(s, 0, 1), (std::vector<std::vector<std::int64_t>>{{1, 2, 1, 5, -10}}));
    // The i = j position counts as well: with V(3,3) + V(4,4) at vmin it
    // joins the helix.
    s.matrix[static_cast<std::size_t>(savetools::entry_number(5, 3, 3))] = -100;
    s.matrix[static_cast<std::size_t>(savetools::entry_number(5, 4, 4))] = 0;
    EXPECT_EQ(walk(s, 0, 1), (std::vector<std::vector<std::int64_t>>{{1, 3, 1, 5, -10}}));
}

// Plain model of the walk: the levels along each diagonal from the middle
// outward, cut into maximal runs of one level.
std::vector<std::vector<std::int64_t>> model_walk(const SaveFile<std::int32_t>& s,
                                                  std::int32_t delta, std::int32_t levels) {
    std::vector<std::vector<std::int64_t>> out;
    const int n = s.base_count;
    for (int d = 1; d <= 2 * n - 1; ++d) {
        std::vector<std::tuple<int, int, int>> pos; // i, j, level
        for (int i = (d + 1) / 2, j = (d + 2) / 2; i >= 1 && j <= n; --i, ++j) {
            std::int64_t e = savetools::pair_energy(s, i, j);
            int level = 0;
            if (e <= s.vmin + static_cast<std::int64_t>(delta)) {
                if (levels <= 1) {
                    level = 1;
                } else {
                    std::int64_t step = std::max<std::int64_t>(1, delta / (levels - 1));
                    std::int64_t diff = e - s.vmin;
                    // level 1 at vmin (and a little below), then bands of
                    // width step above it, the last band open-ended
                    std::int64_t l;
                    if (diff > 0)
                        l = 2 + (diff - 1) / step;
                    else
                        l = diff >= 2 - 2 * step ? 1 : 0;
                    level = l > levels ? levels : (l <= 0 ? 0 : static_cast<int>(l));
                }
            }
            pos.emplace_back(i, j, level);
        }
        for (std::size_t k = 0; k < pos.size();) {
            int level = std::get<2>(pos[k]);
            std::size_t e = k;
            while (e + 1 < pos.size() && std::get<2>(pos[e + 1]) == level)
                ++e;
            if (level > 0) {
                auto [p, q, l] = pos[e];
                (void)l;
                out.push_back({level, static_cast<std::int64_t>(e - k + 1), p + s.first_base - 1,
                               q + s.first_base - 1, savetools::pair_energy(s, p, q) / 10});
            }
            k = e + 1;
        }
    }
    return out;
}

TEST(HelixWalk, AgreesWithPlainModelOnRandomMatrices) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 400; ++round) {
        int n = static_cast<int>(rng() % 12);
        int vmin = -static_cast<int>(rng() % 2000);
        int spread = 1 + static_cast<int>(rng() % 400);
        SaveFile<std::int32_t> s;
        s.base_count = n;
        s.first_base = static_cast<int>(rng() % 50) - 10;
        s.vmin = vmin;
        s.matrix.assign(static_cast<std::size_t>(n) * n + 2, 0);
        for (int k = 1; k <= n * n; ++k)
            s.matrix[k] = vmin / 2 - spread / 4 + static_cast<int>(rng() % spread);
        std::int32_t delta = static_cast<std::int32_t>(rng() % 300);
        std::int32_t levels = static_cast<std::int32_t>(rng() % 6) - 1;
        ASSERT_EQ(walk(s, delta, levels), model_walk(s, delta, levels))
            << "round " << round << " n " << n << " delta " << delta << " levels " << levels;
    }
}

// Plain p-num: the filter erases in place along the diagonals, then every
// pair is counted from both of its bases.
template <class Entry>
std::vector<std::int32_t> model_pnum(SaveFile<Entry> s, std::int32_t delta, std::int32_t m,
                                     Entry erase) {
    const int n = s.base_count;
    const std::int64_t lim = static_cast<std::int64_t>(s.vmin) + delta;
    auto v = [&](int a, int b) -> Entry& {
        return s.matrix[static_cast<std::size_t>(savetools::entry_number(n, a, b))];
    };
    auto e = [&](int i, int j) { return static_cast<std::int64_t>(v(i, j)) + v(j, i + n); };
    for (int d = 2; d <= 2 * n - 2; ++d) {
        int i = d <= n ? 1 : d - n + 1, j = d <= n ? d : n;
        int r = 0;
        while (i < j) {
            if (e(i, j) <= lim) {
                ++r;
            } else {
                if (r >= 1 && r < m)
                    for (int k = 1; k <= r; ++k)
                        if (e(i - k, j + k) > s.vmin) v(i - k, j + k) = v(j + k, i - k + n) = erase;
                r = 0;
            }
            ++i, --j;
        }
    }
    std::vector<std::int32_t> out;
    for (int i = 1; i <= n; ++i) {
        int c = 0;
        for (int j = 1; j <= n; ++j)
            if (j != i && (i < j ? e(i, j) : e(j, i)) <= lim) ++c;
        out.push_back(c);
    }
    return out;
}

TEST(Pnum, CountExample) {
    auto s = make_save<std::int32_t>(
        3, -100, [](int i, int j) { return i == 1 && j == 2 ? -100 : (i == 1 ? -50 : 200); });
    EXPECT_EQ(savetools::pnum_counts(s, 60, 1, 999999), (std::vector<std::int32_t>{2, 1, 1}));
    EXPECT_EQ(model_pnum(s, 60, 1, 999999), (std::vector<std::int32_t>{2, 1, 1}));
}

TEST(Pnum, FilterExamples) {
    // N = 8, diagonal i + j = 9: (1,8) and (4,5) out, (2,7) and (3,6) within.
    struct Case {
        std::int32_t m;
        int e36;
        std::vector<std::int32_t> want;
    };
    const std::vector<Case> cases = {
        {3, -90, {0, 0, 0, 0, 0, 0, 0, 0}},
        {2, -90, {0, 1, 1, 0, 0, 1, 1, 0}},
        {3, -100, {0, 0, 1, 0, 0, 1, 0, 0}}, // (3,6) at vmin is kept
        {1, -90, {0, 1, 1, 0, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        auto s = make_save<std::int32_t>(8, -100, [&](int i, int j) {
            if (i == 2 && j == 7) return -90;
            if (i == 3 && j == 6) return c.e36;
            return 500;
        });
        EXPECT_EQ(savetools::pnum_counts(s, 20, c.m, 999999), c.want) << "m " << c.m;
        EXPECT_EQ(model_pnum(s, 20, c.m, 999999), c.want) << "m " << c.m;
    }
}

TEST(Pnum, RunsAlongOneDiagonal) {
    // N = 16, diagonal i + j = 17 from the outside: (1,16) (2,15) (3,14)
    // within, (4,13) out, (5,12) within, (6,11) out, the rest out.
    auto within = [](int i, int j) { return i + j == 17 && (i <= 3 || i == 5); };
    auto s =
        make_save<std::int16_t>(16, -50, [&](int i, int j) { return within(i, j) ? -40 : 300; });
    std::vector<std::int32_t> want(16, 0);
    for (int b : {1, 2, 3, 14, 15, 16})
        want[b - 1] = 1;
    EXPECT_EQ(savetools::pnum_counts(s, 10, 2, 16000), want);
    // A run reaching the innermost position stays, however short.
    auto inner =
        make_save<std::int16_t>(16, -50, [](int i, int j) { return i == 8 && j == 9 ? -40 : 300; });
    std::vector<std::int32_t> want_inner(16, 0);
    want_inner[7] = want_inner[8] = 1;
    EXPECT_EQ(savetools::pnum_counts(inner, 10, 5, 16000), want_inner);
    // N = 1 gives one base with p-num 0; N = 0 and negative N give nothing.
    auto one = make_save<std::int16_t>(1, 0, [](int, int) { return 0; });
    EXPECT_EQ(savetools::pnum_counts(one, 10, 1, 16000), (std::vector<std::int32_t>{0}));
    auto none = make_save<std::int16_t>(0, 0, [](int, int) { return 0; });
    EXPECT_TRUE(savetools::pnum_counts(none, 10, 1, 16000).empty());
    none.base_count = -4;
    none.matrix.assign(18, 0);
    EXPECT_TRUE(savetools::pnum_counts(none, 10, 1, 16000).empty());
}

TEST(Pnum, ErasedPairsWithinRangeStillCount) {
    // With vmin + delta >= 2 * erase, a removed pair is still within range.
    auto s = make_save<std::int16_t>(6, 31000,
                                     [](int i, int j) { return i == 2 && j == 5 ? 31500 : 32700; });
    EXPECT_EQ(model_pnum(s, 1000, 3, std::int16_t{16000}),
              (std::vector<std::int32_t>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(savetools::pnum_counts(s, 1000, 3, 16000),
              (std::vector<std::int32_t>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(savetools::pnum_counts(s, 999, 3, 16000),
              (std::vector<std::int32_t>{0, 0, 0, 0, 0, 0}));
}

TEST(Pnum, SixteenBitSumsDoNotWrap) {
    // 20000 + 20000 wraps in 16 bits to a negative value: it must not count.
    auto s = make_save<std::int16_t>(2, -100, [](int, int) { return 40000; });
    EXPECT_EQ(savetools::pnum_counts(s, 0, 1, 16000), (std::vector<std::int32_t>{0, 0}));
}

template <class Entry>
void random_pnum_rounds(std::uint32_t seed, Entry erase, int rounds, int min_n = 0,
                        int max_n = 140) {
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        int n = min_n + static_cast<int>(rng() % static_cast<unsigned>(max_n - min_n));
        if (min_n == 0 && round % 3 == 0) n %= 9;
        SaveFile<Entry> s;
        s.base_count = n;
        s.vmin = -static_cast<int>(rng() % 500);
        // Mostly pairs near vmin, so runs of every length occur; sometimes a
        // limit beyond twice the erase value.
        int spread = 2 + static_cast<int>(rng() % 200);
        s.matrix.assign(static_cast<std::size_t>(n) * n + 2, 0);
        for (int k = 1; k <= n * n; ++k)
            s.matrix[k] =
                static_cast<Entry>(s.vmin / 2 - spread / 8 + static_cast<int>(rng() % spread));
        std::int32_t delta = static_cast<std::int32_t>(rng() % 120) - 10;
        if (round % 17 == 5) {
            s.vmin = 2 * erase - 50;
            for (int k = 1; k <= n * n; ++k)
                s.matrix[k] = static_cast<Entry>(erase - 40 + static_cast<int>(rng() % 80));
            delta = static_cast<std::int32_t>(rng() % 100);
        }
        std::int32_t m = 1 + static_cast<std::int32_t>(rng() % 6);
        ASSERT_EQ(savetools::pnum_counts(s, delta, m, erase), model_pnum(s, delta, m, erase))
            << "round " << round << " n " << n << " m " << m << " delta " << delta;
    }
}

TEST(Pnum, AgreesWithPlainModelOnRandomMatrices) {
    random_pnum_rounds<std::int16_t>(7, 16000, 300);
    random_pnum_rounds<std::int32_t>(11, 999999, 300);
    // Sizes with whole 64 x 64 tiles away from the diagonal.
    random_pnum_rounds<std::int16_t>(13, 16000, 60, 128, 260);
    random_pnum_rounds<std::int32_t>(17, 999999, 20, 128, 200);
}

TEST(Pnum, SaturatingSixteenBitTilesAreExact) {
    // Entries at the 16-bit extremes, limits around the saturation points.
    std::mt19937 rng(19);
    const std::int16_t pool[] = {-32768, -32767, -16384, -1, 0, 1, 16383, 32766, 32767};
    for (std::int32_t vmin : {-32768, -100, 0, 32000, 32766}) {
        for (std::int32_t delta : {0, 1, 2, 400, 70000}) {
            SaveFile<std::int16_t> s;
            s.base_count = 130;
            s.vmin = vmin;
            s.matrix.assign(130 * 130 + 2, 0);
            for (int k = 1; k <= 130 * 130; ++k)
                s.matrix[k] = pool[rng() % 9];
            ASSERT_EQ(savetools::pnum_counts(s, delta, 1, 16000),
                      model_pnum(s, delta, 1, std::int16_t{16000}))
                << "vmin " << vmin << " delta " << delta;
        }
    }
}

TEST(Pnum, LeavesTheMatrixUnchanged) {
    std::mt19937 rng(3);
    SaveFile<std::int16_t> s;
    s.base_count = 70;
    s.vmin = -100;
    s.matrix.assign(70 * 70 + 2, 0);
    for (int k = 1; k <= 70 * 70; ++k)
        s.matrix[k] = static_cast<std::int16_t>(-60 + rng() % 100);
    auto before = s.matrix;
    auto counts = savetools::pnum_counts(s, 30, 4, 16000);
    EXPECT_EQ(s.matrix, before);
    EXPECT_EQ(counts, model_pnum(s, 30, 4, std::int16_t{16000}));
}

} // namespace
