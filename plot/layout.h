// The radial layout of a secondary structure: every loop a regular polygon
// of unit sides, every stem a straight ladder of unit rungs, the exterior
// loop a straight line on which the domains stand side by side.
#pragma once

#include <vector>

namespace plot {

struct Point {
    double x = 0, y = 0;
};

struct Layout {
    std::vector<Point> pos;     // pos[i - 1]: base i
    std::vector<Point> outward; // unit vector pointing away from the base's loop or partner
    std::vector<bool> drawn;    // drawn[i - 1]: base i's pair is part of the layout
};

// Pairs that cross no pair of a lower 5' base: partner[i - 1] of base i (0
// when unpaired, a symmetric table) reduced to its nested part.
std::vector<int> nested_pairs(const std::vector<int>& partner);

// The layout of bases 1..n. Works without recursion, so any depth of nesting
// is drawn; the partner table must be symmetric.
Layout radial_layout(const std::vector<int>& partner);

} // namespace plot
