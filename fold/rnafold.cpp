// The folding engine: inside and outside passes of the nearest-neighbour
// recursions, span by span (the cells of one span in parallel), and the
// tracebacks that rebuild structures from the tables.
//
// Recursions (0-based, n bases, every energy in hundredths):
//   V(i, j)   best energy of i..j when i·j pair:
//             hairpin | interior loop (h, m) + V(h, m) |
//             C(i, j) + M(i + 1, u - 1) + M(u, j - 1)            (multiloop)
//   M(i, j)   best energy of i..j inside a multiloop, with at least one stem:
//             M(i + 1, j) + a3 | M(i, j - 1) + a3 | V(i, j) + S(i, j) |
//             M(i, u - 1) + M(u, j)
//   F5(j), F3(i)  best energy of the prefix 0..j and of the suffix i..n-1.
// C is the closing of a multiloop (a1 + a2 + terminal penalty + both dangles
// of the closing pair seen from inside), S a multiloop stem (a2 + terminal
// penalty + both dangles), X an exterior stem (terminal penalty + the dangles
// that have a base to hang on). Every stem's dangles depend only on its own
// bases and their neighbours, so the loops are sums of per-stem terms, as
// the evaluator adds them.
//
// Outside: W(i, j) for V and N(i, j) for M, the best energy of the rest of a
// structure around the part, from the rules above read backwards; E(i, j) =
// V(i, j) + W(i, j). The splits of N read Q(i, j) = min(N(i, j),
// W(i - 1, j + 1) + C(i - 1, j + 1)), the outside of M(i, j) as a part that
// another completes (a split, or the closing pair around both); N itself is
// kept only for the span at hand and the one before, with two bits a cell
// that tell the traceback which rule gave it.
//
// Storage: two n×n arrays of 32-bit values. A holds V above the diagonal
// (A[i][j]); below it, during the inside pass, M transposed (A[j][i]) so that
// the splits read M along rows only, and afterwards W (A[j][i]). B holds M
// above the diagonal and Q below it (B[j][i]). That is 8·n² bytes in all,
// and a save-file row a is A's row a rotated (inside values from the
// diagonal on, outside values before it).

#include "rnafold.h"

#include "energy.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <type_traits>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace rnafold {

namespace {

constexpr int INF = NO_STRUCTURE;
constexpr int MAX_LOOP = 30; // unpaired bases of an interior loop or bulge
constexpr int MIN_HAIRPIN = 3;
// Cells of one span whose outside splits are worked out together.
constexpr int kBlock = 16;

inline int Clamp(int e) {
    return e < INF ? e : INF;
}

// Base letters by the component's code, for asking it about pair types.
constexpr char kLetter[5] = {'N', 'A', 'C', 'G', 'U'};

// Triangle of loop sizes n1 + n2 <= 30: the offset of (n1, n2).
constexpr int TriOffset(int n1) {
    return n1 * (MAX_LOOP + 1) - n1 * (n1 - 1) / 2;
}
constexpr int kSizes = TriOffset(MAX_LOOP + 1);
// One side of a loop: the pair type and the two mismatch bases (A, C, G, U).
constexpr std::size_t kSides = 6 * 4 * 4;
constexpr std::size_t kCacheSlots = kSides * kSizes * kSides;
constexpr std::size_t kNoSlot = ~std::size_t(0);

// A slot of the interior-loop cache: 0 empty, 1 a loop that cannot form, 2 an
// energy beyond the range kept (asked of the component every time), else
// the energy plus kSlotBias.
constexpr std::uint16_t SLOT_FORBIDDEN = 1, SLOT_WIDE = 2;
constexpr int kSlotBias = 32768, kSlotRange = 32000;

enum Part : unsigned char { PART_V, PART_M };
// The rule of N(i, j): a split or multiloop, or an unpaired base on the left
// or on the right.
enum : unsigned { RULE_SPLIT = 0, RULE_LEFT = 1, RULE_RIGHT = 2 };
struct Pending {
    Part part;
    int i, j;
};

// Memory for the tables, zero-filled, on huge pages where the system offers
// them: the outside pass reads columns, a row apart each, and with small pages
// nearly every such read would miss the address-translation cache.
struct Mapped {
    void* base = nullptr;
    std::size_t bytes = 0;
    Mapped() = default;
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
    ~Mapped() { Release(); }
    bool Allocate(std::size_t size) {
        Release();
        constexpr std::size_t huge = std::size_t(1) << 21;
        bytes = (std::max<std::size_t>(size, 1) + huge - 1) / huge * huge;
        void* p =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            bytes = 0;
            return false;
        }
        ::madvise(p, bytes, MADV_HUGEPAGE);
        base = p;
        return true;
    }
    void Release() {
        if (base) ::munmap(base, bytes);
        base = nullptr;
        bytes = 0;
    }
};

} // namespace

// The per-stem terms and the base codes of one sequence, from the component.
struct Rules {
    int n = 0;
    std::string seq;
    std::vector<unsigned char> code; // base codes, n + 2 entries: code[k + 1] of base k
    int pt[5][5] = {};               // pair type by codes, 0 for none
    int d3[8][5] = {}, d5[8][5] = {};
    int a1 = 0, a2 = 0, a3 = 0, au = 0;

    void Setup(std::string_view s);
    int c(int k) const { return code[k + 1]; }
    int type(int i, int j) const { return pt[c(i)][c(j)]; }
    int Terminal(int t) const { return t >= 3 ? au : 0; }
    // Multiloop closing by i·j: both dangles of the pair read from inside.
    int Closing(int i, int j) const {
        int t = type(j, i);
        return a1 + a2 + Terminal(t) + d3[t][c(i + 1)] + d5[t][c(j - 1)];
    }
    // A stem i·j inside a multiloop.
    int Stem(int i, int j) const {
        int t = type(i, j);
        return a2 + Terminal(t) + d5[t][c(i - 1)] + d3[t][c(j + 1)];
    }
    // A stem i·j of the exterior loop: dangles only on bases that exist.
    int Exterior(int i, int j) const {
        int t = type(i, j);
        return Terminal(t) + (i > 0 ? d5[t][c(i - 1)] : 0) + (j < n - 1 ? d3[t][c(j + 1)] : 0);
    }
    int Hairpin(int i, int j) const {
        int e = HairpinEnergy100(i, j, seq.c_str());
        return e >= ENERGY_FORBIDDEN ? INF : e;
    }
};

void Rules::Setup(std::string_view s) {
    n = static_cast<int>(s.size());
    seq.assign(s);
    code.assign(n + 2, 0);
    for (int k = 0; k < n; ++k)
        code[k + 1] = static_cast<unsigned char>(EnergyBaseCode(s[k]));
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) {
            int t = EnergyPairType(kLetter[x], kLetter[y]);
            pt[x][y] = t == ENERGY_NO_PAIR ? 0 : t;
        }
    for (int t = 1; t <= 6; ++t)
        for (int b = 0; b < 5; ++b) {
            d3[t][b] = Dangle3Energy100(t, b);
            d5[t][b] = Dangle5Energy100(t, b);
        }
    EnergyScalars100 sc = EnergyScalars();
    a1 = sc.ml_closing;
    a2 = sc.ml_branch;
    a3 = sc.ml_unpaired;
    au = sc.terminal_au;
}

struct Folding::Impl : Rules {
    Mapped memA, memB, memIn, memOut;
    int* A = nullptr;
    int* B = nullptr;
    std::vector<int> F5, F3; // F5[j + 1] of prefix 0..j, F3[i] of suffix i..n-1
    // Interior-loop energies by everything the component reads of a loop: the
    // two pair types, the four mismatch bases and the two sizes. Filled on
    // first use from the component itself, 2 bytes a slot (see SLOT_*);
    // 9 MB each.
    std::uint16_t* ilIn = nullptr;
    std::uint16_t* ilOut = nullptr;
    std::vector<std::uint8_t> rules;
    int threads = 1;

    std::size_t at(int i, int j) const { return static_cast<std::size_t>(i) * n + j; }
    int V(int i, int j) const { return A[at(i, j)]; }
    int W(int i, int j) const { return A[at(j, i)]; }
    int M(int i, int j) const { return B[at(i, j)]; }
    // Q(i, j) = min(N(i, j), W(i - 1, j + 1) + Closing(i - 1, j + 1)).
    int Q(int i, int j) const { return B[at(j, i)]; }

    // Interior loop i·j around h·m (both pairs able to form), through the
    // cache of the inside pass (by outer pair first) or of the outside pass
    // (by inner pair first), so that each pass reads its cache in order.
    int Interior(int i, int j, int h, int m) const {
        return Lookup(ilIn, Slot<true>(i, j, h, m), i, j, h, m);
    }
    int InteriorOut(int i, int j, int h, int m) const {
        return Lookup(ilOut, Slot<false>(i, j, h, m), i, j, h, m);
    }
    // The slot of a loop in a cache; kNoSlot when a mismatch base is not one
    // of the four (such loops are asked of the component each time).
    template <bool OUTER_FIRST> std::size_t Slot(int i, int j, int h, int m) const {
        const int x = c(i + 1), y = c(j - 1), x2 = c(m + 1), y2 = c(h - 1);
        if (!x || !y || !x2 || !y2) return kNoSlot;
        std::size_t outer = (type(i, j) - 1) * 16 + (x - 1) * 4 + (y - 1);
        std::size_t inner = (type(m, h) - 1) * 16 + (x2 - 1) * 4 + (y2 - 1);
        std::size_t sizes = TriOffset(h - i - 1) + (j - m - 1);
        return OUTER_FIRST ? (outer * kSizes + sizes) * kSides + inner
                           : (inner * kSizes + sizes) * kSides + outer;
    }
    int Lookup(std::uint16_t* cache, std::size_t k, int i, int j, int h, int m) const {
        if (k == kNoSlot) {
            int e = InteriorEnergy100(i, j, h, m, seq.c_str());
            return e >= ENERGY_FORBIDDEN ? INF : e;
        }
        std::atomic_ref<std::uint16_t> slot(cache[k]);
        std::uint16_t s = slot.load(std::memory_order_relaxed);
        if (s == 0) {
            int e = InteriorEnergy100(i, j, h, m, seq.c_str());
            s = e >= ENERGY_FORBIDDEN               ? SLOT_FORBIDDEN
                : e < -kSlotRange || e > kSlotRange ? SLOT_WIDE
                                                    : static_cast<std::uint16_t>(e + kSlotBias);
            slot.store(s, std::memory_order_relaxed);
        }
        if (s == SLOT_FORBIDDEN) return INF;
        if (s == SLOT_WIDE) return InteriorEnergy100(i, j, h, m, seq.c_str());
        return static_cast<int>(s) - kSlotBias;
    }
    // The interior loops of one cell, gathered first so that their cache
    // slots are fetched from memory together rather than one after another:
    // outer pair p·q, inner pair h·m, and the energy of the other part.
    struct Batch {
        int count = 0;
        std::size_t slot[kSizes];
        int p[kSizes], q[kSizes], h[kSizes], m[kSizes], rest[kSizes];
    };
    template <bool OUTER_FIRST> void Add(Batch& b, int p, int q, int h, int m, int rest) const {
        std::size_t k = Slot<OUTER_FIRST>(p, q, h, m);
        if (k != kNoSlot) __builtin_prefetch(OUTER_FIRST ? ilIn + k : ilOut + k);
        int x = b.count++;
        b.slot[x] = k;
        b.p[x] = p;
        b.q[x] = q;
        b.h[x] = h;
        b.m[x] = m;
        b.rest[x] = rest;
    }
    // The best loop energy plus rest of the batch.
    template <bool OUTER_FIRST> int Best(const Batch& b) const {
        int best = INF;
        std::uint16_t* cache = OUTER_FIRST ? ilIn : ilOut;
        for (int x = 0; x < b.count; ++x) {
            int e = Lookup(cache, b.slot[x], b.p[x], b.q[x], b.h[x], b.m[x]);
            if (e < INF) best = std::min(best, e + b.rest[x]);
        }
        return best;
    }

    void InsideCell(int i, int j);
    void OutsideSplits(int i0, int count, int d, int* xs) const;
    void OutsideCell(int i, int j, int xs, const int* nPrev, int* nCur);
    // Which rule gave N(i, j), two bits a cell, for the tracebacks: N itself
    // is kept only for the span at hand, Q in its place.
    void MarkRule(int i, int j, unsigned rule) {
        std::size_t k = at(i, j);
        std::atomic_ref<std::uint8_t> byte(rules[k / 4]);
        byte.fetch_or(static_cast<std::uint8_t>(rule << (2 * (k % 4))), std::memory_order_relaxed);
    }
    unsigned Rule(int i, int j) const {
        std::size_t k = at(i, j);
        return rules[k / 4] >> (2 * (k % 4)) & 3u;
    }
    void ExteriorPass();
    void Inside();
    void Outside();

    // Tracebacks: add the pairs of a part to pairs.
    void Trace(Pending start, std::vector<int>& pairs) const;
    void TraceV(int i, int j, std::vector<int>& pairs) const { Trace({PART_V, i, j}, pairs); }
    void TraceF5(int j, std::vector<int>& pairs) const;
    void TraceF3(int i, std::vector<int>& pairs) const;
    void TraceOutside(int i, int j, std::vector<int>& pairs) const;
};

void Folding::Impl::InsideCell(int i, int j) {
    int v = INF;
    if (type(i, j) && j - i - 1 >= MIN_HAIRPIN) {
        v = Hairpin(i, j);
        // Interior loops and stacks: inner pairs h·m with at most 30 unpaired.
        Batch batch;
        for (int h = i + 1; h <= i + MAX_LOOP + 1 && h < j - MIN_HAIRPIN - 1; ++h) {
            int n1 = h - i - 1;
            int mlo = std::max(h + MIN_HAIRPIN + 1, j - 1 - (MAX_LOOP - n1));
            const int* row = A + at(h, 0);
            for (int m = j - 1; m >= mlo; --m)
                if (row[m] < INF) Add<true>(batch, i, j, h, m, row[m]);
        }
        v = std::min(v, Best<true>(batch));
        // Multiloops: M(i + 1, u - 1) along B's row i + 1, M(u, j - 1) along
        // A's row j - 1 (the transposed copy).
        if (i >= 0 && j - i >= 12) {
            const int* left = B + at(i + 1, 0);
            const int* right = A + at(j - 1, 0);
            int best = INF;
#pragma omp simd reduction(min : best)
            for (int u = i + 6; u <= j - 5; ++u)
                best = std::min(best, left[u - 1] + right[u]);
            if (best < INF) v = std::min(v, best + Closing(i, j));
        }
    }
    A[at(i, j)] = Clamp(v);
    if (i >= 1 && j <= n - 2) {
        int w = std::min(M(i + 1, j), M(i, j - 1)) + a3;
        if (v < INF) w = std::min(w, v + Stem(i, j));
        const int* left = B + at(i, 0);
        const int* right = A + at(j, 0);
#pragma omp simd reduction(min : w)
        for (int u = i + 5; u <= j - 4; ++u)
            w = std::min(w, left[u - 1] + right[u]);
        w = Clamp(w);
        B[at(i, j)] = w;
        A[at(j, i)] = w;
    }
}

void Folding::Impl::ExteriorPass() {
    F5.assign(n + 1, 0);
    for (int j = 0; j < n; ++j) {
        int f = F5[j];
        for (int k = 0; k + MIN_HAIRPIN + 1 <= j; ++k) {
            int v = V(k, j);
            if (v < INF) f = std::min(f, F5[k] + v + Exterior(k, j));
        }
        F5[j + 1] = f;
    }
    F3.assign(n + 1, 0);
    for (int i = n - 1; i >= 0; --i) {
        int f = F3[i + 1];
        const int* row = A + at(i, 0);
        for (int l = i + MIN_HAIRPIN + 1; l < n; ++l) {
            int v = row[l];
            if (v < INF) f = std::min(f, v + Exterior(i, l) + F3[l + 1]);
        }
        F3[i] = f;
    }
}

// The splits of the outside of M for the cells i0 .. i0 + count - 1 of span d
// at once: xs[b] for cell i0 + b. Neighbouring cells read neighbouring
// columns, so one pass over the rows serves the whole block from the cache
// (cell by cell, every column read would bring in a line of its own).
void Folding::Impl::OutsideSplits(int i0, int count, int d, int* xs) const {
    const int jl = i0 + count - 1 + d; // j of the last cell
    // M(i, j) as the left part of a split M(i, k) = M(i, j) + M(j + 1, k)
    // or of the multiloop closed by (i - 1)·(k + 1): Q(i, k) + M(j + 1, k),
    // for k from j + 5; the part every cell shares runs across the block.
    for (int b = 0; b < count; ++b) {
        const int i = i0 + b, j = i + d;
        const int* mrow = B + at(j + 1 < n ? j + 1 : j, 0);
        for (int k = j + 5; k <= n - 2 && k < jl + 5; ++k)
            xs[b] = std::min(xs[b], Q(i, k) + mrow[k]);
    }
    // The accumulators stay local so that they live in registers, not in
    // memory that the table reads might alias.
    int acc[kBlock];
    std::copy(xs, xs + kBlock, acc);
    // Full blocks take a loop of fixed length, which the compiler unrolls.
    auto runs = [&](auto cells) {
        const std::size_t stride = n;
        for (int k = jl + 5; k <= n - 2; ++k) {
            const int* qline = B + at(k, i0);
            const int* mcol = B + at(i0 + d + 1, k);
            for (int b = 0; b < cells; ++b)
                acc[b] = std::min(acc[b], qline[b] + mcol[b * stride]);
        }
        for (int k = 1; k <= i0 - 5; ++k) {
            const int* mline = B + at(k, i0 - 1);
            const int* qcol = B + at(i0 + d, k);
            for (int b = 0; b < cells; ++b)
                acc[b] = std::min(acc[b], qcol[b * stride] + mline[b]);
        }
    };
    if (count == kBlock)
        runs(std::integral_constant<int, kBlock>{});
    else
        runs(count);
    std::copy(acc, acc + kBlock, xs);
    for (int b = 0; b < count; ++b) {
        const int i = i0 + b, j = i + d;
        for (int k = std::max(1, i0 - 4); k <= i - 5; ++k)
            xs[b] = std::min(xs[b], Q(k, j) + M(k, i - 1));
    }
}

void Folding::Impl::OutsideCell(int i, int j, int xs, const int* nPrev, int* nCur) {
    int x = INF;
    if (i >= 1 && j <= n - 2) {
        // Unpaired bases next to the part: N(i - 1, j) and N(i, j + 1), of
        // the span before.
        int xa = i >= 2 ? nPrev[i - 1] + a3 : INF;
        int xb = j + 1 <= n - 2 ? nPrev[i] + a3 : INF;
        int rule = RULE_SPLIT;
        x = xs;
        if (xa < x) {
            x = xa;
            rule = RULE_LEFT;
        }
        if (xb < x) {
            x = xb;
            rule = RULE_RIGHT;
        }
        x = Clamp(x);
        if (x < INF) MarkRule(i, j, rule);
    }
    nCur[i] = x;
    int y = INF;
    if (V(i, j) < INF) {
        y = F5[i] + Exterior(i, j) + F3[j + 1];
        if (x < INF) y = std::min(y, x + Stem(i, j));
        // Enclosing pairs p·q of an interior loop around i·j, W(p, q) read
        // along A's row q.
        Batch batch;
        for (int q = j + 1; q <= j + MAX_LOOP + 1 && q < n; ++q) {
            int n2 = q - j - 1;
            const int* wrow = A + at(q, 0);
            for (int p = i - 1; p >= 0 && p >= i - 1 - (MAX_LOOP - n2); --p)
                if (wrow[p] < INF) Add<false>(batch, p, q, i, j, wrow[p]);
        }
        y = std::min(y, Best<false>(batch));
    }
    A[at(j, i)] = Clamp(y);
    // Q(i, j): the outside of M(i, j) as a part that another one completes.
    if (i >= 1 && j <= n - 2) {
        int q = x;
        int w = W(i - 1, j + 1);
        if (w < INF) q = std::min(q, w + Closing(i - 1, j + 1));
        B[at(j, i)] = Clamp(q);
    }
}

namespace {

// Runs body(i) for every start i of span d, on the workers.
template <class Body> void ForSpan(int n, int d, int threads, Body body) {
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads) if (threads > 1 && n - d > 64)
#endif
    for (int i = 0; i < n - d; ++i)
        body(i);
    (void)threads;
}

// Runs body(k) for k = 0 .. count - 1 on the workers.
template <class Body> void ForEach(int count, int threads, Body body) {
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (threads > 1 && count > 2)
#endif
    for (int k = 0; k < count; ++k)
        body(k);
    (void)threads;
}

} // namespace

void Folding::Impl::Inside() {
    for (int d = MIN_HAIRPIN + 1; d < n; ++d)
        ForSpan(n, d, threads, [&](int i) { InsideCell(i, i + d); });
    ExteriorPass();
}

void Folding::Impl::Outside() {
    // The transposed copy of M has served; W takes its place.
    for (int j = 0; j < n; ++j)
        std::fill(A + at(j, 0), A + at(j, j), INF);
    std::vector<int> prev(n + 1, INF), cur(n + 1, INF);
    for (int d = n - 1; d >= MIN_HAIRPIN + 1; --d) {
        const int blocks = (n - d + kBlock - 1) / kBlock;
        ForEach(blocks, threads, [&](int blk) {
            const int i0 = blk * kBlock, count = std::min(kBlock, n - d - i0);
            int xs[kBlock];
            std::fill(xs, xs + kBlock, INF);
            OutsideSplits(i0, count, d, xs);
            for (int b = 0; b < count; ++b)
                OutsideCell(i0 + b, i0 + b + d, xs[b], prev.data(), cur.data());
        });
        std::swap(prev, cur);
    }
}

// ---------------------------------------------------------------------------
// Tracebacks: each follows one rule whose value equals the table's, trying
// the rules in a fixed order (hairpin, interior loops from the outer pair
// inwards, multiloop splits from the left), so ties resolve the same way
// every run. A stack of pending parts replaces recursion: structures nest as
// deep as the sequence is long.

void Folding::Impl::Trace(Pending start, std::vector<int>& pairs) const {
    std::vector<Pending> todo{start};
    while (!todo.empty()) {
        Pending p = todo.back();
        todo.pop_back();
        int i = p.i, j = p.j;
        if (p.part == PART_V) {
            pairs[i] = j;
            pairs[j] = i;
            int v = V(i, j);
            if (Hairpin(i, j) == v) continue;
            bool found = false;
            for (int h = i + 1; !found && h <= i + MAX_LOOP + 1 && h < j - MIN_HAIRPIN - 1; ++h) {
                int n1 = h - i - 1;
                int mlo = std::max(h + MIN_HAIRPIN + 1, j - 1 - (MAX_LOOP - n1));
                for (int m = j - 1; m >= mlo; --m) {
                    int inner = V(h, m);
                    if (inner >= INF) continue;
                    int e = Interior(i, j, h, m);
                    if (e < INF && e + inner == v) {
                        todo.push_back({PART_V, h, m});
                        found = true;
                        break;
                    }
                }
            }
            if (found) continue;
            int cl = Closing(i, j);
            for (int u = i + 6; u <= j - 5; ++u) {
                int l = M(i + 1, u - 1), r = M(u, j - 1);
                if (l < INF && r < INF && l + r + cl == v) {
                    todo.push_back({PART_M, i + 1, u - 1});
                    todo.push_back({PART_M, u, j - 1});
                    found = true;
                    break;
                }
            }
            if (!found) std::abort(); // the tables are inconsistent: a bug
        } else {
            int w = M(i, j);
            if (M(i + 1, j) < INF && M(i + 1, j) + a3 == w) {
                todo.push_back({PART_M, i + 1, j});
                continue;
            }
            if (M(i, j - 1) < INF && M(i, j - 1) + a3 == w) {
                todo.push_back({PART_M, i, j - 1});
                continue;
            }
            if (V(i, j) < INF && V(i, j) + Stem(i, j) == w) {
                todo.push_back({PART_V, i, j});
                continue;
            }
            bool found = false;
            for (int u = i + 5; u <= j - 4; ++u) {
                int l = M(i, u - 1), r = M(u, j);
                if (l < INF && r < INF && l + r == w) {
                    todo.push_back({PART_M, i, u - 1});
                    todo.push_back({PART_M, u, j});
                    found = true;
                    break;
                }
            }
            if (!found) std::abort();
        }
    }
}

void Folding::Impl::TraceF5(int j, std::vector<int>& pairs) const {
    // F5[j + 1] is the prefix 0..j.
    while (j >= 0) {
        int f = F5[j + 1];
        if (F5[j] == f) {
            --j;
            continue;
        }
        int k = 0;
        for (; k + MIN_HAIRPIN + 1 <= j; ++k) {
            int v = V(k, j);
            if (v < INF && F5[k] + v + Exterior(k, j) == f) break;
        }
        if (k + MIN_HAIRPIN + 1 > j) std::abort();
        TraceV(k, j, pairs);
        j = k - 1;
    }
}

void Folding::Impl::TraceF3(int i, std::vector<int>& pairs) const {
    while (i < n) {
        int f = F3[i];
        if (F3[i + 1] == f) {
            ++i;
            continue;
        }
        int l = i + MIN_HAIRPIN + 1;
        for (; l < n; ++l) {
            int v = V(i, l);
            if (v < INF && v + Exterior(i, l) + F3[l + 1] == f) break;
        }
        if (l >= n) std::abort();
        TraceV(i, l, pairs);
        i = l + 1;
    }
}

// The rest of a best structure around the pair i·j: enclosing loops outwards
// to the exterior loop. In a multiloop part the value x of N(i, j) is carried
// along (N is not kept): it is what the rule that led there leaves.
void Folding::Impl::TraceOutside(int i, int j, std::vector<int>& pairs) const {
    bool pair = true;
    int x = 0;
    for (;;) {
        if (pair) {
            int y = W(i, j);
            if (F5[i] + Exterior(i, j) + F3[j + 1] == y) {
                TraceF5(i - 1, pairs);
                TraceF3(j + 1, pairs);
                return;
            }
            bool found = false;
            for (int q = j + 1; !found && q <= j + MAX_LOOP + 1 && q < n; ++q) {
                int n2 = q - j - 1;
                for (int p = i - 1; p >= 0 && p >= i - 1 - (MAX_LOOP - n2); --p) {
                    int w = W(p, q);
                    if (w >= INF) continue;
                    int e = InteriorOut(p, q, i, j);
                    if (e < INF && w + e == y) {
                        pairs[p] = q;
                        pairs[q] = p;
                        i = p;
                        j = q;
                        found = true;
                        break;
                    }
                }
            }
            if (found) continue;
            // Neither: the pair is a stem of a multiloop.
            if (i < 1 || j > n - 2) std::abort();
            x = y - Stem(i, j);
            pair = false;
            continue;
        }
        unsigned rule = Rule(i, j);
        if (rule == RULE_LEFT) {
            --i;
            x -= a3;
            continue;
        }
        if (rule == RULE_RIGHT) {
            ++j;
            x -= a3;
            continue;
        }
        // A multiloop part M(a, b) that completes this one, with Q(qi, qj):
        // either a split (go on with N(qi, qj)) or the closing pair around both.
        auto completes = [&](int a, int b, int qi, int qj) {
            int m = M(a, b), q = Q(qi, qj);
            if (m >= INF || q >= INF || q + m != x) return false;
            Trace({PART_M, a, b}, pairs);
            int w = W(qi - 1, qj + 1);
            if (w < INF && w + Closing(qi - 1, qj + 1) == q) {
                i = qi - 1;
                j = qj + 1;
                pairs[i] = j;
                pairs[j] = i;
                pair = true;
            } else {
                i = qi;
                j = qj;
                x = q;
            }
            return true;
        };
        bool found = false;
        // Left part: Q(i, k) + M(j + 1, k); right part: Q(k, j) + M(k, i - 1).
        for (int k = j + 5; !found && k <= n - 2; ++k)
            found = completes(j + 1, k, i, k);
        for (int k = 1; !found && k <= i - 5; ++k)
            found = completes(k, i - 1, k, j);
        if (!found) std::abort();
    }
}

// ---------------------------------------------------------------------------
// Interface

Folding::~Folding() {
    delete impl_;
}

std::string Folding::fold(std::string_view seq, int threads) {
    delete impl_;
    impl_ = nullptr;
    n_ = 0;
    mfe_ = 0;
    seq_.assign(seq);
    if (seq.size() > static_cast<std::size_t>(MAX_LENGTH))
        return "sequence of " + std::to_string(seq.size()) + " bases is longer than " +
               std::to_string(MAX_LENGTH);
    try {
        return FoldTables(seq, threads);
    } catch (const std::bad_alloc&) {
        delete impl_;
        impl_ = nullptr;
        return "not enough memory to fold " + std::to_string(seq.size()) + " bases";
    }
}

std::string Folding::FoldTables(std::string_view seq, int threads) {
    auto impl = std::unique_ptr<Impl>(new Impl);
    if (!impl) return "not enough memory";
    const int n = static_cast<int>(seq.size());
    impl->Setup(seq);
#ifdef _OPENMP
    // With no count given, every processor, fewer while the machine is
    // loaded (the runtime's dynamic adjustment): a worker that has to wait
    // for a processor holds up every span.
    omp_set_dynamic(threads <= 0);
    if (threads <= 0) threads = omp_get_num_procs();
#else
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
#endif
    impl->threads = std::max(1, threads);
    const std::size_t cells = static_cast<std::size_t>(std::max(n, 1)) * std::max(n, 1);
    bool ok = impl->memA.Allocate(cells * sizeof(int)) &&
              impl->memB.Allocate(cells * sizeof(int)) &&
              impl->memIn.Allocate(kCacheSlots * sizeof(std::uint16_t)) &&
              impl->memOut.Allocate(kCacheSlots * sizeof(std::uint16_t));
    impl->A = static_cast<int*>(impl->memA.base);
    impl->B = static_cast<int*>(impl->memB.base);
    impl->ilIn = static_cast<std::uint16_t*>(impl->memIn.base);
    impl->ilOut = static_cast<std::uint16_t*>(impl->memOut.base);
    impl->rules.assign(cells / 4 + 1, 0);
    if (!ok)
        return "not enough memory to fold " + std::to_string(n) + " bases (" +
               std::to_string(cells * 8 / 1000000 + 40) + " MB)";
    std::fill(impl->A, impl->A + cells, INF);
    std::fill(impl->B, impl->B + cells, INF);
    impl->Inside();
    impl->Outside();
    n_ = n;
    mfe_ = impl->F5[n];
    impl_ = impl.release();
    return "";
}

int Folding::inside(int i, int j) const {
    if (!impl_ || i < 0 || j >= n_ || i >= j) return NO_STRUCTURE;
    return impl_->V(i, j);
}

int Folding::outside(int i, int j) const {
    if (!impl_ || i < 0 || j >= n_ || i >= j) return NO_STRUCTURE;
    return impl_->W(i, j);
}

int Folding::pair_energy(int i, int j) const {
    int v = inside(i, j), w = outside(i, j);
    return v >= INF || w >= INF ? NO_STRUCTURE : v + w;
}

Structure Folding::optimal() const {
    Structure s;
    s.pairs.assign(n_, -1);
    s.energy = mfe_;
    if (impl_) impl_->TraceF5(n_ - 1, s.pairs);
    return s;
}

Structure Folding::best_with_pair(int i, int j) const {
    Structure s;
    int e = pair_energy(i, j);
    if (e >= INF) return s;
    s.pairs.assign(n_, -1);
    s.energy = e;
    impl_->TraceV(i, j, s.pairs);
    impl_->TraceOutside(i, j, s.pairs);
    return s;
}

std::vector<Structure> Folding::suboptimal(int increment, std::size_t limit) const {
    std::vector<Structure> list;
    if (limit == 0) return list;
    list.push_back(optimal());
    if (!impl_) return list;
    // Pairs within the increment, as (energy above the minimum, i, j) in one
    // sortable word.
    std::vector<std::uint64_t> keys;
    const long long top = static_cast<long long>(mfe_) + std::max(increment, 0);
    for (int i = 0; i < n_; ++i)
        for (int j = i + MIN_HAIRPIN + 1; j < n_; ++j) {
            int e = pair_energy(i, j);
            if (e < INF && e <= top)
                keys.push_back(static_cast<std::uint64_t>(e - mfe_) << 32 |
                               static_cast<std::uint64_t>(i) << 16 | static_cast<std::uint64_t>(j));
        }
    std::sort(keys.begin(), keys.end());
    std::vector<bool> listed(static_cast<std::size_t>(n_) * n_);
    auto mark = [&](const Structure& s) {
        for (int k = 0; k < n_; ++k)
            if (s.pairs[k] > k) listed[static_cast<std::size_t>(k) * n_ + s.pairs[k]] = true;
    };
    mark(list.front());
    for (std::uint64_t key : keys) {
        if (list.size() >= limit) break;
        int i = static_cast<int>(key >> 16 & 0xffff), j = static_cast<int>(key & 0xffff);
        if (listed[static_cast<std::size_t>(i) * n_ + j]) continue;
        list.push_back(best_with_pair(i, j));
        mark(list.back());
    }
    return list;
}

int round_to_tenths(int hundredths) {
    return hundredths >= 0 ? (hundredths + 5) / 10 : -((-hundredths + 5) / 10);
}

int Folding::save_vmin(int width) const {
    return width == 2 ? round_to_tenths(mfe_) : mfe_;
}

std::string Folding::save_matrix(int width, std::vector<const void*>& rows) {
    rows.clear();
    const int n = n_;
    if (n == 0) return "";
    if (!impl_) return "the tables are gone";
    const long long none = width == 2 ? 16000 : 1000000;
    const long long low = width == 2 ? -32768 : -2147483647LL - 1;
    // The entries of pair i·j, or false when they do not fit.
    auto entries = [&](int i, int j, long long& in, long long& out) {
        int v = impl_->V(i, j), w = impl_->W(i, j);
        if (v >= INF || w >= INF) {
            in = out = none;
            return true;
        }
        if (width == 2) {
            in = round_to_tenths(v);
            out = round_to_tenths(v + w) - in;
        } else {
            in = v;
            out = w;
        }
        return in >= low && in < none && out >= low && out < none;
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            long long in, out;
            if (!entries(i, j, in, out)) {
                char msg[200];
                std::snprintf(msg, sizeof msg,
                              "the energies of pair %d-%d (%.2f and %.2f kcal/mol) do not fit "
                              "%d-byte save-file entries; use -w 32",
                              i + 1, j + 1, impl_->V(i, j) / 100.0, impl_->W(i, j) / 100.0, width);
                return msg;
            }
        }
    // Each pair's two entries replace its two values in place; then every
    // row is turned to start at the diagonal.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            long long in, out;
            entries(i, j, in, out);
            impl_->A[impl_->at(i, j)] = static_cast<std::int32_t>(in);
            impl_->A[impl_->at(j, i)] = static_cast<std::int32_t>(out);
        }
    rows.assign(n, nullptr);
    for (int a = 0; a < n; ++a) {
        int* row = impl_->A + impl_->at(a, 0);
        row[a] = static_cast<std::int32_t>(none);
        std::rotate(row, row + a, row + n);
        if (width == 2) {
            auto* bytes = reinterpret_cast<unsigned char*>(row);
            for (int k = 0; k < n; ++k) {
                const std::int16_t v = static_cast<std::int16_t>(row[k]);
                std::memcpy(bytes + 2 * k, &v, 2);
            }
        }
        rows[a] = row;
    }
    // Only the matrix is left: the tables may not be read again.
    impl_->memB.Release();
    impl_->B = nullptr;
    return "";
}

int structure_energy(std::string_view seq, const std::vector<int>& pairs) {
    const int n = static_cast<int>(seq.size());
    if (static_cast<int>(pairs.size()) != n) return NO_STRUCTURE;
    // A nested structure: partners agree, and no pair crosses another.
    std::vector<int> open;
    for (int k = 0; k < n; ++k) {
        int p = pairs[k];
        if (p < -1 || p >= n || p == k || (p >= 0 && pairs[p] != k)) return NO_STRUCTURE;
        if (p > k) open.push_back(k);
        if (p >= 0 && p < k) {
            if (open.empty() || open.back() != p) return NO_STRUCTURE;
            open.pop_back();
        }
    }
    Rules r;
    r.Setup(seq);
    long long total = 0;
    auto loop = [&](int i, int j) -> long long {
        // Stems of the loop closed by i·j (i = -1, j = n: the exterior loop).
        int branches = 0, unpaired = 0, h = -1, m = -1;
        long long stems = 0;
        for (int k = i + 1; k < j; ++k) {
            if (pairs[k] > k) {
                ++branches;
                h = k;
                m = pairs[k];
                if (!r.type(h, m)) return NO_STRUCTURE;
                stems += i < 0 ? r.Exterior(h, m) : r.Stem(h, m);
                k = m;
            } else {
                ++unpaired;
            }
        }
        if (i < 0) return stems;
        if (!r.type(i, j)) return NO_STRUCTURE;
        if (branches == 0) return r.Hairpin(i, j);
        if (branches == 1) {
            int e = InteriorEnergy100(i, j, h, m, r.seq.c_str());
            return e >= ENERGY_FORBIDDEN ? INF : e;
        }
        return stems + r.Closing(i, j) + static_cast<long long>(r.a3) * unpaired;
    };
    total += loop(-1, n);
    for (int k = 0; k < n && total < INF; ++k)
        if (pairs[k] > k) total += loop(k, pairs[k]);
    return total >= INF ? NO_STRUCTURE : static_cast<int>(total);
}

} // namespace rnafold
