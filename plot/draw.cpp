/*
 * Turns helix, p-num and ct data into gd images held in memory, each returned in a struct with the
 * geometry used to draw it. The dot plot and the p-num plot share one kind of base axis, which
 * maps bases to cells and cells to pixels. Each drawing function first picks fonts, then derives
 * margins and picture size from the text widths, and only then creates the image, obtains its
 * colours and paints from back to front. That order matters: sizes depend on fonts, and colours
 * belong to an existing image.
 */
#include "draw.h"

#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plot {

// Chooses whole pixels per base, aiming at a side of 600 to 1000 pixels within max_side. For 300
// bases, 1000 / 300 gives 3 pixels each and a side of 900.
Axis make_axis(long lo, long hi, int max_side) {
    Axis ax;
    ax.lo = lo;
    // A reversed range collapses to lo alone, which keeps the base count used as a divisor below
    // from reaching zero.
    ax.hi = std::max(hi, lo);
    const long n = ax.n();
    if (n > max_side) {
        // With more bases than pixels, each cell is one pixel and neighbouring bases share cells.
        // Code that draws per cell must therefore not assume one base per cell.
        ax.cells = ax.side = max_side;
        return ax;
    }
    long c = std::max(1L, 1000 / n);
    // Rounds up to reach 600, which can overshoot max_side, so the next line must follow. For 501
    // bases c becomes 2 and the side 1002: a limit of 1000 brings c back to 1, a limit of 1200
    // keeps 2.
    if (n * c < 600) c = (600 + n - 1) / n;
    if (n * c > max_side) c = std::max(1L, max_side / n);
    ax.cells = static_cast<int>(n);
    ax.side = static_cast<int>(n * c);
    return ax;
}

// Builds a square grid with the column from i and the row from j, row 0 holding the lowest j. Zero
// marks an empty cell, so levels have to start at 1.
std::vector<int> level_grid(const HelixFile& h, const Axis& ax) {
    const std::size_t cells = static_cast<std::size_t>(ax.cells);
    std::vector<int> grid(cells * cells, 0);
    for (const Helix& x : h.helices)
        for (int m = 0; m < x.length; ++m) {
            // A helix runs inwards from its outermost pair: i = 5, j = 20 and length 3 give the
            // pairs 5.20, 6.19 and 7.18. Pairs off the axis are skipped before they can index the
            // grid.
            const long i = x.i + m, j = x.j - m;
            if (i < ax.lo || i > ax.hi || j < ax.lo || j > ax.hi) continue;
            int& g = grid[static_cast<std::size_t>(ax.cell(j)) * cells +
                          static_cast<std::size_t>(ax.cell(i))];
            // When several pairs fall into one cell the lowest level wins, whatever the order of
            // the helices.
            if (g == 0 || x.level < g) g = x.level;
        }
    return grid;
}

namespace {

// A gap of one pixel between neighbouring dots or bars once they are four
// pixels wide, so that single pairs stay apart.
int gap_of(const Axis& ax) {
    // The first test rules out shared cells. Dots, bars and tick positions all subtract this same
    // gap, so they stay aligned only while they use this function.
    return ax.cells == ax.n() && ax.side / ax.cells >= 4 ? 1 : 0;
}

// Compares character counts, so a minus sign counts too: for -10 and 5 the lower end is the wider.
// That equals pixel width because gd's built-in fonts have a fixed pitch.
std::string widest_number(long lo, long hi) {
    const std::string a = std::to_string(lo), b = std::to_string(hi);
    return a.size() > b.size() ? a : b;
}

// First multiple of step at or above lo.
long first_multiple(long lo, long step) {
    // Division truncates towards zero, so only a positive lo can land too low. With step 5, lo = 7
    // gives 5 and is raised to 10, while lo = -7 gives -5 at once.
    long v = (lo / step) * step;
    if (v < lo) v += step;
    return v;
}

// Walks along the line in strides of on + off pixels and draws each dash as its own line, so the
// image's current thickness applies. With 6 on and 4 off, a length of 25 gives dashes 0-6, 10-16
// and 20-25, the last one cut at the end point.
void dashes(gdImagePtr im, int x0, int y0, int x1, int y1, int on, int off, int c) {
    const double len = std::hypot(x1 - x0, y1 - y0);
    // Also keeps coinciding end points from dividing by zero below.
    if (len < 1) return;
    const double dx = (x1 - x0) / len, dy = (y1 - y0) / len;
    for (double t = 0; t < len; t += on + off) {
        const double e = std::min(len, t + on);
        gdImageLine(im, static_cast<int>(std::lround(x0 + dx * t)),
                    static_cast<int>(std::lround(y0 + dy * t)),
                    static_cast<int>(std::lround(x0 + dx * e)),
                    static_cast<int>(std::lround(y0 + dy * e)), c);
    }
}

// Title lines in the largest font that fits `width`, wrapped when none does.
struct Title {
    gdFontPtr font;
    std::vector<std::string> lines;
    // The 4 pixels of line spacing must match the advance in draw_title, because callers place the
    // subtitle and the plot below this height.
    int height() const { return static_cast<int>(lines.size()) * (font->h + 4); }
};

// The font from fit_font may still be too wide, so the width is measured again before a single
// line is accepted. Otherwise the text is wrapped at a character count, at least 1 even for a very
// narrow width.
Title fit_title(const std::string& text, int width) {
    Title t;
    t.font = fit_font(text, width, 24);
    if (text_width(t.font, text) <= width) {
        t.lines = {text};
    } else {
        t.font = fonts_by_size()[2];
        t.lines = wrap_text(text, static_cast<std::size_t>(std::max(1, width / t.font->w)));
    }
    return t;
}

void draw_title(gdImagePtr im, const Title& t, int cx, int y, int c) {
    for (const std::string& line : t.lines) {
        text_centred(im, t.font, cx, y, line, c);
        y += t.font->h + 4;
    }
}

// Width of a legend: rows after a box as high as a line, notes alone.
int legend_width(gdFontPtr f, const std::vector<std::string>& rows,
                 const std::vector<std::string>& notes) {
    // The f->h + 6 added to rows is the same offset at which the drawing code starts the text
    // beside a box; change both together.
    int w = 0;
    for (const auto& r : rows)
        w = std::max(w, f->h + 6 + text_width(f, r));
    for (const auto& r : notes)
        w = std::max(w, text_width(f, r));
    return w;
}

// The largest font, at most 20 pixels high, that keeps the legend within max_w.
gdFontPtr legend_font(const std::vector<std::string>& rows, const std::vector<std::string>& notes,
                      int max_w) {
    for (gdFontPtr f : fonts_by_size())
        if (f->h <= 20 && legend_width(f, rows, notes) <= max_w) return f;
    // When no font meets both limits the last one is used, and the legend may then exceed max_w.
    // Callers size the picture from the measured legend width, not from max_w.
    return fonts_by_size().back();
}

// Ticks of a base axis: a round step giving at most ten, labelled in the
// largest font (at most 20 pixels high) that keeps the labels apart.
struct Ticks {
    long step;
    gdFontPtr font;
};

Ticks base_ticks(const Axis& ax) {
    const long step = tick_step(ax.lo, ax.hi, 10);
    // Pixels between two ticks. Labels may take four fifths of that, leaving the rest blank: a
    // step of 100 bases at one pixel each allows 80 pixels.
    const int step_px = static_cast<int>(step * ax.side / ax.n());
    return {step, fit_font(widest_number(ax.lo, ax.hi), step_px * 4 / 5, 20)};
}

// Two legend notes on how many bases a pixel covers (`per` formats that
// number) and what it shows, for an axis longer than its pixels.
void bin_notes(const Axis& ax, const char* per, const char* shows,
               std::vector<std::string>& notes) {
    // Adds nothing while each base has its own cell. For 2500 bases on 1000 cells the number
    // passed to `per` is 2.5, so `per` must hold exactly one conversion for a double.
    if (ax.cells >= ax.n()) return;
    char buf[80];
    std::snprintf(buf, sizeof buf, per, static_cast<double>(ax.n()) / ax.cells);
    notes.push_back(buf);
    notes.push_back(shows);
}

// Energies are held as whole tenths of a kcal/mol: -123 becomes -12.3.
std::string tenths(long v) {
    return fixed(static_cast<double>(v) / 10, 1);
}

} // namespace

// Centre of the dot as painted, without the gap at its right edge. A cell over pixels 4 to 7 with
// a gap of 1 is painted 4 to 6, so its centre is left + 5.
int DotPlot::dot_x(long i) const {
    const int c = axis.cell(i);
    return left + (axis.start(c) + axis.end(c) - gap_of(axis)) / 2;
}

// Pixel rows grow downwards while j grows upwards, so the cell's start becomes the bottom row and
// the gap is taken from the top. The bounds must match the dot rectangles in draw_dotplot, or
// ticks and grid lines leave the dot centres.
int DotPlot::dot_y(long j) const {
    const int c = axis.cell(j);
    const int bottom = top + axis.side - 1 - axis.start(c);
    const int upper = top + axis.side - 1 - axis.end(c) + gap_of(axis);
    return (bottom + upper + 1) / 2;
}

// Draws the helices' pairs as dots above the diagonal i = j, with a legend of levels. The axis
// starts at the smaller of first and h.lo, so a caller can extend it downwards but cannot cut off
// helices.
DotPlot draw_dotplot(const HelixFile& h, const std::string& title, long first) {
    DotPlot d;
    d.axis = make_axis(std::min(first, h.lo), h.hi, 1000);
    const Axis& ax = d.axis;
    const int rows = std::min(h.max_level, Max_level_rows);
    d.colours = level_colours(rows);

    // Per legend row: helices, lowest and highest energy.
    std::vector<long> count(static_cast<std::size_t>(rows), 0), emin(count), emax(count);
    for (const Helix& x : h.helices) {
        // Levels beyond the last row are gathered into it, both here and where the dots get their
        // colours.
        const std::size_t r = static_cast<std::size_t>(std::min(x.level, rows) - 1);
        // A zero count means the row has no energy yet; without that test the initial 0 would pass
        // for a real minimum or maximum.
        if (count[r] == 0 || x.energy < emin[r]) emin[r] = x.energy;
        if (count[r] == 0 || x.energy > emax[r]) emax[r] = x.energy;
        ++count[r];
    }
    std::vector<std::string> legend;
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-7s%-17s%s", "level", "energy", "helices");
    legend.push_back(buf);
    bool below_set = false;
    long below = 0; // upper end of the previous level with helices
    for (int r = 0; r < rows; ++r) {
        const std::size_t k = static_cast<std::size_t>(r);
        // With 10 rows and 14 levels the last row is named 10-14.
        const std::string name = r == rows - 1 && h.max_level > rows
                                     ? std::to_string(rows) + "-" + std::to_string(h.max_level)
                                     : std::to_string(r + 1);
        // Each range starts at the highest energy of the nearest earlier row that has helices. If
        // row 1 is at -120, row 2 reaches -105, row 3 is empty and row 4 reaches -90, rows 2 to 4
        // read (-12.0, -10.5], none and (-10.5, -9.0].
        std::string range;
        if (count[k] == 0)
            range = "none";
        else if (r == 0)
            range = "= " + tenths(emin[k]);
        else if (!below_set)
            range = "<= " + tenths(emax[k]);
        else
            range = "(" + tenths(below) + ", " + tenths(emax[k]) + "]";
        if (count[k] > 0) {
            below = emax[k];
            below_set = true;
        }
        std::snprintf(buf, sizeof buf, "%-7s%-17s%ld", name.c_str(), range.c_str(), count[k]);
        legend.push_back(buf);
    }
    std::vector<std::string> notes = {"Energies in kcal/mol: those of",
                                      "the helices' outermost pairs.", "A dot is a base pair i.j,",
                                      "coloured by its helix's level."};
    bin_notes(ax, "A pixel: %.1f bases a side,", "coloured by its best level.", notes);
    const auto [step, lab] = base_ticks(ax);
    const std::string widest = widest_number(ax.lo, ax.hi);
    gdFontPtr lf = legend_font(legend, notes, 400);
    const int row_h = lf->h + 6;

    const std::string sub = std::to_string(h.helices.size()) + " helices, " +
                            std::to_string(h.pairs) + " base pairs, bases " + std::to_string(h.lo) +
                            " to " + std::to_string(h.hi);
    // Left margin, from the outside in: the upright axis title, the widest tick label, and 10
    // pixels for the tick marks.
    d.left = 16 + lab->h + 12 + text_width(lab, widest) + 10;
    const int x0 = d.left + ax.side + 30;
    const int legend_w = legend_width(lf, legend, notes);
    // The width must be settled before the title is fitted, since the title's line count sets
    // d.top, and d.top in turn sets the height.
    const int W = std::max(600, x0 + legend_w + 16);
    const Title t = fit_title(title, W - 40);
    d.top = 14 + t.height() + lf->h + 24;
    // The extra row is the blank one between the levels and the notes.
    const int legend_h = row_h * static_cast<int>(legend.size() + notes.size() + 1);
    const int H =
        std::max({600, d.top + ax.side + 14 + lab->h + 10 + lab->h + 16, d.top + legend_h + 16});

    d.im.reset(gdImageCreate(W, H));
    gdImagePtr im = d.im.get();
    const int white = colour(im, White), black = colour(im, Black);
    const int grey = colour(im, Grey), light = colour(im, LightGrey);
    std::vector<int> cols;
    // Keeps cols in step with d.colours, so that one row index serves both.
    for (Rgb c : d.colours)
        cols.push_back(colour(im, c));
    gdImageFilledRectangle(im, 0, 0, W - 1, H - 1, white);

    draw_title(im, t, W / 2, 14, black);
    text_centred(im, lf, W / 2, 14 + t.height() + 4, sub, black);

    const int L = d.left, T = d.top, S = ax.side;
    // Grid at the ticks, the diagonal i = j, then the dots over them.
    for (long v = first_multiple(ax.lo, step); v <= ax.hi; v += step) {
        gdImageLine(im, d.dot_x(v), T, d.dot_x(v), T + S - 1, light);
        gdImageLine(im, L, d.dot_y(v), L + S - 1, d.dot_y(v), light);
    }
    gdImageDashedLine(im, L, T + S - 1, L + S - 1, T, grey);
    const std::vector<int> grid = level_grid(h, ax);
    const int gap = gap_of(ax);
    for (int y = 0; y < ax.cells; ++y)
        for (int x = 0; x < ax.cells; ++x) {
            // The grid's row 0 is drawn at the bottom, so the rectangle below measures y upwards
            // from the last pixel row of the plot area.
            const int lv = grid[static_cast<std::size_t>(y) * static_cast<std::size_t>(ax.cells) +
                                static_cast<std::size_t>(x)];
            if (lv == 0) continue;
            gdImageFilledRectangle(im, L + ax.start(x), T + S - 1 - ax.end(y) + gap,
                                   L + ax.end(x) - gap, T + S - 1 - ax.start(y),
                                   cols[static_cast<std::size_t>(std::min(lv, rows) - 1)]);
        }
    // The frame lies one pixel outside the plot area and so covers no dot.
    gdImageRectangle(im, L - 1, T - 1, L + S, T + S, black);
    for (long v = first_multiple(ax.lo, step); v <= ax.hi; v += step) {
        const std::string s = std::to_string(v);
        const int x = d.dot_x(v), y = d.dot_y(v);
        gdImageLine(im, x, T + S + 1, x, T + S + 6, black);
        text_centred(im, lab, x, T + S + 9, s, black);
        gdImageLine(im, L - 7, y, L - 2, y, black);
        text_right(im, lab, L - 10, y - lab->h / 2, s, black);
    }
    text_centred(im, lab, L + S / 2, T + S + 9 + lab->h + 8, "i (5' base)", black);
    text_up(im, lab, 14, T + S / 2, "j (3' base)", black);

    // Legend: a box of each level's colour, its energies and helix count.
    int y = T;
    text_at(im, lf, x0 + lf->h + 6, y, legend[0], black);
    for (int r = 0; r < rows; ++r) {
        y += row_h;
        const int b = lf->h - 2;
        gdImageFilledRectangle(im, x0, y + 1, x0 + b, y + 1 + b, cols[static_cast<std::size_t>(r)]);
        gdImageRectangle(im, x0, y + 1, x0 + b, y + 1 + b, black);
        // Centre of the colour box; entry r of legend_x and legend_y belongs to colour r, whereas
        // its text is legend[r + 1] because of the heading.
        d.legend_x.push_back(x0 + b / 2);
        d.legend_y.push_back(y + 1 + b / 2);
        text_at(im, lf, x0 + lf->h + 6, y, legend[static_cast<std::size_t>(r) + 1], black);
    }
    y += row_h;
    for (const auto& s : notes) {
        y += row_h;
        text_at(im, lf, x0, y, s, black);
    }
    d.legend = legend;
    return d;
}

// Draws one bar per cell on a base axis of at most 1200 pixels, with the mean as a dashed line.
// Plot height is fixed at 440 pixels, so only the vertical scale adapts to the data.
PnumPlot draw_pnumplot(const PnumFile& p, const std::string& title, long first) {
    PnumPlot d;
    d.axis = make_axis(std::min(first, p.lo), p.hi, 1200);
    const Axis& ax = d.axis;
    d.height = 440;
    // -1 marks a cell without a base, distinct from a base whose p-num is 0. Where bases share a
    // cell the largest value stays, so peaks survive on long axes.
    d.column.assign(static_cast<std::size_t>(ax.cells), -1);
    for (const auto& [base, v] : p.bases) {
        long& c = d.column[static_cast<std::size_t>(ax.cell(base))];
        c = std::max(c, v);
    }
    // The top of the scale leaves at least a tenth of the tallest bar free.
    long ystep = 1;
    d.ytop = 1;
    if (p.max_pnum > 0) {
        // The margin is at least 1, so small values get headroom too. A maximum of 95 wants 95 + 9
        // = 104, and with a step of 20 the top becomes 120. If the maximum is 0, ytop stays 1 and
        // remains a valid divisor.
        const long want = p.max_pnum + std::max(1L, p.max_pnum / 10);
        ystep = tick_step(0, want, 8);
        d.ytop = (want + ystep - 1) / ystep * ystep;
    }

    char buf[160];
    std::vector<std::string> legend = {"p-num of a base"};
    legend.push_back("mean, " + fixed(p.mean, 2));
    std::vector<std::string> notes = {"p-num: the number of partners", "of a base within the",
                                      "energy increment."};
    bin_notes(ax, "A pixel: %.1f bases;", "a bar shows their largest.", notes);
    const auto [step, lab] = base_ticks(ax);
    gdFontPtr lf = legend_font(legend, notes, 400);
    const int row_h = lf->h + 6;

    std::snprintf(buf, sizeof buf, "%zu bases, %ld to %ld; largest p-num %ld, mean %.2f",
                  p.bases.size(), p.lo, p.hi, p.max_pnum, p.mean);
    const std::string sub = buf;
    const std::string ywidest = std::to_string(d.ytop);
    d.left = 16 + lab->h + 12 + text_width(lab, ywidest) + 10;
    const int x0 = d.left + ax.side + 30;
    const int W = std::max(600, x0 + legend_width(lf, legend, notes) + 16);
    const Title t = fit_title(title, W - 40);
    d.top = 14 + t.height() + lf->h + 24;
    const int H = std::max(600, d.top + d.height + 14 + lab->h + 10 + lab->h + 16);

    d.im.reset(gdImageCreate(W, H));
    gdImagePtr im = d.im.get();
    const int white = colour(im, White), black = colour(im, Black);
    const int light = colour(im, LightGrey), bar = colour(im, viridis(0.3));
    const int mean_c = colour(im, Vermillion);
    gdImageFilledRectangle(im, 0, 0, W - 1, H - 1, white);
    draw_title(im, t, W / 2, 14, black);
    text_centred(im, lf, W / 2, 14 + t.height() + 4, sub, black);

    const int L = d.left, T = d.top, PH = d.height, S = ax.side;
    // Value 0 maps to T + PH, the frame's bottom line, and ytop maps to T. With ytop 120, a value
    // of 60 lies 220 pixels above the bottom line.
    auto y_of = [&](double v) {
        return T + PH - static_cast<int>(std::lround(v * PH / static_cast<double>(d.ytop)));
    };
    for (long v = ystep; v <= d.ytop; v += ystep)
        gdImageLine(im, L, y_of(v), L + S - 1, y_of(v), light);
    const int gap = gap_of(ax);
    for (int c = 0; c < ax.cells; ++c) {
        const long v = d.column[static_cast<std::size_t>(c)];
        if (v <= 0) continue;
        // A bar too short for one pixel would round down to the frame line; the limit gives it one
        // visible row. Cells with -1 or 0 were skipped above.
        const int top = std::min(y_of(static_cast<double>(v)), T + PH - 1);
        gdImageFilledRectangle(im, L + ax.start(c), top, L + ax.end(c) - gap, T + PH - 1, bar);
    }
    // The mean over the bars, dashed, two pixels thick.
    const int ym = std::min(y_of(p.mean), T + PH - 1);
    for (int x = L; x < L + S; x += 10) {
        gdImageFilledRectangle(im, x, ym - 1, std::min(x + 5, L + S - 1), ym, mean_c);
    }
    gdImageRectangle(im, L - 1, T - 1, L + S, T + PH, black);
    for (long v = first_multiple(ax.lo, step); v <= ax.hi; v += step) {
        const int c = ax.cell(v);
        // Same centring as DotPlot::dot_x, so ticks point at the middle of the bars.
        const int x = L + (ax.start(c) + ax.end(c) - gap) / 2;
        gdImageLine(im, x, T + PH + 1, x, T + PH + 6, black);
        text_centred(im, lab, x, T + PH + 9, std::to_string(v), black);
    }
    for (long v = 0; v <= d.ytop; v += ystep) {
        const int y = y_of(static_cast<double>(v));
        gdImageLine(im, L - 7, y, L - 2, y, black);
        text_right(im, lab, L - 10, y - lab->h / 2, std::to_string(v), black);
    }
    text_centred(im, lab, L + S / 2, T + PH + 9 + lab->h + 8, "base", black);
    text_up(im, lab, 14, T + PH / 2, "p-num", black);

    const int b = lf->h - 2;
    gdImageFilledRectangle(im, x0, T + 1, x0 + b, T + 1 + b, bar);
    text_at(im, lf, x0 + lf->h + 6, T, legend[0], black);
    gdImageFilledRectangle(im, x0, T + row_h + lf->h / 2 - 1, x0 + b, T + row_h + lf->h / 2,
                           mean_c);
    text_at(im, lf, x0 + lf->h + 6, T + row_h, legend[1], black);
    int y = T + 2 * row_h;
    for (const auto& s : notes) {
        y += row_h;
        text_at(im, lf, x0, y, s, black);
    }
    return d;
}

// Draws the structure from the positions radial_layout computes, scaled by u pixels per layout
// unit. Indexes k start at 0 while partner numbers start at 1, hence the k + 1 and q - 1
// throughout.
CtPlot draw_ctplot(const CtStructure& s, const std::string& title) {
    CtPlot d;
    d.layout = radial_layout(s.partner);
    const Layout& lay = d.layout;
    const int n = s.n;
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (int k = 0; k < n; ++k) {
        const Point p = lay.pos[static_cast<std::size_t>(k)];
        // The first base sets all four bounds, so the origin is not drawn into the box when the
        // structure lies away from it.
        if (k == 0 || p.x < minx) minx = p.x;
        if (k == 0 || p.x > maxx) maxx = p.x;
        if (k == 0 || p.y < miny) miny = p.y;
        if (k == 0 || p.y > maxy) maxy = p.y;
    }
    // Room for the numbers outside the outermost bases.
    const double pad = 2.2;
    const double ew = maxx - minx + 2 * pad, eh = maxy - miny + 2 * pad;
    int crossing = 0;
    for (int k = 0; k < n; ++k)
        if (s.partner[static_cast<std::size_t>(k)] > k + 1 &&
            !lay.drawn[static_cast<std::size_t>(k)])
            ++crossing;

    std::string sub = std::to_string(n) + " bases";
    if (s.has_energy) sub = "dG = " + fixed(s.energy, 2) + " kcal/mol, " + sub;
    if (crossing > 0)
        sub += ", " + std::to_string(crossing) + " crossing pair" + (crossing == 1 ? "" : "s") +
               " dashed";
    gdFontPtr sf = fit_font(sub, 560, 20);
    // The final width is not known yet, as it follows from the scale and the scale from this
    // heading. So the title is fitted to 560 pixels here, the room in the narrowest picture, and
    // fitted again once W is known.
    const Title t0 = fit_title(title, 560);
    const int head = 14 + t0.height() + sf->h + 18;
    const int margin = 20;

    // Aims at 900 pixels for the longer side, within 28 to 48 per unit. The size limit overrides
    // the lower bound: an extent of 100 units starts at 28, would need 2840 pixels with margins,
    // and drops to 19.2 or less.
    double u = std::min(48.0, std::max(28.0, 900 / std::max(ew, eh)));
    if (ew * u + 2 * margin > 1960 || eh * u + 2 * margin + head > 1960)
        u = std::min((1960.0 - 2 * margin) / ew, (1960.0 - 2 * margin - head) / eh);
    d.scale = u;
    const int W = std::max(600, static_cast<int>(std::ceil(ew * u)) + 2 * margin);
    const int H = std::max(600, static_cast<int>(std::ceil(eh * u)) + 2 * margin + head);
    // Centred in the area below the title.
    d.ox = W / 2.0 - (minx + maxx) / 2 * u;
    d.oy = head + (H - head) / 2.0 + (miny + maxy) / 2 * u;
    // Layout y grows upwards and pixel y downwards, hence the minus sign. Steps along outward
    // vectors below need the same flip.
    auto px = [&](Point p) { return std::pair<double, double>{d.ox + p.x * u, d.oy - p.y * u}; };

    d.im.reset(gdImageCreate(W, H));
    gdImagePtr im = d.im.get();
    const int white = colour(im, White), black = colour(im, Black);
    const int grey = colour(im, Grey), pair_c = colour(im, viridis(0.3));
    const int cross_c = colour(im, Vermillion), num_c = colour(im, Rgb{80, 80, 80});
    gdImageFilledRectangle(im, 0, 0, W - 1, H - 1, white);
    const Title t = fit_title(title, W - 40);
    draw_title(im, t, W / 2, 14, black);
    text_centred(im, sf, W / 2, 14 + t.height() + 4, sub, black);

    d.letters = u >= 10;
    gdFontPtr bf = fit_cell(static_cast<int>(u * 0.6), static_cast<int>(u * 0.75));
    // A glyph fills about the upper seven tenths of its cell.
    const double r =
        d.letters ? std::max(bf->w, bf->h * 7 / 10) / 2.0 + 2 : std::max(1.5, u * 0.22);
    const int thick = std::max(1, static_cast<int>(std::lround(u / 12)));

    // A line between two bases, stopping short of their letters.
    auto link = [&](int a, int b, int c, bool dashed) {
        auto [x0, y0] = px(lay.pos[static_cast<std::size_t>(a)]);
        auto [x1, y1] = px(lay.pos[static_cast<std::size_t>(b)]);
        const double len = std::hypot(x1 - x0, y1 - y0);
        // Nothing would remain between bases this close; returning here also avoids dividing by
        // zero when they coincide.
        if (len <= 2 * r + 1) return;
        const double dx = (x1 - x0) / len * r, dy = (y1 - y0) / len * r;
        const int ax0 = static_cast<int>(std::lround(x0 + dx)),
                  ay0 = static_cast<int>(std::lround(y0 + dy));
        const int ax1 = static_cast<int>(std::lround(x1 - dx)),
                  ay1 = static_cast<int>(std::lround(y1 - dy));
        if (dashed)
            dashes(im, ax0, ay0, ax1, ay1, 6, 4, c);
        else
            gdImageLine(im, ax0, ay0, ax1, ay1, c);
    };
    // Applies to backbone and pair lines, dashed ones included. It is set back to 1 afterwards so
    // the number ticks stay thin.
    gdImageSetThickness(im, thick);
    for (int k = 0; k + 1 < n; ++k)
        link(k, k + 1, grey, false);
    for (int k = 0; k < n; ++k) {
        const int q = s.partner[static_cast<std::size_t>(k)];
        if (q > k + 1)
            link(k, q - 1, lay.drawn[static_cast<std::size_t>(k)] ? pair_c : cross_c,
                 !lay.drawn[static_cast<std::size_t>(k)]);
    }
    gdImageSetThickness(im, 1);

    gdFontPtr nf = fit_cell(static_cast<int>(u * 0.45), static_cast<int>(u * 0.6));
    // A number every 10 bases, or every 20, 50, 100, ... when bases lie too
    // close for that many labels.
    const double label_w = text_width(nf, std::to_string(n)) + 4;
    int every = 10;
    // Labels need twice the width of the longest number between them. At u = 2 and a label width
    // of 28 the target is 56 pixels: 10 and 20 bases give 20 and 40, and 50 bases give 100. The
    // search also ends once the interval reaches n.
    for (int s = 10; every * u < 2 * label_w && every < n; s *= 10)
        for (int m : {2, 5, 10}) {
            every = s * m;
            if (every * u >= 2 * label_w) break;
        }
    for (int k = 0; k < n; ++k) {
        auto [x, y] = px(lay.pos[static_cast<std::size_t>(k)]);
        const int ix = static_cast<int>(std::lround(x)), iy = static_cast<int>(std::lround(y));
        if (d.letters) {
            const std::string letter(1, s.letters[static_cast<std::size_t>(k)]);
            text_at(im, bf, ix - bf->w / 2, iy - bf->h / 2, letter, black);
        } else {
            const int dia = static_cast<int>(std::lround(2 * r));
            gdImageFilledEllipse(im, ix, iy, dia, dia, black);
        }
        const int base = k + 1;
        // The first and last base are numbered whatever the interval.
        if (base != 1 && base % every != 0 && base != n) continue;
        // The number outside the base, on a short tick.
        const Point o = lay.outward[static_cast<std::size_t>(k)];
        const std::string label = std::to_string(base);
        const double tick0 = r + 1, tick1 = r + u * 0.45;
        gdImageLine(im, static_cast<int>(std::lround(x + o.x * tick0)),
                    static_cast<int>(std::lround(y - o.y * tick0)),
                    static_cast<int>(std::lround(x + o.x * tick1)),
                    static_cast<int>(std::lround(y - o.y * tick1)), num_c);
        // Half the label's larger side plus 2 pixels, so the text clears the end of its tick in
        // whichever direction it points.
        const double half = std::max(text_width(nf, label), nf->h) / 2.0 + 2;
        const double lx = x + o.x * (tick1 + half), ly = y - o.y * (tick1 + half);
        text_at(im, nf, static_cast<int>(std::lround(lx)) - text_width(nf, label) / 2,
                static_cast<int>(std::lround(ly)) - nf->h / 2, label, num_c);
    }
    return d;
}

} // namespace plot
