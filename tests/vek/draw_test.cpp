// Drawing results of vek scripts compared with the same drawing made by
// direct gd calls: the GIF bytes of both images must be identical.
#include "extrafonts.h"
#include "vekcommand.h"
#include "vekerror.h"
#include "vekregistry.h"
#include "vekrun.h"
#include "vektoken.h"
#include <cstring>
#include <functional>
#include <gdfontg.h>
#include <gdfontl.h>
#include <gdfontmb.h>
#include <gdfonts.h>
#include <gdfontt.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Starts from a fresh state, since each script creates its images under the same names again. The
// assertions return from this helper only, not from the test that called it.
void runscript(const std::string& script) {
    init();
    FILE* in = tmpfile();
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(fwrite(script.data(), 1, script.size(), in), script.size());
    ASSERT_EQ(fflush(in), 0);
    // vekgo reads the descriptor, not the stream. The fflush brings the script into the file and
    // the lseek moves the shared offset back from its end; without it vekgo would find no input.
    ASSERT_EQ(lseek(fileno(in), 0, SEEK_SET), 0);
    vekgo(fileno(in));
    fclose(in);
}

// The buffer belongs to gd and must go back through gdFree. The length is passed on because GIF
// data contains zero bytes, at which a plain C string would stop.
std::string gifof(gdImagePtr im) {
    int size = 0;
    void* data = gdImageGifPtr(im, &size);
    std::string bytes(static_cast<const char*>(data), static_cast<size_t>(size));
    gdFree(data);
    return bytes;
}

// A missing image yields a readable text in place of GIF bytes, so the comparison fails with a
// message and no null pointer is followed.
std::string kelgif(const char* name) {
    vekkel* kel = kelbyname(name);
    return kel ? gifof(kel->im) : std::string("no kel ") + name;
}

// gd takes its strings as unsigned char* without const, though it only reads them, so casting a
// literal is enough.
unsigned char* text(const char* s) {
    return reinterpret_cast<unsigned char*>(const_cast<char*>(s));
}

// A 60 x 40 image with white, black, red and blue, the start of most cases.
const char* const base = "create img 60 40\n"
                         "colorallocate img white 255 255 255\n"
                         "colorallocate img black 0 0 0\n"
                         "colorallocate img red 255 0 0\n"
                         "colorallocate img blue 0 0 255\n";

// gd hands out palette indices in order, so white is 0, black 1, red 2 and blue 3, the numbers the
// direct calls below use. A new image is filled with index 0, here white. The order must stay that
// of base.
gdImagePtr directbase() {
    gdImagePtr im = gdImageCreate(60, 40);
    gdImageColorAllocate(im, 255, 255, 255);
    gdImageColorAllocate(im, 0, 0, 0);
    gdImageColorAllocate(im, 255, 0, 0);
    gdImageColorAllocate(im, 0, 0, 255);
    return im;
}

// direct has to repeat the script's steps in the same order: later drawing covers earlier drawing,
// and colours added on the way take the next palette index, which also shows in the GIF bytes.
struct DrawCase {
    const char* family;
    std::string script; // appended to base
    std::function<void(gdImagePtr)> direct;
};

TEST(Drawing, SameGifAsDirectGdCalls) {
    const DrawCase cases[] = {
        {"lines and shapes",
         "line img 0 0 59 39 black\n"
         "line img -10 30 80 2 red\n"
         "dashedline img 0 5 59 5 blue\n"
         "dashedline img 3 0 3 39 red\n"
         "rectangle img 5 5 30 20 black\n"
         "rectangle img 40 30 35 25 red\n"
         "filledrectangle img 10 25 20 35 blue\n"
         "arc img 30 20 40 30 0 360 red\n"
         "arc img 30 20 20 20 45 270 black\n"
         "arc img 30 20 20 20 -90 -450 blue\n",
         [](gdImagePtr im) {
             gdImageLine(im, 0, 0, 59, 39, 1);
             gdImageLine(im, -10, 30, 80, 2, 2);
             gdImageDashedLine(im, 0, 5, 59, 5, 3);
             gdImageDashedLine(im, 3, 0, 3, 39, 2);
             gdImageRectangle(im, 5, 5, 30, 20, 1);
             // The corners come in reverse order, from 40,30 to 35,25, and reach gd unchanged.
             gdImageRectangle(im, 40, 30, 35, 25, 2);
             gdImageFilledRectangle(im, 10, 25, 20, 35, 3);
             gdImageArc(im, 30, 20, 40, 30, 0, 360, 2);
             gdImageArc(im, 30, 20, 20, 20, 45, 270, 1);
             // The angles are negative, run backwards and lie exactly one full turn apart.
             gdImageArc(im, 30, 20, 20, 20, -90, -450, 3);
         }},
        {"fills and pixels",
         "rectangle img 5 5 30 20 black\n"
         "line img 0 30 59 30 red\n"
         "fill img 10 10 blue\n"
         "fill img 1 35 red\n"
         "filltoborder img 45 10 red black\n"
         "setpixel img 2 2 black\n"
         "setpixel img 70 2 black\n",
         [](gdImagePtr im) {
             gdImageRectangle(im, 5, 5, 30, 20, 1);
             gdImageLine(im, 0, 30, 59, 30, 2);
             // The start 10,10 lies inside the black rectangle, so its outline holds the blue
             // fill. The next fill starts below the red line at y = 30, which keeps it in the
             // lower strip.
             gdImageFill(im, 10, 10, 3);
             gdImageFill(im, 1, 35, 2);
             // The border colour comes before the fill colour, in the script as well: red 2 stops
             // the fill and black 1 is painted.
             gdImageFillToBorder(im, 45, 10, 2, 1);
             gdImageSetPixel(im, 2, 2, 1);
             // x = 70 is beyond the width of 60, where gd ignores the pixel, so the command has to
             // accept such a point too.
             gdImageSetPixel(im, 70, 2, 1);
         }},
        {"text",
         "char img gdfontsmall 2 2 Hello black\n"
         "charup img GDFONTLARGE 10 30 W red\n"
         "string img gdfonttiny 20 2 \"a b c\" blue\n"
         "string img gdfont6x13 0 20 xyz black\n"
         "stringup img gdfontgiant 50 38 Up black\n"
         "stringcenter img gdfontmediumbold 30 20 Hey red\n"
         "stringcenter img gdfont10x20 30 30 odd blue\n"
         "char img gdfontsmall 40 2 \xe9 black\n"
         "string img gdfontsmall 40 10 \xe9t\xe9 black\n",
         [](gdImagePtr im) {
             // char draws only the first character of its word, H of Hello. Font names match in
             // any case, as GDFONTLARGE in the next command shows.
             gdImageChar(im, gdFontGetSmall(), 2, 2, 'H', 1);
             gdImageCharUp(im, gdFontGetLarge(), 10, 30, 'W', 2);
             gdImageString(im, gdFontGetTiny(), 20, 2, text("a b c"), 3);
             gdImageString(im, gdFont6x13, 0, 20, text("xyz"), 1);
             gdImageStringUp(im, gdFontGetGiant(), 50, 38, text("Up"), 1);
             // Centring uses integer division: three characters of width 7 make 21, so x = 30 - 10
             // = 20, and height 13 gives y = 20 - 6 = 14.
             gdImageString(im, gdFontGetMediumBold(), 30 - 21 / 2, 20 - 13 / 2, text("Hey"), 2);
             gdImageString(im, gdFont10x20, 30 - gdFont10x20->w * 3 / 2, 30 - gdFont10x20->h / 2,
                           text("odd"), 3);
             // char passes its character as a signed value: e9 becomes -23, below the font's first
             // character, and gd draws nothing. The string command passes the same byte as 233.
             gdImageChar(im, gdFontGetSmall(), 40, 2, static_cast<signed char>('\xe9'), 1);
             gdImageString(im, gdFontGetSmall(), 40, 10, text("\xe9t\xe9"), 1);
         }},
        {"polygons",
         "polygon img 0 0 20 0 20 20 3 black\n"
         "filledpolygon img 30 5 55 5 58 35 35 38 4 red\n"
         "polygon img -50 -50 100 10 10 100 3 blue\n",
         [](gdImagePtr im) {
             // In the script the number of points follows the coordinates, so 3 comes after six
             // numbers.
             gdPoint a[] = {{0, 0}, {20, 0}, {20, 20}};
             gdImagePolygon(im, a, 3, 1);
             gdPoint b[] = {{30, 5}, {55, 5}, {58, 35}, {35, 38}};
             gdImageFilledPolygon(im, b, 4, 2);
             // All three corners lie outside the image, and the edges must be clipped as gd does
             // it.
             gdPoint c[] = {{-50, -50}, {100, 10}, {10, 100}};
             gdImagePolygon(im, c, 3, 3);
         }},
        {"style, brush and tile",
         "setstyle img red red gdTransparent blue 4\n"
         "line img 0 10 59 10 gdStyled\n"
         "create br 3 3\n"
         "colorallocate br k 0 0 0\n"
         "setbrush img br\n"
         "line img 0 20 59 25 gdBrushed\n"
         "setstyle img 1 1 0 0 0 5\n"
         "line img 0 30 59 30 gdStyledBrushed\n"
         "create tl 2 2\n"
         "colorallocate tl a 255 0 0\n"
         "colorallocate tl b 0 255 0\n"
         "setpixel tl 1 1 b\n"
         "settile img tl\n"
         "filledrectangle img 40 0 59 8 gdTiled\n"
         "fill img 1 1 gdTiled\n",
         [](gdImagePtr im) {
             // A gdTransparent entry leaves its pixel as it was. The script gives the length 4
             // last, and its words may be colour names or special names.
             int style[] = {2, 2, gdTransparent, 3};
             gdImageSetStyle(im, style, 4);
             gdImageLine(im, 0, 10, 59, 10, gdStyled);
             // The brush keeps its initial index 0, black, in all nine pixels. Black is already in
             // the main image, so setting the brush adds no colour.
             gdImagePtr br = gdImageCreate(3, 3);
             gdImageColorAllocate(br, 0, 0, 0);
             gdImageSetBrush(im, br);
             gdImageLine(im, 0, 20, 59, 25, gdBrushed);
             // With gdStyledBrushed the entries are switches, not colours: the brush is applied at
             // two positions and left out at the next three.
             int flags[] = {1, 1, 0, 0, 0};
             gdImageSetStyle(im, flags, 5);
             gdImageLine(im, 0, 30, 59, 30, gdStyledBrushed);
             gdImagePtr tl = gdImageCreate(2, 2);
             gdImageColorAllocate(tl, 255, 0, 0);
             gdImageColorAllocate(tl, 0, 255, 0);
             gdImageSetPixel(tl, 1, 1, 1);
             // gd maps the tile's colours into the main image when the tile is set. Red is found
             // at index 2, but green is new and takes index 4, so both sides must set the tile at
             // the same stage.
             gdImageSetTile(im, tl);
             gdImageFilledRectangle(im, 40, 0, 59, 8, gdTiled);
             gdImageFill(im, 1, 1, gdTiled);
             // The images stay alive in the script too; these copies are ours.
         }},
        {"copies",
         "create src 10 10\n"
         "colorallocate src g 0 255 0\n"
         "colorallocate src k 0 0 0\n"
         "line src 0 0 9 9 k\n"
         "colortransparent src k\n"
         "copy img src 2 2 0 0 10 10\n"
         "copy img src 55 35 0 0 10 10\n"
         "copyresized img src 20 5 0 0 30 20 10 10\n"
         "copyresized img src 0 30 5 5 8 8 3 3\n"
         "copy img img 40 30 0 0 10 10\n",
         [](gdImagePtr im) {
             gdImagePtr src = gdImageCreate(10, 10);
             gdImageColorAllocate(src, 0, 255, 0);
             gdImageColorAllocate(src, 0, 0, 0);
             gdImageLine(src, 0, 0, 9, 9, 1);
             // The diagonal is transparent, so the copies leave the main image visible there.
             gdImageColorTransparent(src, 1);
             gdImageCopy(im, src, 2, 2, 0, 0, 10, 10);
             // Ten pixels from 55,35 reach 64,44, past the last pixel 59,39, so this copy is
             // clipped.
             gdImageCopy(im, src, 55, 35, 0, 0, 10, 10);
             gdImageCopyResized(im, src, 20, 5, 0, 0, 30, 20, 10, 10);
             gdImageCopyResized(im, src, 0, 30, 5, 5, 8, 8, 3, 3);
             // Source and target are one image, but the two areas do not overlap.
             gdImageCopy(im, im, 40, 30, 0, 0, 10, 10);
             gdImageDestroy(src);
         }},
        {"colours",
         "colordeallocate img red\n"
         "colorallocate img green 0 255 0\n"
         "filledrectangle img 0 0 10 10 green\n"
         "colortransparent img blue\n"
         "interlace img 1\n",
         [](gdImagePtr im) {
             // Deallocating red frees index 2, and gd gives the first free index to the next new
             // colour, so green takes over 2.
             gdImageColorDeallocate(im, 2);
             int green = gdImageColorAllocate(im, 0, 255, 0);
             gdImageFilledRectangle(im, 0, 0, 10, 10, green);
             gdImageColorTransparent(im, 3);
             gdImageInterlace(im, 1);
         }},
    };
    for (const DrawCase& c : cases) {
        runscript(base + c.script);
        // Built anew for each case, because the drawing changes both pixels and palette.
        gdImagePtr im = directbase();
        c.direct(im);
        EXPECT_EQ(kelgif("img"), gifof(im)) << c.family;
        gdImageDestroy(im);
    }
}

TEST(Drawing, StockImagesAsDirectGdCalls) {
    const struct {
        int id, w, h, colours;
    } cases[] = {{0, 350, 250, 3}, {1, 350, 250, 10}, {2, 35, 25, 10}};
    // The palette shared by the stock images: image 0 has the first three colours, the others all
    // ten. Index 0 is the background and is transparent; index 2 is the black that the script uses
    // by name.
    const int rgb[10][3] = {{192, 192, 192}, {255, 255, 255}, {0, 0, 0},   {255, 0, 0},
                            {255, 127, 0},   {255, 255, 0},   {0, 255, 0}, {0, 0, 255},
                            {127, 0, 255},   {255, 0, 255}};
    for (auto& c : cases) {
        runscript("stockimage s " + std::to_string(c.id) + "\nline s 0 0 20 20 black\n");
        gdImagePtr im = gdImageCreate(c.w, c.h);
        for (int i = 0; i < c.colours; i++)
            gdImageColorAllocate(im, rgb[i][0], rgb[i][1], rgb[i][2]);
        gdImageColorTransparent(im, 0);
        gdImageInterlace(im, 1);
        gdImageLine(im, 0, 0, 20, 20, 2);
        EXPECT_EQ(kelgif("s"), gifof(im)) << c.id;
        gdImageDestroy(im);
    }
}

// Every glyph of every font lands inside the font's cell.
TEST(Drawing, FontsDrawInsideTheirCells) {
    for (int slot = 0; slot < 21; slot++) {
        init();
        gdFontPtr font = Font[slot].font;
        ASSERT_NE(font, nullptr);
        std::string script = "create img 80 80\ncolorallocate img white 255 255 255\n"
                             "colorallocate img black 0 0 0\n";
        runscript(script);
        // Looked up after runscript, whose init() starts the images afresh; a pointer from before
        // it could not be used.
        vekkel* kel = kelbyname("img");
        ASSERT_NE(kel, nullptr);
        int inked = 0;
        // The glyphs are drawn over each other at 20,20 without clearing, so one scan afterwards
        // checks 93 characters at once. The margin of 20 pixels makes ink to the left of the cell
        // or above it visible.
        for (int c = 33; c < 127; c++) {
            if (c == '"') continue; // a word never starts with a plain double quote
            char ch[2] = {static_cast<char>(c), 0};
            // The quotes keep characters such as # a plain word of the command.
            std::string line =
                std::string("char img ") + Font[slot].name + " 20 20 \"" + ch + "\" black\n";
            // vektokenize takes a writable, NUL-terminated line, so the text is copied.
            std::vector<char> buf(line.begin(), line.end());
            buf.push_back('\0');
            vekwords words = {};
            int count = vektokenize(buf.data(), words);
            vekcommand(count, words);
            vekargdestroy(count, words);
        }
        for (int y = 0; y < 80; y++)
            for (int x = 0; x < 80; x++) {
                // Index 1 is black, the second colour allocated; anything else is background.
                if (gdImageGetPixel(kel->im, x, y) != 1) continue;
                inked++;
                EXPECT_TRUE(x >= 20 && x < 20 + font->w && y >= 20 && y < 20 + font->h)
                    << Font[slot].name << " at " << x << "," << y;
            }
        // A font that drew nothing would pass the cell check without a single pixel being tested.
        EXPECT_GT(inked, 0) << Font[slot].name;
    }
}

TEST(Drawing, FontSlotsHoldTheNamedFonts) {
    init();
    const struct {
        const char* name;
        gdFontPtr font;
    } cases[] = {{"gdfontsmall", gdFontGetSmall()}, {"gdfontlarge", gdFontGetLarge()},
                 {"gdfont10x20", gdFont10x20},      {"gdfont12x24", gdFont12x24},
                 {"gdfont5x8", gdFont5x8},          {"gdfont9x15bold", gdFont9x15bold},
                 {"gdfontgiant", gdFontGetGiant()}, {"gdfontmediumbold", gdFontGetMediumBold()},
                 {"gdfonttiny", gdFontGetTiny()}};
    for (auto& c : cases)
        EXPECT_EQ(fontbyname(c.name)->font, c.font) << c.name;
}

// br is brush and tile of img and also its own brush when it is destroyed. Drawing with the
// missing brush and tile must change nothing. The result can equal the plain base only because
// black is already in img's palette, so setting them added no colour.
TEST(Drawing, DestroyedBrushAndTileAreNoLongerUsed) {
    runscript(std::string(base) +
              "create br 3 3\ncolorallocate br k 0 0 0\nsetbrush img br\nsettile img br\n"
              "setbrush br br\ndestroy br\n"
              "line img 0 0 59 39 gdBrushed\nfill img 1 30 gdTiled\n");
    vekkel* kel = kelbyname("img");
    EXPECT_EQ(kel->im->brush, nullptr);
    EXPECT_EQ(kel->im->tile, nullptr);
    gdImagePtr im = directbase();
    EXPECT_EQ(kelgif("img"), gifof(im));
    gdImageDestroy(im);
}

} // namespace
