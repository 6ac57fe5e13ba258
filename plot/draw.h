// The three pictures: the energy dot plot of a helix file, the bar plot of a
// p-num file and the drawing of one structure of a ct file.
#pragma once

#include "inputs.h"
#include "layout.h"
#include "picture.h"

#include <gd.h>

#include <memory>
#include <string>
#include <vector>

namespace plot {

struct ImageDeleter {
    void operator()(gdImagePtr im) const { gdImageDestroy(im); }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

// Levels above this share the last colour and one legend row.
inline constexpr int Max_level_rows = 10;

// The plot area's place in the picture: bases lo..hi on `cells` cells of
// the area's side (or width), cell c covering pixels [c * side / cells,
// (c + 1) * side / cells).
struct Axis {
    long lo = 1, hi = 1;
    int cells = 1, side = 1;
    long n() const { return hi - lo + 1; }
    // The cell of base v; v must lie within lo..hi.
    int cell(long v) const { return static_cast<int>((v - lo) * cells / n()); }
    int start(int c) const { return static_cast<int>(static_cast<long>(c) * side / cells); }
    int end(int c) const { return start(c + 1) - 1; }
};

// lo..hi on a plot area of at most max_side pixels (at least 600 where the
// range allows): whole pixels per base, or one cell per pixel when the
// range is longer than max_side.
Axis make_axis(long lo, long hi, int max_side);

// For each cell (x for the 5' base i, y for the 3' base j) the best (lowest)
// level of the pairs falling on it, 0 where none does; cell (x, y) is at
// [y * cells + x].
std::vector<int> level_grid(const HelixFile& h, const Axis& ax);

struct DotPlot {
    Image im;
    Axis axis;
    int left = 0, top = 0;               // the plot area's top left pixel
    std::vector<Rgb> colours;            // colours[k - 1] of level k (up to Max_level_rows)
    std::vector<int> legend_x, legend_y; // a pixel inside each legend box
    std::vector<std::string> legend;     // the legend's heading and rows
    // The pixel at the middle of the dot of pair i.j.
    int dot_x(long i) const;
    int dot_y(long j) const;
};

DotPlot draw_dotplot(const HelixFile& h, const std::string& title, long first);

struct PnumPlot {
    Image im;
    Axis axis;
    int left = 0, top = 0, height = 0; // plot area
    long ytop = 0;                     // p-num at the top of the area
    std::vector<long> column;          // largest p-num per cell, -1 where no base falls
};

PnumPlot draw_pnumplot(const PnumFile& p, const std::string& title, long first);

struct CtPlot {
    Image im;
    Layout layout;
    double scale = 0, ox = 0, oy = 0; // pixel = (ox + x * scale, oy - y * scale)
    bool letters = false;
};

CtPlot draw_ctplot(const CtStructure& s, const std::string& title);

} // namespace plot
