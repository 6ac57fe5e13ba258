// The gd-format layer: round trips, the exact byte layout, the older layout,
// and malformed or random input that must be refused without a crash.
#include "gdformat.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// An in-memory file holding the given bytes, positioned at its start.
FILE* filewith(const Bytes& b) {
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    // Moves back to the start, which C also requires between writing and reading on one stream.
    std::rewind(f);
    return f;
}

Bytes written(gdImagePtr im) {
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(vekgdwrite(im, f), 0);
    // The position after the write is taken as the length, so this counts on vekgdwrite leaving
    // the stream at the end of its output.
    long n = std::ftell(f);
    Bytes b(static_cast<size_t>(n));
    std::rewind(f);
    EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
    std::fclose(f);
    return b;
}

gdImagePtr readback(const Bytes& b) {
    FILE* f = filewith(b);
    // The stream is closed here, not by vekgdread. The result is null for refused input; otherwise
    // the caller has to destroy the image.
    gdImagePtr im = vekgdread(f);
    std::fclose(f);
    return im;
}

void putw(Bytes& b, int v) {
    // High byte first, and just the low 16 bits: 300 becomes 01 2c.
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

// A file in the current layout; palette entry i is (i, 255 - i, i / 2, alpha 0),
// pixels p.
Bytes currentfile(int sig, int w, int h, int truecolor, int count, long transparent,
                  const Bytes& pixels) {
    Bytes b;
    // The header takes 13 bytes: signature, width, height, a flag byte, a two-byte count and a
    // four-byte transparent index. Values go in unchecked, so the tests can build files that break
    // the rules.
    putw(b, sig);
    putw(b, w);
    putw(b, h);
    b.push_back(static_cast<unsigned char>(truecolor));
    putw(b, count);
    // Shifting an unsigned value gives a negative index its two's complement bytes, so -1 becomes
    // ff ff ff ff.
    unsigned long t = static_cast<unsigned long>(transparent);
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<unsigned char>(t >> s));
    // All 256 entries are written whatever the count says, which puts the pixels at byte 13 +
    // 1024.
    for (int i = 0; i < 256; ++i) {
        b.push_back(static_cast<unsigned char>(i));
        b.push_back(static_cast<unsigned char>(255 - i));
        b.push_back(static_cast<unsigned char>(i / 2));
        b.push_back(0);
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// A file in the older layout, palette as above without alpha.
Bytes oldfile(int w, int h, int count, int transparent, const Bytes& pixels) {
    Bytes b;
    // This layout has no signature: the width comes first, and the header is 7 bytes long with a
    // count of a single byte.
    putw(b, w);
    putw(b, h);
    b.push_back(static_cast<unsigned char>(count));
    putw(b, transparent);
    for (int i = 0; i < 256; ++i) {
        b.push_back(static_cast<unsigned char>(i));
        b.push_back(static_cast<unsigned char>(255 - i));
        b.push_back(static_cast<unsigned char>(i / 2));
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

struct RoundTrip {
    const char* what;
    int w, h, colours, transparent;
    bool strayPixels; // pixel bytes at or above the colour count
};

TEST(GdFormat, WriteThenReadKeepsEverything) {
    const RoundTrip cases[] = {
        {"one pixel, one colour", 1, 1, 1, -1, false},
        {"no colours at all", 4, 3, 0, -1, false},
        {"transparent colour", 7, 5, 3, 2, false},
        {"full palette", 31, 17, 256, 255, false},
        {"pixels and transparent beyond the count", 9, 4, 2, 200, true},
        {"wide strip", 300, 1, 5, 0, false},
        {"tall strip", 1, 300, 5, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gdImagePtr im = gdImageCreate(c.w, c.h);
        ASSERT_NE(im, nullptr);
        // 37 is odd, so the red values of up to 256 entries all differ, and i % 128 keeps alpha
        // within gd's 0 to 127. The assertion makes sure that colour i sits in slot i.
        for (int i = 0; i < c.colours; ++i)
            ASSERT_EQ(gdImageColorAllocateAlpha(im, (i * 37) & 255, (i * 91) & 255, (i * 13) & 255,
                                                i % 128),
                      i);
        // An index beyond the count, or -1 for none, is stored directly so that no palette entry
        // changes. gdImageColorTransparent also alters the alpha of the entry it marks.
        if (c.transparent >= 0 && c.transparent < c.colours)
            gdImageColorTransparent(im, c.transparent);
        else
            im->transparent = c.transparent;
        // Never 0, as the pixel formula takes a remainder by it: an image without colours gets
        // span 1, and all its pixels become 0.
        int span = c.strayPixels ? 256 : (c.colours > 0 ? c.colours : 1);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                im->pixels[y][x] = (x * 7 + y * 3) % span;

        Bytes b = written(im);
        EXPECT_EQ(b.size(), 13u + 1024u + static_cast<size_t>(c.w * c.h));
        gdImagePtr back = readback(b);
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(gdImageTrueColor(back));
        EXPECT_EQ(gdImageSX(back), c.w);
        EXPECT_EQ(gdImageSY(back), c.h);
        EXPECT_EQ(gdImageColorsTotal(back), c.colours);
        EXPECT_EQ(gdImageGetTransparent(back), c.transparent);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(back->red[i], im->red[i]) << i;
            EXPECT_EQ(back->green[i], im->green[i]) << i;
            EXPECT_EQ(back->blue[i], im->blue[i]) << i;
            EXPECT_EQ(back->alpha[i], im->alpha[i]) << i;
            // open is 0 for a slot in use and 1 for a free one, and the reader has to get both
            // right.
            EXPECT_EQ(back->open[i], i < c.colours ? 0 : 1) << i;
        }
        for (int y = 0; y < c.h; ++y)
            ASSERT_EQ(std::memcmp(back->pixels[y], im->pixels[y], c.w), 0) << "row " << y;
        // The next colour goes right after the ones read.
        if (c.colours < 256) {
            // gd hands out an open slot below the count first, so this also fails if the reader
            // left one there.
            EXPECT_EQ(gdImageColorAllocate(back, 1, 2, 3), c.colours);
        }
        gdImageDestroy(back);
        gdImageDestroy(im);
    }
}

TEST(GdFormat, BytesOfATwoByTwoImage) {
    gdImagePtr im = gdImageCreate(2, 2);
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(gdImageColorAllocate(im, 0x11, 0x22, 0x33), 0);
    ASSERT_EQ(gdImageColorAllocate(im, 0xff, 0x80, 0x01), 1);
    gdImageColorTransparent(im, 1); // gd marks the entry with alpha 127
    gdImageSetPixel(im, 1, 0, 1);
    gdImageSetPixel(im, 0, 1, 1);

    // In order: signature, width 2, height 2, flag 0, count 2, transparent index 1, then two
    // palette entries of four bytes each.
    Bytes want = {0xff, 0xff, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00,
                  0x00, 0x01, 0x11, 0x22, 0x33, 0x00, 0xff, 0x80, 0x01, 0x7f};
    want.resize(want.size() + 254 * 4, 0); // unused palette entries
    for (unsigned char p : {0, 1, 1, 0})
        want.push_back(p);
    EXPECT_EQ(written(im), want);

    // Without a transparent colour the index is written as -1.
    gdImagePtr plain = gdImageCreate(2, 2);
    Bytes b = written(plain);
    ASSERT_GE(b.size(), 13u);
    // Bytes 7 and 8 are the count, 0 here as no colour was allocated; the next four are the
    // transparent index.
    EXPECT_EQ(Bytes(b.begin() + 7, b.begin() + 13), (Bytes{0x00, 0x00, 0xff, 0xff, 0xff, 0xff}));
    gdImageDestroy(plain);
    gdImageDestroy(im);
}

TEST(GdFormat, ReadsTheOlderLayout) {
    struct Case {
        const char* what;
        // This layout marks a missing transparent colour with 257, which the reader turns into -1.
        int transparentword, transparent;
    } cases[] = {{"no transparent colour", 257, -1}, {"transparent index 1", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gdImagePtr im = readback(oldfile(3, 2, 2, c.transparentword, {0, 1, 0, 1, 1, 7}));
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(gdImageSX(im), 3);
        EXPECT_EQ(gdImageSY(im), 2);
        EXPECT_EQ(gdImageColorsTotal(im), 2);
        EXPECT_EQ(gdImageGetTransparent(im), c.transparent);
        // Entry 1 is (1, 254, 0), since 1 / 2 rounds down to 0.
        EXPECT_EQ(gdImageRed(im, 1), 1);
        EXPECT_EQ(gdImageGreen(im, 1), 254);
        EXPECT_EQ(gdImageBlue(im, 1), 0);
        EXPECT_EQ(gdImageAlpha(im, 1), gdAlphaOpaque);
        EXPECT_EQ(gdImageGetPixel(im, 1, 0), 1);
        EXPECT_EQ(gdImageGetPixel(im, 2, 1), 7); // beyond the count, kept
        gdImageDestroy(im);
    }
}

TEST(GdFormat, MalformedFilesAreRefused) {
    const Bytes pix6(6, 0);
    Bytes shortpix = currentfile(65535, 3, 2, 0, 2, -1, pix6);
    shortpix.pop_back();
    Bytes shortold = oldfile(3, 2, 2, 257, pix6);
    shortold.pop_back();
    Bytes shortpalette = currentfile(65535, 3, 2, 0, 2, -1, {});
    shortpalette.resize(13 + 1023);
    // Several cases sit just past a limit: 257 colours for a palette of 256, index 256 where 255
    // is the last, and -2 below the -1 that means none. In the older layout 257 means none, so 300
    // is tried there.
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"empty file", {}},
        {"one byte", {0xff}},
        {"signature only", {0xff, 0xff}},
        {"header cut in the transparent index", {0xff, 0xff, 0, 3, 0, 2, 0, 0, 2, 0xff}},
        {"palette cut short", shortpalette},
        {"last pixel missing", shortpix},
        {"older layout, last pixel missing", shortold},
        {"257 colours", currentfile(65535, 3, 2, 0, 257, -1, pix6)},
        {"65535 colours", currentfile(65535, 3, 2, 0, 65535, -1, pix6)},
        {"true-colour signature", currentfile(65534, 3, 2, 0, 2, -1, pix6)},
        {"true-colour flag", currentfile(65535, 3, 2, 1, 2, -1, pix6)},
        {"transparent index 256", currentfile(65535, 3, 2, 0, 2, 256, pix6)},
        {"transparent index -2", currentfile(65535, 3, 2, 0, 2, -2, pix6)},
        {"huge transparent index", currentfile(65535, 3, 2, 0, 2, 0x7fffffff, pix6)},
        {"older layout, transparent index 300", oldfile(3, 2, 2, 300, pix6)},
        {"zero width", currentfile(65535, 0, 2, 0, 2, -1, pix6)},
        {"zero height", currentfile(65535, 3, 0, 0, 2, -1, pix6)},
        {"width over 16384", currentfile(65535, 16385, 1, 0, 2, -1, pix6)},
        {"height 65533", currentfile(65535, 1, 65533, 0, 2, -1, pix6)},
        {"over 64 million pixels", currentfile(65535, 16384, 16384, 0, 2, -1, pix6)},
        {"older layout, huge sizes", oldfile(60000, 60000, 2, 257, pix6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gdImagePtr im = readback(c.data);
        EXPECT_EQ(im, nullptr);
        if (im) gdImageDestroy(im);
    }
}

TEST(GdFormat, RandomBytesNeverCrash) {
    // The raw output is used with %, so the sequence is the same with every standard library,
    // unlike that of a distribution.
    std::mt19937 rng(20261218);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b(rng() % 1200);
        for (auto& x : b)
            x = static_cast<unsigned char>(rng());
        // Most rounds start with a plausible header so the reader goes deeper.
        if (round % 3 != 0 && b.size() >= 13) {
            // 65535 and 65534 are the palette and true-colour signatures; 5 and 0 stand where the
            // older layout has its width. The writes below reach b[12], hence the check for 13
            // bytes.
            static const int firsts[] = {65535, 65534, 5, 0};
            int first = firsts[rng() % 4];
            b[0] = static_cast<unsigned char>(first >> 8);
            b[1] = static_cast<unsigned char>(first);
            b[2] = 0;
            b[3] = static_cast<unsigned char>(rng() % 8); // small sizes
            b[4] = 0;
            b[5] = static_cast<unsigned char>(rng() % 8);
            if (rng() % 2) b[6] = 0;                      // palette flag
            b[7] = static_cast<unsigned char>(rng() % 2); // count up to 511
            if (rng() % 2) std::memset(&b[9], 0xff, 4);   // no transparent colour
            // With sides of at most 7, a file in the current layout needs up to 1037 + 49 = 1086
            // bytes, so 1100 more are enough whatever the length was.
            if (round % 2) b.resize(b.size() + 1100, 0);  // room for palette and pixels
        }
        gdImagePtr im = readback(b);
        if (im) {
            EXPECT_TRUE(vekimagesizeok(gdImageSX(im), gdImageSY(im)));
            EXPECT_LE(gdImageColorsTotal(im), 256);
            EXPECT_GE(gdImageGetTransparent(im), -1);
            EXPECT_LT(gdImageGetTransparent(im), 256);
            gdImageDestroy(im);
            ++accepted;
        }
    }
    EXPECT_GT(accepted, 50) << "the plausible headers should often make a valid file";
}

TEST(GdFormat, WriterReportsFailures) {
    gdImagePtr tc = gdImageCreateTrueColor(2, 2);
    FILE* f = std::tmpfile();
    EXPECT_EQ(vekgdwrite(tc, f), -1) << "true-colour images have no palette file";
    std::fclose(f);
    gdImageDestroy(tc);

    // Writes to this device fail for lack of space. Stdio may hold data back until a flush, so
    // vekgdwrite has to notice the error itself; the result of the later fclose is not looked at.
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    gdImagePtr im = gdImageCreate(64, 64);
    EXPECT_EQ(vekgdwrite(im, full), -1) << "a full device is a failed write";
    std::fclose(full);
    gdImageDestroy(im);
}

// A side may be 1 to 16384 and the area up to 64,000,000 pixels. 8000 by 8000 is exactly that and
// passes, as does 16384 by 3906 with 63,995,904; 16384 by 3907 gives 64,012,288 and fails although
// both sides are in range.
TEST(GdFormat, SizeLimits) {
    struct Case {
        long w, h;
        bool ok;
    } cases[] = {
        {1, 1, true},        {16384, 1, true},     {1, 16384, true},    {8000, 8000, true},
        {16384, 3906, true}, {16384, 3907, false}, {8000, 8001, false}, {16385, 1, false},
        {1, 16385, false},   {0, 10, false},       {10, 0, false},      {-1, 10, false},
        {10, -5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vekimagesizeok(c.w, c.h), c.ok) << c.w << " x " << c.h;
}

} // namespace
