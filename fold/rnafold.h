// librnafold: minimum-free-energy folding of one RNA sequence with the loop
// energies of the energy component (energy.h), and the best energy of every
// base pair.
//
// The structures are pseudoknot free; hairpins have at least 3 unpaired
// bases, interior loops and bulges at most 30 in all; every stem of a
// multiloop or of the exterior loop gets both its dangles, as
// DangleEnergyWithPairs sums them. The energy of a structure is the sum of its
// loops by the evaluator's rules (foldeval). Energies are integers in
// hundredths of a kcal/mol; positions are 0-based.
//
// The parameter tables must be loaded (LoadEnergyFromStandardFile) before a
// sequence is folded, and must not change while a Folding is in use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rnafold {

// Energy of anything that cannot form: a pair no structure can hold, a
// structure that does not exist. Far above every real energy, and the sum
// of a few of them still fits in 32 bits.
constexpr int NO_STRUCTURE = 100000000;

// Longest sequence folded: the save-file tools read at most 2^31 - 1 matrix
// bytes, which with 2-byte entries is a matrix of 32767 rows.
constexpr int MAX_LENGTH = 32767;

// A structure as the partner of every base (-1 when unpaired), and its energy.
struct Structure {
    std::vector<int> pairs;
    int energy = 0;
};

// The tables of one folded sequence: the inside energy V(i, j) of every pair
// (the best energy of the part i..j when i and j pair, their loop included)
// and its outside energy (the best energy of the rest of a structure that
// holds the pair), so that E(i, j) = inside + outside is the minimum energy of
// any structure containing i·j. Memory: 8·N² bytes, N²/4 more and 18 MB.
class Folding {
  public:
    Folding() = default;
    Folding(const Folding&) = delete;
    Folding& operator=(const Folding&) = delete;
    ~Folding();

    // Folds seq (letters; T and U are the same base, a letter other than A, C,
    // G, T, U pairs with nothing) on `threads` workers (0: all processors).
    // Returns "" or an error message (sequence too long, not enough memory).
    std::string fold(std::string_view seq, int threads = 0);

    int length() const { return n_; }
    const std::string& sequence() const { return seq_; }
    // The minimum free energy (0 when no pair can form).
    int mfe() const { return mfe_; }
    // Inside, outside and pair energies of i < j; NO_STRUCTURE when no
    // structure holds the pair.
    int inside(int i, int j) const;
    int outside(int i, int j) const;
    int pair_energy(int i, int j) const;

    // An optimal structure (its energy is mfe()).
    Structure optimal() const;
    // A structure of energy pair_energy(i, j) that contains the pair i·j; an
    // empty partner list when there is none.
    Structure best_with_pair(int i, int j) const;
    // The optimal structure, then, for each pair whose energy lies within
    // `increment` of the minimum, in order of energy (ties by i, then j), the
    // best structure containing it unless the pair lies in a structure listed
    // before. At most `limit` structures.
    std::vector<Structure> suboptimal(int increment, std::size_t limit) const;

    // The save-file matrix, built in place of the tables (after which only
    // length(), sequence() and mfe() stay valid). Row a (0-based) holds N
    // entries of `width` bytes (2 or 4) for b = a .. a + N - 1: the inside
    // energy of a·b for b < N, the outside energy of (b - N)·a beyond, the
    // "no structure" value (16000 or 1000000) on the diagonal and for every
    // pair without a structure. 2-byte entries are in tenths: the inside
    // entry rounded to the nearest (halves away from zero), the outside entry
    // the rounded pair energy minus it. Returns "" and the row addresses, or
    // an error message (an entry does not fit) with the tables unchanged.
    std::string save_matrix(int width, std::vector<const void*>& rows);
    // vmin for the save file of that width: the minimum in its units.
    int save_vmin(int width) const;

  private:
    struct Impl;
    std::string FoldTables(std::string_view seq, int threads);
    int n_ = 0;
    int mfe_ = 0;
    std::string seq_;
    Impl* impl_ = nullptr;
};

// Energy of a pseudoknot-free structure (partner list as above) by the same
// loop rules; NO_STRUCTURE when a loop cannot form or the list is not a
// nested structure.
int structure_energy(std::string_view seq, const std::vector<int>& pairs);

// Hundredths to tenths, rounded to the nearest, halves away from zero.
int round_to_tenths(int hundredths);

} // namespace rnafold
