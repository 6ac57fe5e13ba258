// The sixteen extra fonts: gd font records of 256 fixed cells whose glyphs
// sit on the baseline of their source font and never leave their cell.
#include "extrafonts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct FontCase {
    const char* name;
    gdFontPtr font;
    int w, h;
    int ascent; // rows from the top of the cell to the baseline
    int bottom; // lowest row of letters without descenders
};

const FontCase Fonts[] = {
    {"10x20", gdFont10x20, 10, 20, 16, 15},
    {"12x24", gdFont12x24, 12, 24, 22, 20},
    {"5x8", gdFont5x8, 5, 8, 7, 6},
    {"6x10", gdFont6x10, 6, 10, 8, 7},
    {"6x12", gdFont6x12, 6, 12, 10, 9},
    {"6x13", gdFont6x13, 6, 13, 11, 10},
    {"6x13bold", gdFont6x13bold, 6, 13, 11, 10},
    {"6x9", gdFont6x9, 6, 9, 7, 6},
    {"7x13", gdFont7x13, 7, 13, 11, 10},
    {"7x13bold", gdFont7x13bold, 7, 13, 11, 10},
    {"7x14", gdFont7x14, 7, 14, 12, 11},
    {"8x13", gdFont8x13, 8, 13, 11, 10},
    {"8x13bold", gdFont8x13bold, 8, 13, 11, 10},
    {"8x16", gdFont8x16, 8, 16, 14, 13},
    {"9x15", gdFont9x15, 9, 15, 12, 11},
    {"9x15bold", gdFont9x15bold, 9, 15, 12, 11},
};

bool glyphpixel(gdFontPtr f, int c, int x, int y) {
    return f->data[(c - f->offset) * f->w * f->h + y * f->w + x] != 0;
}

// Rows (top, bottom) holding ink in the glyph of c, or (-1, -1) for a blank glyph.
std::pair<int, int> inkrows(gdFontPtr f, int c) {
    int top = -1, bottom = -1;
    for (int y = 0; y < f->h; ++y)
        for (int x = 0; x < f->w; ++x)
            if (glyphpixel(f, c, x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
    return {top, bottom};
}

TEST(ExtraFonts, RecordsHave256CellsOfTheNamedSize) {
    for (const auto& fc : Fonts) {
        SCOPED_TRACE(fc.name);
        ASSERT_NE(fc.font, nullptr);
        EXPECT_EQ(fc.font->nchars, 256);
        EXPECT_EQ(fc.font->offset, 0);
        EXPECT_EQ(fc.font->w, fc.w);
        EXPECT_EQ(fc.font->h, fc.h);
        int bad = 0;
        for (int i = 0; i < 256 * fc.w * fc.h; ++i)
            bad += fc.font->data[i] != 0 && fc.font->data[i] != 1;
        EXPECT_EQ(bad, 0) << "gd wants one byte of 0 or 1 per pixel";
    }
}

// Every code drawn through gd lands inside its cell, pixel for pixel as in the
// font data, and nothing is drawn around it.
TEST(ExtraFonts, EveryCodeDrawsInsideItsCell) {
    for (const auto& fc : Fonts) {
        SCOPED_TRACE(fc.name);
        const int w = fc.w, h = fc.h;
        gdImagePtr im = gdImageCreate(3 * w, 3 * h);
        ASSERT_NE(im, nullptr);
        const int bg = gdImageColorAllocate(im, 255, 255, 255);
        const int ink = gdImageColorAllocate(im, 0, 0, 0);
        for (int c = 0; c < 256; ++c) {
            gdImageFilledRectangle(im, 0, 0, 3 * w - 1, 3 * h - 1, bg);
            gdImageChar(im, fc.font, w, h, c, ink);
            int outside = 0, mismatched = 0;
            for (int y = 0; y < 3 * h; ++y)
                for (int x = 0; x < 3 * w; ++x) {
                    bool on = gdImageGetPixel(im, x, y) == ink;
                    bool incell = x >= w && x < 2 * w && y >= h && y < 2 * h;
                    if (!incell)
                        outside += on;
                    else
                        mismatched += on != glyphpixel(fc.font, c, x - w, y - h);
                }
            EXPECT_EQ(outside, 0) << "code " << c;
            EXPECT_EQ(mismatched, 0) << "code " << c;
        }
        gdImageDestroy(im);
    }
}

TEST(ExtraFonts, GlyphsSitOnTheBaseline) {
    for (const auto& fc : Fonts) {
        SCOPED_TRACE(fc.name);
        for (int c = 33; c <= 126; ++c)
            EXPECT_NE(inkrows(fc.font, c).first, -1) << "printable code " << c << " is blank";
        for (int c : {32, 127, 128, 159})
            EXPECT_EQ(inkrows(fc.font, c).first, -1) << "code " << c << " should be blank";
        // Letters without descenders end just above the baseline (the Sony
        // 12x24 face leaves one blank row); descenders go below the baseline,
        // capitals start above the x-height.
        for (char c : std::string("xnoaEH"))
            EXPECT_EQ(inkrows(fc.font, c).second, fc.bottom) << "letter " << c;
        for (char c : std::string("gpqy"))
            EXPECT_GE(inkrows(fc.font, c).second, fc.ascent) << "letter " << c;
        EXPECT_LT(inkrows(fc.font, 'H').first, inkrows(fc.font, 'x').first);
        // Latin-1 letters are there: a-grave and y-diaeresis.
        EXPECT_NE(inkrows(fc.font, 0xe0).first, -1);
        EXPECT_NE(inkrows(fc.font, 0xff).first, -1);
    }
}

// A few asymmetric glyphs, drawn from their source fonts' bitmaps and metrics:
// they catch mirrored bits, shifted rows and lost descenders.
TEST(ExtraFonts, GlyphsMatchTheirSourceBitmaps) {
    struct Golden {
        const char* what;
        gdFontPtr font;
        char c;
        std::vector<std::string> rows;
    } cases[] = {
        {"5x8 F",
         gdFont5x8,
         'F',
         {".....", "####.", "#....", "###..", "#....", "#....", "#....", "....."}},
        {"9x15bold R",
         gdFont9x15bold,
         'R',
         {".........", ".........", "#######..", "##....##.", "##....##.", "##....##.", "#######..",
          "#####....", "##..##...", "##...##..", "##....##.", "##....##.", ".........", ".........",
          "........."}},
        {"12x24 g",
         gdFont12x24,
         'g',
         {"............", "............", "............", "............", "............",
          "............", "............", ".........##.", "....###.###.", "..##...##...",
          ".##.....##..", ".##.....##..", ".##.....##..", "..##...##...", "....###.....",
          "...#........", "..##........", "...#####....", "..#..#####..", ".#......###.",
          "##.......##.", "##.......##.", ".##.....##..", "...#####...."}},
    };
    for (const auto& g : cases) {
        SCOPED_TRACE(g.what);
        ASSERT_EQ(static_cast<int>(g.rows.size()), g.font->h);
        for (int y = 0; y < g.font->h; ++y) {
            std::string got;
            for (int x = 0; x < g.font->w; ++x)
                got += glyphpixel(g.font, g.c, x, y) ? '#' : '.';
            EXPECT_EQ(got, g.rows[y]) << "row " << y;
        }
    }
}

TEST(ExtraFonts, StringsFillOneCellPerByte) {
    for (const auto& fc : Fonts) {
        SCOPED_TRACE(fc.name);
        const unsigned char text[] = "Ag|\xe9_";
        const int n = 5;
        gdImagePtr im = gdImageCreate((n + 2) * fc.w, 3 * fc.h);
        gdImageColorAllocate(im, 255, 255, 255);
        const int ink = gdImageColorAllocate(im, 0, 0, 0);
        gdImageString(im, fc.font, fc.w, fc.h, const_cast<unsigned char*>(text), ink);
        int outside = 0, inside = 0;
        for (int y = 0; y < gdImageSY(im); ++y)
            for (int x = 0; x < gdImageSX(im); ++x) {
                bool on = gdImageGetPixel(im, x, y) == ink;
                bool inbox = x >= fc.w && x < (n + 1) * fc.w && y >= fc.h && y < 2 * fc.h;
                (inbox ? inside : outside) += on;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 0);
        gdImageDestroy(im);
    }
}

} // namespace
