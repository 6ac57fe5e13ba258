// Computations of the save-file tools over an in-memory save file: the
// conversion of a typed increment, the helix levels and their walk, and the
// p-num count with its helix filter. No I/O here.

#ifndef SAVETOOLS_SAVEOPS_H
#define SAVETOOLS_SAVEOPS_H

#include "savetools/savefile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace savetools {

// The typed increment (held in single precision) times the scale, computed in
// double precision and truncated toward zero; clamped to the 32-bit range.
inline std::int32_t scaled_increment(float increment, double scale) {
    double v = static_cast<double>(increment) * scale;
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v); // truncates toward zero
}

// Width of one level in matrix units; a step that would be 0 is 1.
inline std::int64_t level_step(std::int32_t delta, std::int32_t levels) {
    if (levels <= 1) return 0;
    std::int64_t step = static_cast<std::int64_t>(delta) / (static_cast<std::int64_t>(levels) - 1);
    return step == 0 ? 1 : step;
}

// Level (1 .. levels) of a pair energy e, or 0 when it has none.
inline std::int32_t helix_level(std::int64_t e, std::int64_t vmin, std::int64_t delta,
                                std::int32_t levels, std::int64_t step) {
    if (e > vmin + delta) return 0;
    if (levels <= 1) return 1;
    std::int64_t l = (e - vmin + step - 1) / step + 1;
    if (l > levels) return levels;
    if (l <= 0) return 0;
    return static_cast<std::int32_t>(l);
}

// One line of the helix file; istart and jstart already carry the first-base
// offset (in 64 bits, so a huge first-base number cannot overflow).
struct Helix {
    std::int32_t level;
    std::int64_t length;
    std::int64_t istart, jstart;
    std::int64_t energy; // pair energy of the outermost pair / 10, truncated
};

// Visits every position (i, j), 1 <= i <= j <= N, diagonal by diagonal from
// the middle outward, and calls emit(const Helix&) for every run of
// consecutive positions of one level, innermost helices first.
template <class Entry, class Emit>
void helix_walk(const SaveFile<Entry>& s, std::int32_t delta, std::int32_t levels, Emit emit) {
    const std::int64_t n = s.base_count;
    const std::int64_t vmin = s.vmin;
    const std::int64_t step = level_step(delta, levels);
    const std::int64_t offset = static_cast<std::int64_t>(s.first_base) - 1;
    auto put = [&](std::int64_t p, std::int64_t q, std::int64_t len, std::int32_t h) {
        emit(Helix{h, len, p + offset, q + offset, pair_energy(s, p, q) / 10});
    };
    for (std::int64_t d = 1; d <= 2 * n - 1; ++d) {
        std::int64_t i = (d + 1) / 2, j = (d + 2) / 2;
        std::int32_t h = 0;
        std::int64_t start = 0;
        for (;;) {
            std::int32_t l = helix_level(pair_energy(s, i, j), vmin, delta, levels, step);
            if (l > 0 && l != h) {
                if (h >= 1) put(i + 1, j - 1, start - i, h);
                h = l;
                start = i;
            } else if (l == 0 && h >= 1) {
                put(i + 1, j - 1, start - i, h);
                h = 0;
            }
            if (i == 1 || j == n) {
                if (h >= 1) put(i, j, start - i + 1, h);
                break;
            }
            --i;
            ++j;
        }
    }
}

namespace detail {

// Transposes a 64 x 64 bit matrix: bit c of a[r] goes to bit r of a[c].
inline void transpose_bits(std::uint64_t a[64]) {
    std::uint64_t m = 0x00000000FFFFFFFFULL;
    for (unsigned j = 32; j != 0; j >>= 1, m ^= m << j) {
        for (unsigned k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

// Within-range bits of the pairs i0 in [ib, iend), j0 in [jb, jend), j0 > i0,
// one pair at a time; the bits go into row i0 and, mirrored, into row j0.
// Row a0 (0-based) of the matrix starts at base[N * a0]; for i0 < j0 the pair
// energy is base[N*i0 + j0 - i0] + base[N*j0 + N - (j0 - i0)].
template <class Entry>
void within_tile(const Entry* base, std::size_t nz, std::int64_t lim, std::uint64_t* bits,
                 std::size_t words, std::size_t ib, std::size_t iend, std::size_t jb,
                 std::size_t jend) {
    const Entry* col[64];
    std::uint64_t tw[64] = {};
    for (std::size_t j0 = jb; j0 < jend; ++j0)
        col[j0 - jb] = base + nz * j0 + nz - j0;
    for (std::size_t i0 = ib; i0 < iend; ++i0) {
        const Entry* ri = base + nz * i0 - i0; // ri[j0] = V(i, j)
        std::uint64_t w = 0;
        for (std::size_t j0 = std::max(jb, i0 + 1); j0 < jend; ++j0) {
            std::int64_t e = static_cast<std::int64_t>(ri[j0]) + col[j0 - jb][i0];
            std::uint64_t b = e <= lim;
            w |= b << (j0 - jb);
            tw[j0 - jb] |= b << (i0 - ib);
        }
        bits[i0 * words + jb / 64] |= w;
    }
    for (std::size_t j0 = jb; j0 < jend; ++j0)
        bits[j0 * words + ib / 64] |= tw[j0 - jb];
}

#if defined(__SSE2__)
// A full off-diagonal 64 x 64 tile of 16-bit entries with SSE2. The V(j, i+N)
// side is strided across rows, so it is first transposed in 8 x 8 blocks into
// a local table; then each row i compares 64 contiguous sums at once. The sums
// saturate at the 16-bit limits, which gives the exact comparison for a limit
// in -32768 .. 32766.
inline void within_tile16(const std::int16_t* base, std::size_t nz, std::int16_t lim,
                          std::uint64_t* bits, std::size_t words, std::size_t ib, std::size_t jb) {
    alignas(16) std::int16_t ct[64][64]; // ct[ii][jj] = V(jb+jj, ib+ii + N)
    for (std::size_t jj = 0; jj < 64; jj += 8) {
        for (std::size_t ii = 0; ii < 64; ii += 8) {
            __m128i r[8];
            for (std::size_t k = 0; k < 8; ++k) {
                const std::size_t j0 = jb + jj + k;
                r[k] = _mm_loadu_si128(
                    reinterpret_cast<const __m128i*>(base + nz * j0 + nz - j0 + ib + ii));
            }
            __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
            __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
            __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
            __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
            __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
            __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
            __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
            __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
            const __m128i o[8] = {_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4),
                                  _mm_unpacklo_epi64(u1, u5), _mm_unpackhi_epi64(u1, u5),
                                  _mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6),
                                  _mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7)};
            for (std::size_t k = 0; k < 8; ++k)
                _mm_store_si128(reinterpret_cast<__m128i*>(&ct[ii + k][jj]), o[k]);
        }
    }
    const __m128i limv = _mm_set1_epi16(lim);
    std::uint64_t w[64];
    std::uint64_t any = 0;
    for (std::size_t ii = 0; ii < 64; ++ii) {
        const std::size_t i0 = ib + ii;
        const std::int16_t* ri = base + nz * i0 - i0 + jb; // ri[jj] = V(i, jb+jj)
        std::uint64_t above = 0;
        for (std::size_t q = 0; q < 64; q += 16) {
            __m128i a0 =
                _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ri + q)),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(&ct[ii][q])));
            __m128i a1 =
                _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ri + q + 8)),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(&ct[ii][q + 8])));
            __m128i m = _mm_packs_epi16(_mm_cmpgt_epi16(a0, limv), _mm_cmpgt_epi16(a1, limv));
            above |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m)))
                     << q;
        }
        w[ii] = ~above;
        any |= w[ii];
        bits[i0 * words + jb / 64] |= w[ii];
    }
    if (any == 0) return;
    transpose_bits(w);
    for (std::size_t jj = 0; jj < 64; ++jj)
        bits[(jb + jj) * words + ib / 64] |= w[jj];
}
#endif

// The within-range relation E(i, j) <= lim of every pair as a symmetric bit
// matrix (row i0 has words words), computed tile by tile so that the matrix
// is read in cache-sized pieces.
template <class Entry>
void within_bits(const Entry* base, std::size_t nz, std::int64_t lim, std::uint64_t* bits,
                 std::size_t words) {
    for (std::size_t ib = 0; ib < nz; ib += 64) {
        const std::size_t iend = std::min(ib + 64, nz);
        for (std::size_t jb = ib; jb < nz; jb += 64) {
            const std::size_t jend = std::min(jb + 64, nz);
#if defined(__SSE2__)
            if constexpr (std::is_same_v<Entry, std::int16_t>) {
                if (jb > ib && jend - jb == 64 && lim >= -32768 && lim <= 32766) {
                    within_tile16(base, nz, static_cast<std::int16_t>(lim), bits, words, ib, jb);
                    continue;
                }
            }
#endif
            within_tile(base, nz, lim, bits, words, ib, iend, jb, jend);
        }
    }
}

} // namespace detail

// The p-num of every base (index 0 is base 1): the number of partners j of i
// whose pair is within range, E <= vmin + delta, after the helix filter with
// minimum helix length m has removed the pairs of short runs along the
// anti-diagonals (a removed pair's two entries become the erase value, so its
// energy becomes 2 * erase). The result is the one of filtering the matrix in
// place and counting, but the matrix is neither modified nor copied: the
// within-range relation is computed once per pair, tile by tile so the
// matrix is read in cache-sized pieces, into a symmetric bit matrix; the
// filter and the count work on the bits.
template <class Entry>
std::vector<std::int32_t> pnum_counts(const SaveFile<Entry>& s, std::int32_t delta, std::int32_t m,
                                      std::int64_t erase) {
    const std::int64_t n = s.base_count;
    if (n <= 0) return {};
    const std::int64_t lim = static_cast<std::int64_t>(s.vmin) + delta;
    const std::int64_t vmin = s.vmin;
    const std::size_t nz = static_cast<std::size_t>(n);
    const std::size_t words = (nz + 63) / 64;
    std::vector<std::uint64_t> bits(nz * words, 0);
    auto row_bits = [&](std::size_t i0) { return bits.data() + i0 * words; };
    auto test = [&](std::size_t i0, std::size_t j0) {
        return (row_bits(i0)[j0 / 64] >> (j0 % 64)) & 1;
    };
    auto clear = [&](std::size_t i0, std::size_t j0) {
        row_bits(i0)[j0 / 64] &= ~(std::uint64_t{1} << (j0 % 64));
        row_bits(j0)[i0 / 64] &= ~(std::uint64_t{1} << (i0 % 64));
    };

    const Entry* base = s.matrix.data() + 1;
    detail::within_bits(base, nz, lim, bits.data(), words);

    // The filter. An erased pair whose energy 2 * erase is itself within
    // range still counts, so the filter can only change the count when it
    // is not.
    if (m > 1 && 2 * erase > lim) {
        auto energy = [&](std::size_t i0, std::size_t j0) {
            return static_cast<std::int64_t>(base[nz * i0 + j0 - i0]) +
                   base[nz * j0 + nz - j0 + i0];
        };
        // A run starts at a within-range position (i, j) whose outer
        // neighbour (i - 1, j + 1) is out of range or off the matrix. A
        // position kept inside a removed run (energy vmin or lower) may look
        // like a start once its outer neighbour is cleared; walking from it
        // finds only kept positions and changes nothing.
        for (std::size_t i0 = 0; i0 + 1 < nz; ++i0) {
            const std::uint64_t* r = row_bits(i0);
            const std::uint64_t* up = i0 > 0 ? row_bits(i0 - 1) : nullptr;
            for (std::size_t k = (i0 + 1) / 64; k < words; ++k) {
                std::uint64_t w = r[k];
                if (k == (i0 + 1) / 64) w &= ~std::uint64_t{0} << ((i0 + 1) % 64);
                if (w == 0) continue;
                if (up) {
                    // bit j of the shifted word is up's bit j + 1
                    std::uint64_t outer = up[k] >> 1;
                    if (k + 1 < words) outer |= up[k + 1] << 63;
                    w &= ~outer;
                }
                while (w) {
                    std::size_t j0 = k * 64 + static_cast<std::size_t>(std::countr_zero(w));
                    w &= w - 1;
                    // walk the run inward
                    std::size_t a = i0, b = j0;
                    std::int64_t len = 0;
                    while (a < b && test(a, b))
                        ++len, ++a, --b;
                    if (a < b && len < m) {
                        for (std::int64_t t = 1; t <= len; ++t) {
                            std::size_t pa = a - static_cast<std::size_t>(t);
                            std::size_t pb = b + static_cast<std::size_t>(t);
                            if (energy(pa, pb) > vmin) clear(pa, pb);
                        }
                    }
                }
            }
        }
    }

    std::vector<std::int32_t> counts(nz, 0);
    for (std::size_t i0 = 0; i0 < nz; ++i0) {
        std::int64_t c = 0;
        const std::uint64_t* r = row_bits(i0);
        for (std::size_t k = 0; k < words; ++k)
            c += std::popcount(r[k]);
        counts[i0] = static_cast<std::int32_t>(c);
    }
    return counts;
}

} // namespace savetools

#endif
