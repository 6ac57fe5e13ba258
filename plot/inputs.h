// Readers of the three inputs of the plot programs: the helix file of
// helixlevels, the p-num file of pnum16/pnum32, and a ct file. Each reads
// from a stream, checks every number before using it, and returns what is
// wrong with the input instead of ending the program.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace plot {

// Lines of an input that were skipped, with the reason; only the first few
// are kept, the rest counted.
struct Warnings {
    std::vector<std::string> shown;
    long more = 0;
    void add(long line, const std::string& why);
};

struct Helix {
    int level, length;
    long i, j;   // outermost pair: pairs (i + k, j - k) for k < length
    long energy; // tenths of a kcal/mol
};

struct HelixFile {
    std::vector<Helix> helices;
    long pairs = 0;
    long lo = 0, hi = 0; // lowest and highest base touched
    int max_level = 0;
    Warnings warnings;
};

// The largest number of base pairs a dot plot is drawn from.
inline constexpr long Max_pairs = 20000000;

// Reads a helix file. Returns "" or the reason the input cannot be drawn.
std::string read_helix_file(std::istream& in, HelixFile& out);

struct PnumFile {
    std::vector<std::pair<long, long>> bases; // (base number, p-num)
    long lo = 0, hi = 0, max_pnum = 0;
    double mean = 0;
    Warnings warnings;
};

inline constexpr long Max_pnum_bases = 1000000;

std::string read_pnum_file(std::istream& in, PnumFile& out);

struct CtStructure {
    int n = 0;
    std::string title;
    bool has_energy = false;
    double energy = 0;
    std::string letters;        // letters[i - 1] of base i
    std::vector<int> partner;   // partner[i - 1], 0 when unpaired
    std::vector<long> number;   // historical number of base i
    long structures_before = 0; // structures skipped to reach this one
};

inline constexpr int Max_ct_bases = 20000;

// Reads the which-th structure (1 for the first) of a ct file.
std::string read_ct_file(std::istream& in, long which, CtStructure& out);

} // namespace plot
