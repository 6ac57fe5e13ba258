// gd's image file format for palette images.
//
// Current layout (all words and integers big-endian):
//   word 65535, word width, word height, byte 0 (not true-colour),
//   word colour count, int32 transparent index (-1 for none),
//   256 palette entries of red, green, blue, alpha bytes,
//   width x height pixel bytes, row after row.
// Older layout, read only: no signature (the first word is the width),
//   byte colour count, word transparent index (257 for none),
//   256 palette entries of red, green, blue bytes, then the pixels.
// A signature of 65534 marks a true-colour file, which vek does not read.
#include "gdformat.h"

#include <vector>

namespace {

constexpr int SIG_PALETTE = 65535;
constexpr int SIG_TRUECOLOR = 65534;
constexpr int OLD_NO_TRANSPARENT = 257;
constexpr int PALETTE_SIZE = gdMaxColors; // 256 entries in every file

bool getbytes(FILE* in, unsigned char* buf, size_t n) {
    return std::fread(buf, 1, n, in) == n;
}

bool getbyte(FILE* in, int& v) {
    unsigned char b[1];
    if (!getbytes(in, b, 1)) return false;
    v = b[0];
    return true;
}

bool getword(FILE* in, int& v) {
    unsigned char b[2];
    if (!getbytes(in, b, 2)) return false;
    v = (b[0] << 8) | b[1];
    return true;
}

bool getint32(FILE* in, long& v) {
    unsigned char b[4];
    if (!getbytes(in, b, 4)) return false;
    unsigned long u = (static_cast<unsigned long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    v = u >= 0x80000000UL ? static_cast<long>(u) - 0x100000000L : static_cast<long>(u);
    return true;
}

void putword(std::vector<unsigned char>& out, int v) {
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
    out.push_back(static_cast<unsigned char>(v & 0xff));
}

void putint32(std::vector<unsigned char>& out, long v) {
    unsigned long u = static_cast<unsigned long>(v) & 0xffffffffUL;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>((u >> shift) & 0xff));
}

} // namespace

bool vekimagesizewithin(long w, long h) {
    return w <= VEK_MAX_SIDE && h <= VEK_MAX_SIDE && w * h <= VEK_MAX_PIXELS;
}

bool vekimagesizeok(long w, long h) {
    return w >= 1 && h >= 1 && vekimagesizewithin(w, h);
}

int vekgdwrite(gdImagePtr im, FILE* out) {
    if (!im || !out || gdImageTrueColor(im)) return -1;
    const int w = gdImageSX(im), h = gdImageSY(im);
    // The file holds sizes and the colour count in 16-bit words.
    if (w < 0 || h < 0 || w > 65535 || h > 65535) return -1;
    if (im->colorsTotal < 0 || im->colorsTotal > PALETTE_SIZE) return -1;

    std::vector<unsigned char> head;
    putword(head, SIG_PALETTE);
    putword(head, w);
    putword(head, h);
    head.push_back(0);
    putword(head, im->colorsTotal);
    putint32(head, im->transparent);
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        head.push_back(static_cast<unsigned char>(im->red[i]));
        head.push_back(static_cast<unsigned char>(im->green[i]));
        head.push_back(static_cast<unsigned char>(im->blue[i]));
        head.push_back(static_cast<unsigned char>(im->alpha[i]));
    }
    if (std::fwrite(head.data(), 1, head.size(), out) != head.size()) return -1;
    for (int y = 0; y < h; ++y)
        if (std::fwrite(im->pixels[y], 1, w, out) != static_cast<size_t>(w)) return -1;
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : -1;
}

gdImagePtr vekgdread(FILE* in) {
    if (!in) return nullptr;
    int first = 0, w = 0, h = 0;
    if (!getword(in, first)) return nullptr;
    if (first == SIG_TRUECOLOR) return nullptr;
    const bool current = first == SIG_PALETTE;
    if (current) {
        if (!getword(in, w) || !getword(in, h)) return nullptr;
    } else {
        w = first;
        if (!getword(in, h)) return nullptr;
    }
    if (!vekimagesizeok(w, h)) return nullptr;

    int count = 0;
    long transparent = -1;
    if (current) {
        int truecolor = 0;
        if (!getbyte(in, truecolor) || truecolor != 0) return nullptr;
        if (!getword(in, count) || count > PALETTE_SIZE) return nullptr;
        if (!getint32(in, transparent)) return nullptr;
    } else {
        int t = 0;
        if (!getbyte(in, count) || !getword(in, t)) return nullptr;
        transparent = t == OLD_NO_TRANSPARENT ? -1 : t;
    }
    // An index past the 256 entries would let gd write outside its palette
    // arrays; one at or above the colour count is kept as it is.
    if (transparent < -1 || transparent >= PALETTE_SIZE) return nullptr;

    const int entry = current ? 4 : 3;
    unsigned char pal[PALETTE_SIZE * 4];
    if (!getbytes(in, pal, static_cast<size_t>(PALETTE_SIZE * entry))) return nullptr;

    gdImagePtr im = gdImageCreate(w, h);
    if (!im) return nullptr;
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        im->red[i] = pal[i * entry];
        im->green[i] = pal[i * entry + 1];
        im->blue[i] = pal[i * entry + 2];
        im->alpha[i] = current ? pal[i * entry + 3] : gdAlphaOpaque;
        im->open[i] = i < count ? 0 : 1;
    }
    im->colorsTotal = count;
    im->transparent = static_cast<int>(transparent);
    for (int y = 0; y < h; ++y)
        if (!getbytes(in, im->pixels[y], static_cast<size_t>(w))) {
            gdImageDestroy(im);
            return nullptr;
        }
    return im;
}
