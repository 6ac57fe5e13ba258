// The plot programs' readers, pictures and layout: sizes, colours of known
// pixels, the level of a pixel that covers several pairs, and the geometry of
// the structure layout.
#include "draw.h"
#include "inputs.h"
#include "layout.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace plot;

namespace {

const std::string Header = "   level  length istart jstart energy\n";

// A seven-digit number fills its column and touches the one before it, so such records can be
// split only by column width, not at spaces.
std::string helix_line(int level, int length, long i, long j, long energy) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%7d%7d%7ld%7ld%7ld\n", level, length, i, j, energy);
    return buf;
}

// A failed read is recorded but does not stop the caller, because the fatal ASSERT macros cannot
// be used in a function that returns a value.
HelixFile helices(const std::string& text) {
    std::istringstream in(text);
    HelixFile h;
    EXPECT_EQ(read_helix_file(in, h), "");
    return h;
}

// gd hands back a palette index or a packed colour, depending on the kind of image, and the
// component calls resolve either. A position outside the picture reads as 0 rather than failing,
// so coordinates given here should lie inside.
Rgb pixel(gdImagePtr im, int x, int y) {
    const int c = gdImageGetPixel(im, x, y);
    return {gdImageRed(im, c), gdImageGreen(im, c), gdImageBlue(im, c)};
}

bool same(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

std::string show(Rgb c) {
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

void expect_size_in_range(gdImagePtr im) {
    EXPECT_GE(gdImageSX(im), 600);
    EXPECT_LE(gdImageSX(im), 2000);
    EXPECT_GE(gdImageSY(im), 600);
    EXPECT_LE(gdImageSY(im), 2000);
}

// Structures in a file are counted from 1, so the default takes the first.
CtStructure ct_of(const std::string& text, long which = 1) {
    std::istringstream in(text);
    CtStructure s;
    EXPECT_EQ(read_ct_file(in, which, s), "");
    return s;
}

// A ct file of a structure in bracket notation.
std::string ct_text(const std::string& db, const std::string& header = "  dG = -1.00  test") {
    // The stack holds 0-based positions while partners are written 1-based, with 0 for an unpaired
    // base: "(.)" gives 3, 0, 1. The brackets must balance, as an empty stack is not checked for.
    std::vector<int> pt(db.size(), 0), open;
    for (std::size_t k = 0; k < db.size(); ++k) {
        if (db[k] == '(') open.push_back(static_cast<int>(k));
        if (db[k] == ')') {
            pt[k] = open.back() + 1;
            pt[static_cast<std::size_t>(open.back())] = static_cast<int>(k) + 1;
            open.pop_back();
        }
    }
    // The header text follows the base count directly, so it has to begin with a space or the
    // count would run into it.
    std::string s = std::to_string(db.size()) + header + "\n";
    for (std::size_t k = 0; k < db.size(); ++k)
        s += std::to_string(k + 1) + " G " + std::to_string(k) + " " + std::to_string(k + 2) + " " +
             std::to_string(pt[k]) + " " + std::to_string(k + 1) + "\n";
    return s;
}

// Goes through the ct reader, so the result has the reader's form: 1-based partners, 0 for none.
std::vector<int> partners(const std::string& db) {
    return ct_of(ct_text(db)).partner;
}

double dist(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

const std::string Trna =
    "((((((.....((((((.((......)).))))))...((((..((((........))))..))))))))))....";

} // namespace

// ---- readers --------------------------------------------------------------

TEST(Readers, RefuseFilesOfTheWrongKindAndNameWhatTheyExpect) {
    const std::string pnum = " 1 5\n 2 2\n 3 0\n";
    const std::string ct = ct_text("((...))");
    const std::string hlx = Header + helix_line(1, 2, 3, 20, -50);
    // The message is only a part of the expected error, so the text around it may change without
    // breaking the case.
    struct Case {
        const char* what;
        std::string text;
        int reader; // 0 helix, 1 p-num, 2 ct
        const char* message;
    } cases[] = {
        {"p-num file as helix file", pnum, 0, "no helix record; expected a helix file"},
        {"ct file as helix file", ct, 0, "no helix record; expected a helix file"},
        {"empty helix file", "", 0, "empty file; expected a helix file"},
        {"header only", Header, 0, "no helix record"},
        {"helix file as p-num file", hlx, 1, "no p-num record; expected a p-num file"},
        {"ct file as p-num file", ct, 1, "no p-num record"},
        {"empty p-num file", "", 1, "empty file; expected a p-num file"},
        {"helix file as ct file", hlx, 2, "not a ct file: expected a ct file"},
        {"p-num file as ct file", pnum, 2, "line 2: not a ct base line"},
        {"empty ct file", "\n\n", 2, "empty file; expected a ct file"},
    };
    // Each case reads into a fresh result, so nothing from an earlier file can hide a refusal.
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::string err;
        if (c.reader == 0) {
            HelixFile h;
            err = read_helix_file(in, h);
        } else if (c.reader == 1) {
            PnumFile p;
            err = read_pnum_file(in, p);
        } else {
            CtStructure s;
            err = read_ct_file(in, 1, s);
        }
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
}

TEST(Readers, HelixFileSkipsBrokenLinesWithAWarning) {
    HelixFile h = helices(Header + "garbage\n" + helix_line(0, 3, 5, 30, -10) +
                          helix_line(2, 3, 5, 30, -10) + "\r\n" + helix_line(1, 1, 3, 40, -20));
    ASSERT_EQ(h.helices.size(), 2u);
    // Helix lengths 3 and 1 give 4 pairs. The range 3 to 40 comes from the last record, which lies
    // outside the first accepted one, 5.30.
    EXPECT_EQ(h.pairs, 4);
    EXPECT_EQ(h.lo, 3);
    EXPECT_EQ(h.hi, 40);
    EXPECT_EQ(h.max_level, 2);
    ASSERT_EQ(h.warnings.shown.size(), 2u);
    EXPECT_EQ(h.warnings.shown[0],
              "line 2: not a helix record of five 7-column integers; line skipped");
    EXPECT_EQ(h.warnings.shown[1], "line 3: level and length must be at least 1; line skipped");
}

TEST(Readers, HelixFileWithTooManyPairsIsRefusedBeforeAnythingIsDrawn) {
    // Three short lines claim 29,999,997 pairs, so the size has to be judged by adding up the
    // lengths, not by the size of the file.
    std::istringstream in(Header + helix_line(1, 9999999, 1, 9999999, -10) +
                          helix_line(1, 9999999, 2, 9999998, -10) +
                          helix_line(1, 9999999, 3, 9999997, -10));
    HelixFile h;
    EXPECT_NE(read_helix_file(in, h).find("too many to draw"), std::string::npos);
}

TEST(Readers, CtFileChecksEveryNumberBeforeUse) {
    struct Case {
        const char* what;
        std::string text;
        long which;
        const char* message;
    } cases[] = {
        {"partner beyond the bases", "2 x\n1 G 0 2 3 1\n2 C 1 0 1 2\n", 1,
         "line 2: base 1 has partner 3, not 0 or another of the 2 bases"},
        {"negative partner", "2 x\n1 G 0 2 -1 1\n2 C 1 0 0 2\n", 1, "has partner -1"},
        {"base paired with itself", "2 x\n1 G 0 2 1 1\n2 C 1 0 0 2\n", 1, "has partner 1"},
        {"asymmetric pair", "3 x\n1 G 0 2 3 1\n2 C 1 3 0 2\n3 C 2 0 0 3\n", 1,
         "base 1 pairs with 3, but base 3 pairs with 0"},
        {"index out of order", "2 x\n2 G 0 2 0 1\n1 C 1 0 0 2\n", 1,
         "line 2: base index 2 where base 1 was expected"},
        {"huge count", "99999999 x\n1 G 0 2 0 1\n", 1, "has 99999999 bases; 1 to 20000"},
        {"zero count", "0 x\n", 1, "has 0 bases"},
        {"truncated", "3 x\n1 G 0 2 0 1\n", 1, "structure 1 ends after 1 of its 3 base lines"},
        {"structure beyond the file", ct_text("(.)") + ct_text("..."), 3,
         "holds 2 structures; structure 3 was asked for"},
        {"bad second header", ct_text("(.)") + "x\n", 2, "line 5: not a ct header"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        CtStructure s;
        const std::string err = read_ct_file(in, c.which, s);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
}

TEST(Readers, CtHeaderGivesTitleAndEnergyAndTheKthStructureIsRead) {
    const std::string body = ct_text("(....)......");
    // The first line of the generated text is cut off and replaced, to try the header form with
    // "ENERGY =" instead of "dG =".
    CtStructure s =
        ct_of("   12 ENERGY = -3.3    example structure 1\n" + body.substr(body.find('\n') + 1));
    EXPECT_EQ(s.title, "example structure 1");
    EXPECT_TRUE(s.has_energy);
    EXPECT_DOUBLE_EQ(s.energy, -3.3);
    // Without an energy the whole rest of the header is the title.
    CtStructure plain = ct_of(ct_text("(.)", " plain title"));
    EXPECT_EQ(plain.title, "plain title");
    EXPECT_FALSE(plain.has_energy);
    // A blank line stands between the two structures and must not be taken for a header.
    CtStructure second = ct_of(ct_text("(...)") + "\n" + ct_text("((.))", "  dG = -2.50  two"), 2);
    EXPECT_EQ(second.title, "two");
    EXPECT_DOUBLE_EQ(second.energy, -2.5);
    // In "((.))" base 1 pairs with 5 and base 2 with 4, and the unpaired base 3 has 0.
    EXPECT_EQ(second.partner, (std::vector<int>{5, 4, 0, 2, 1}));
    EXPECT_EQ(second.structures_before, 1);
}

// ---- dot plot -------------------------------------------------------------

TEST(DotPlot, SizeStaysWithinBoundsForAnyLength) {
    // A single pair 1.n is enough to stretch the axis over the whole length; the lengths lie on
    // both sides of the 600 and 1000 limits.
    for (long n : {8L, 96L, 999L, 1001L, 2500L, 8000L}) {
        DotPlot d = draw_dotplot(helices(Header + helix_line(1, 1, 1, n, -30)), "t", 1);
        expect_size_in_range(d.im.get());
        EXPECT_EQ(d.axis.lo, 1);
        EXPECT_EQ(d.axis.hi, n);
        EXPECT_LE(d.axis.side, 1000);
        // Together with the upper bound this fixes the side at exactly 1000 from 1,000 bases on.
        // Short sequences are enlarged to at least 600, and 999 bases still get at least one pixel
        // each.
        EXPECT_GE(d.axis.side, n < 600 ? 600 : std::min(n, 1000L)) << n;
    }
    // -f: the axes start at the first-base number, or lower where the file is.
    const HelixFile from101 = helices(Header + helix_line(1, 2, 110, 190, -30));
    EXPECT_EQ(draw_dotplot(from101, "t", 101).axis.lo, 101);
    EXPECT_EQ(draw_dotplot(from101, "t", 1).axis.lo, 1);
    // The helix begins at 110, so an axis starting at 150 would leave its first pairs outside; the
    // lower number wins.
    EXPECT_EQ(draw_dotplot(from101, "t", 150).axis.lo, 110);
    // A title wider than any picture is wrapped, not cut and not widening it.
    const std::string title(400, 'x');
    DotPlot d = draw_dotplot(helices(Header + helix_line(1, 1, 1, 50, -30)), title, 1);
    expect_size_in_range(d.im.get());
    CtPlot c = draw_ctplot(ct_of(ct_text("((...))")), title);
    expect_size_in_range(c.im.get());
}

TEST(DotPlot, KnownPixelsHaveTheirColours) {
    // Three levels in a 60-base range: one helix each, level 2 twice.
    const HelixFile h =
        helices(Header + helix_line(1, 3, 10, 50, -250) + helix_line(2, 2, 20, 40, -245) +
                helix_line(2, 1, 5, 15, -240) + helix_line(3, 1, 30, 58, -231));
    DotPlot d = draw_dotplot(h, "Energy dot plot", 1);
    gdImagePtr im = d.im.get();
    expect_size_in_range(im);
    ASSERT_EQ(d.colours.size(), 3u);
    EXPECT_TRUE(same(d.colours[0], viridis(0)));
    EXPECT_TRUE(same(d.colours[2], viridis(Worst_level_t)));
    EXPECT_TRUE(same(pixel(im, 0, 0), White));
    // Every pair's dot in its level's colour, a place without a pair white.
    struct Dot {
        long i, j;
        int level;
    } dots[] = {{10, 50, 1}, {11, 49, 1}, {12, 48, 1}, {20, 40, 2},
                {21, 39, 2}, {5, 15, 2},  {30, 58, 3}};
    // A helix runs inwards from its first pair, i going up while j goes down: length 3 from 10.50
    // covers 10.50, 11.49 and 12.48. Base i is on the horizontal axis and base j on the vertical
    // one.
    for (const Dot& x : dots)
        EXPECT_TRUE(same(pixel(im, d.dot_x(x.i), d.dot_y(x.j)), d.colours[x.level - 1]))
            << x.i << "." << x.j << " is " << show(pixel(im, d.dot_x(x.i), d.dot_y(x.j)));
    // Here i is larger than j, which is the half of the plot where pairs are not drawn.
    EXPECT_TRUE(same(pixel(im, d.dot_x(44), d.dot_y(13)), White));
    // The legend boxes, and the frame around the plot area.
    ASSERT_EQ(d.legend_x.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(same(pixel(im, d.legend_x[static_cast<std::size_t>(k)],
                               d.legend_y[static_cast<std::size_t>(k)]),
                         d.colours[static_cast<std::size_t>(k)]));
    // The frame lies just outside the plot area: one pixel left of its first column, and on the
    // row directly below its last one.
    EXPECT_TRUE(same(pixel(im, d.left - 1, d.top + 5), Black));
    EXPECT_TRUE(same(pixel(im, d.left + 5, d.top + d.axis.side), Black));
    // Axes from base 1: base 1 is the first cell at the bottom left.
    EXPECT_EQ(d.axis.lo, 1);
    EXPECT_EQ(d.axis.hi, 58);
}

TEST(DotPlot, PaletteIsLegibleOnWhite) {
    // Contrast of at least 3:1 against white for every level colour.
    auto lin = [](int v) {
        // The standard sRGB conversion from a stored channel value to linear light, needed because
        // luminance may be summed only over linear values.
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    for (int count : {1, 3, 10})
        for (Rgb c : level_colours(count)) {
            // Relative luminance, in which green weighs most. White has luminance 1, so its
            // contrast with the colour is 1.05 / (l + 0.05), and a ratio of 3 allows l up to 0.30.
            const double l = 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
            EXPECT_GE(1.05 / (l + 0.05), 3.0) << show(c);
        }
}

TEST(DotPlot, APixelCoveringSeveralPairsShowsTheBestLevel) {
    // 8,000 bases on 1,000 pixels: pairs 4001.6001 (level 3) and 4002.6002
    // (level 1) share a pixel; 4009.6009 (level 2) is on the next one.
    const HelixFile h =
        helices(Header + helix_line(3, 1, 4001, 6001, -200) + helix_line(1, 1, 4002, 6002, -250) +
                helix_line(2, 1, 4009, 6009, -220) + helix_line(3, 1, 1, 8000, -200));
    // The pair 1.8000 is there to stretch the axis to 8,000 bases, so that each cell covers eight:
    // bases 4001 to 4008 fall into one cell and 4009 starts the next.
    DotPlot d = draw_dotplot(h, "t", 1);
    // These three must hold before going on, since the lookup below uses 1000 as the row width and
    // the case is pointless unless the two pairs share a cell.
    ASSERT_EQ(d.axis.cells, 1000);
    ASSERT_EQ(d.axis.cell(4001), d.axis.cell(4002));
    ASSERT_NE(d.axis.cell(4001), d.axis.cell(4009));
    const std::vector<int> grid = level_grid(h, d.axis);
    // The grid is stored row by row, with the cell of j choosing the row and that of i the column;
    // 0 means no pair.
    auto at = [&](long i, long j) {
        return grid[static_cast<std::size_t>(d.axis.cell(j)) * 1000 +
                    static_cast<std::size_t>(d.axis.cell(i))];
    };
    // The level 3 record comes first in the text, so the better level has to replace a value
    // already set.
    EXPECT_EQ(at(4001, 6001), 1);
    EXPECT_EQ(at(4009, 6009), 2);
    EXPECT_EQ(at(1, 8000), 3);
    // The mirrored position stays empty, as each pair is entered once.
    EXPECT_EQ(at(6001, 4001), 0);
    gdImagePtr im = d.im.get();
    EXPECT_TRUE(same(pixel(im, d.dot_x(4001), d.dot_y(6001)), d.colours[0]));
    EXPECT_TRUE(same(pixel(im, d.dot_x(4009), d.dot_y(6009)), d.colours[1]));
    expect_size_in_range(im);
}

TEST(DotPlot, LegendRangesDoNotOverlap) {
    // Level 1 at vmin, each later level from the one before; an empty level
    // says so; levels beyond ten share the last row.
    std::string text = Header;
    // Energies are in tenths: level k gets two helices, at -300 + 10k and -305 + 10k, so level 2
    // holds -28.0 and -28.5. Level 3 is left out to make an empty row.
    for (int k = 1; k <= 12; ++k)
        if (k != 3)
            text +=
                helix_line(k, 1, k, 100, -300 + 10 * k) + helix_line(k, 1, k, 90, -305 + 10 * k);
    DotPlot d = draw_dotplot(helices(text), "t", 1);
    EXPECT_EQ(d.colours.size(), static_cast<std::size_t>(Max_level_rows));
    EXPECT_EQ(d.legend_x.size(), static_cast<std::size_t>(Max_level_rows));
    // One heading and ten rows, although there are twelve levels.
    ASSERT_EQ(d.legend.size(), 11u);
    EXPECT_EQ(d.legend[0], "level  energy           helices");
    EXPECT_EQ(d.legend[1], "1      = -29.5          2");
    // A range opens at the highest energy of the level before, here -29.0 of level 1, and the
    // round bracket shows that this value is excluded.
    EXPECT_EQ(d.legend[2], "2      (-29.0, -28.0]   2");
    EXPECT_EQ(d.legend[3], "3      none             0");
    // With level 3 empty, the range reaches back to the top of level 2, so no gap appears between
    // the rows.
    EXPECT_EQ(d.legend[4], "4      (-28.0, -26.0]   2");
    // The shared row adds up three levels of two helices and ends at -18.0, the highest energy of
    // level 12.
    EXPECT_EQ(d.legend[10], "10-12  (-21.0, -18.0]   6");
}

// ---- p-num plot -----------------------------------------------------------

TEST(PnumPlot, TallestBarLeavesAMarginAndBinsKeepTheirLargest) {
    // The third base always has 1, so for a top of 0 the tallest bar is that one.
    for (long top : {0L, 4L, 10L, 99L, 1000L}) {
        PnumFile p;
        std::istringstream in(" 1 0\n 2 " + std::to_string(top) + "\n 3 1\n");
        ASSERT_EQ(read_pnum_file(in, p), "");
        PnumPlot d = draw_pnumplot(p, "t", 1);
        expect_size_in_range(d.im.get());
        // At least a tenth of headroom, written in whole numbers: a top of 10 needs an axis up to
        // 11 or more. The strict check after it matters for a top of 0, where this one would
        // accept an axis of height 0.
        EXPECT_GE(d.ytop * 10, top * 11) << top;
        EXPECT_GT(d.ytop, top);
        if (top == 10) {
            // The bar of base 2 ends 440 * 10 / ytop pixels above the axis.
            const int c = d.axis.cell(2);
            // One pixel in from the start of the column, so that the sample lies inside the bar
            // and not on its edge.
            const int x = d.left + d.axis.start(c) + 1;
            // The value is scaled to the height of the plot and rounded; were ytop 12, the bar
            // would be 367 pixels tall.
            const int h = static_cast<int>(std::lround(440.0 * 10 / static_cast<double>(d.ytop)));
            EXPECT_TRUE(same(pixel(d.im.get(), x, d.top + d.height - h), viridis(0.3)));
            // Two rows above the bar instead of one leaves a pixel of tolerance for the rounding.
            EXPECT_TRUE(same(pixel(d.im.get(), x, d.top + d.height - h - 2), White));
        }
    }
    std::string text;
    // With at most 2,000 pixels across, base 4001 has to share its column with neighbours of value
    // 1. Taking an average, or the last value written, would lose the 50.
    for (int i = 1; i <= 8000; ++i)
        text += " " + std::to_string(i) + " " + (i == 4001 ? "50" : "1") + "\n";
    std::istringstream in(text);
    PnumFile p;
    ASSERT_EQ(read_pnum_file(in, p), "");
    PnumPlot d = draw_pnumplot(p, "t", 1);
    expect_size_in_range(d.im.get());
    EXPECT_EQ(d.column[static_cast<std::size_t>(d.axis.cell(4001))], 50);
    EXPECT_EQ(d.column[static_cast<std::size_t>(d.axis.cell(100))], 1);
}

// ---- structure layout -----------------------------------------------------

TEST(Layout, PairedBasesAreCloserThanBasesNotNextToThemAndNoTwoShareASpot) {
    // The structures cover a multiloop, a plain hairpin, branches inside an enclosing pair, and
    // helices side by side in the exterior loop.
    for (const std::string& db :
         {Trna, std::string("((((...))))"), std::string("(.(((...)))..((...)).)"),
          std::string("..((...))..((((....))))..")}) {
        const std::vector<int> pt = partners(db);
        const Layout lay = radial_layout(pt);
        const int n = static_cast<int>(db.size());
        for (int a = 0; a < n; ++a) {
            // Neighbours in the chain keep at least the unit distance, with a small allowance for
            // rounding; the check on all other bases below is looser.
            if (a + 1 < n) {
                EXPECT_GE(dist(lay.pos[a], lay.pos[a + 1]), 1.0 - 1e-9) << db << " " << a + 1;
            }
            for (int b = a + 1; b < n; ++b) {
                EXPECT_GT(dist(lay.pos[a], lay.pos[b]), 0.5)
                    << db << ": bases " << a + 1 << ", " << b + 1;
            }
            // Partners are 1-based, so an unpaired base becomes -1 here and is skipped. Each pair
            // is visited from both ends, which tests the distances around either base.
            const int q = pt[static_cast<std::size_t>(a)] - 1;
            if (q < 0) continue;
            const double pair = dist(lay.pos[a], lay.pos[q]);
            EXPECT_NEAR(pair, 1.0, 1e-9);
            for (int o = 0; o < n; ++o) {
                // The chain neighbours are left out because they may be exactly as near as the
                // partner, one unit away.
                if (o == a || o == q || o == a - 1 || o == a + 1) continue;
                EXPECT_LT(pair, dist(lay.pos[a], lay.pos[o]) - 1e-9)
                    << db << ": " << a + 1 << "." << q + 1 << " and base " << o + 1;
            }
        }
    }
}

TEST(Layout, CrossingPairsStayOutOfTheLayout) {
    // Pairs 1.6 and 3.8 cross; the first is laid out, the second drawn apart.
    std::vector<int> pt = {6, 0, 8, 0, 0, 1, 0, 3, 0};
    // The pair opened first, 1.6, is kept, and both ends of the crossing pair 3.8 are cleared, so
    // that the result stays symmetric.
    EXPECT_EQ(nested_pairs(pt), (std::vector<int>{6, 0, 0, 0, 0, 1, 0, 0, 0}));
    const Layout lay = radial_layout(pt);
    // These flags are indexed from 0, so entry 2 belongs to base 3 of the dropped pair.
    EXPECT_TRUE(lay.drawn[0]);
    EXPECT_FALSE(lay.drawn[2]);
    EXPECT_NEAR(dist(lay.pos[0], lay.pos[5]), 1.0, 1e-9);
}

TEST(Layout, DeepAndLongStructuresAreLaidOutWithoutRecursion) {
    // 20,000 bases: one stem of 9,990 pairs, then hairpins nested by bulges.
    std::string stem(9990, '(');
    // 9,990 pairs and a loop of 20 make 20,000 bases, the most the ct reader accepts.
    stem += std::string(20, '.') + std::string(9990, ')');
    std::string bulged;
    // Each round adds two stacked pairs and one unpaired base on the left side, so the interior is
    // a bulge at every step and the nesting reaches 6,000 pairs.
    for (int k = 0; k < 3000; ++k)
        bulged += "((.";
    bulged += "...";
    for (int k = 0; k < 3000; ++k)
        bulged += "))";
    // (Bulges all on one side curl the simple layout into a ring that
    // overlaps itself; only the straight stem is checked for free spots.)
    for (const std::string* db : {&stem, &bulged}) {
        CtStructure s = ct_of(ct_text(*db));
        CtPlot d = draw_ctplot(s, "deep");
        expect_size_in_range(d.im.get());
        if (db != &stem) continue;
        // Positions are rounded to quarter units and collected in a set, so two bases on one spot
        // leave it smaller than the sequence. Comparing every two bases would take about 200
        // million distances.
        std::set<std::pair<long, long>> spots;
        for (const Point& p : d.layout.pos)
            spots.insert({std::lround(p.x * 4), std::lround(p.y * 4)});
        EXPECT_EQ(spots.size(), db->size());
    }
}

TEST(CtPlot, TrnaDrawingHasLettersPairsAndTitle) {
    std::ifstream f(std::string(SOURCE_DIR) + "/examples/data/plots/trna.ct");
    ASSERT_TRUE(f);
    CtStructure s;
    ASSERT_EQ(read_ct_file(f, 1, s), "");
    ASSERT_EQ(s.n, 76);
    // The file must hold the same structure as the bracket string used by the layout test.
    EXPECT_EQ(s.partner, partners(Trna));
    EXPECT_DOUBLE_EQ(s.energy, -23.8);
    CtPlot d = draw_ctplot(s, s.title);
    gdImagePtr im = d.im.get();
    expect_size_in_range(im);
    EXPECT_TRUE(d.letters);
    EXPECT_TRUE(same(pixel(im, 0, 0), White));
    // The middle of the pair 1.72 lies on its pair line.
    const Point a = d.layout.pos[0], b = d.layout.pos[71];
    // Layout units become pixels through the scale and the offset. The vertical part is subtracted
    // because picture rows are counted downwards while layout heights grow upwards.
    const int x = static_cast<int>(std::lround(d.ox + (a.x + b.x) / 2 * d.scale));
    const int y = static_cast<int>(std::lround(d.oy - (a.y + b.y) / 2 * d.scale));
    EXPECT_TRUE(same(pixel(im, x, y), viridis(0.3))) << show(pixel(im, x, y));
    // Every base inside the picture.
    for (const Point& p : d.layout.pos) {
        EXPECT_TRUE(gdImageBoundsSafe(im, static_cast<int>(d.ox + p.x * d.scale),
                                      static_cast<int>(d.oy - p.y * d.scale)));
    }
}

// ---- writing --------------------------------------------------------------

TEST(Picture, WritesPngOrGifByNameAndLeavesNothingBehindOnFailure) {
    namespace fs = std::filesystem;
    // The process number in the name keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("plot_test." + std::to_string(::getpid()));
    fs::create_directories(dir);
    Image im(gdImageCreate(600, 600));
    // In a gd palette image the first colour allocated becomes the background.
    colour(im.get(), White);
    EXPECT_EQ(format_of("a.PNG"), Format::png);
    EXPECT_EQ(format_of("a.gif"), Format::gif);
    EXPECT_EQ(format_of("a.jpg"), Format::none);
    // The last dot belongs to the folder, so the file itself has no ending to go by.
    EXPECT_EQ(format_of("dir.png/a"), Format::none);
    std::string err;
    for (const char* name : {"x.png", "x.gif"}) {
        const std::string path = (dir / name).string();
        ASSERT_TRUE(write_picture(im.get(), path, err)) << err;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_TRUE(f);
        // Character 2 is the first letter of the ending. Reading the file back with the matching
        // decoder shows that the content, not just the name, has the right format.
        gdImagePtr back = name[2] == 'p' ? gdImageCreateFromPng(f) : gdImageCreateFromGif(f);
        std::fclose(f);
        ASSERT_TRUE(back);
        EXPECT_EQ(gdImageSX(back), 600);
        gdImageDestroy(back);
    }
    EXPECT_FALSE(write_picture(im.get(), (dir / "missing" / "x.png").string(), err));
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    // A folder in the picture's place: the rename fails, the temporary goes.
    fs::create_directories(dir / "taken.png" / "inside");
    // The folder in the way is not empty, so a rename cannot replace it.
    EXPECT_FALSE(write_picture(im.get(), (dir / "taken.png").string(), err));
    int entries = 0;
    // Only the top level is counted, so the folder inside taken.png does not add to it; a
    // temporary file left by either failed write would make it 4.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 3); // x.png, x.gif, taken.png
    fs::remove_all(dir);
}

TEST(Picture, TickStepsAreRoundAndFew) {
    // The last argument limits the number of ticks. From 1 to 96 a step of 10 gives nine ticks,
    // where 5 would give 19; from 0 to 1100 with a limit of 8 a step of 100 would give 12, so it
    // becomes 200 with six.
    EXPECT_EQ(tick_step(1, 96, 10), 10);
    EXPECT_EQ(tick_step(1, 8000, 10), 1000);
    EXPECT_EQ(tick_step(1, 5, 10), 1);
    EXPECT_EQ(tick_step(0, 7, 8), 1);
    EXPECT_EQ(tick_step(0, 1100, 8), 200);
    // Lines break at spaces and hold at most seven characters: "a long" has six, and "title here"
    // would need ten.
    EXPECT_EQ(wrap_text("a long title here", 7),
              (std::vector<std::string>{"a long", "title", "here"}));
}
