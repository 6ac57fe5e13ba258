// Expands the packed glyph rows of a generated font into gd's font layout at
// compile time: one byte (0 or 1) per pixel, glyph after glyph, row after row.
#pragma once

namespace vekfonts {

template <int W, int H> struct FontPixels { char px[256 * W * H]; };

// rows holds 256 glyphs of H rows each; bit W-1 of a row is its leftmost pixel.
template <int W, int H>
constexpr FontPixels<W, H> expandfont(const unsigned short (&rows)[256 * H]) {
    static_assert(W >= 1 && W <= 16 && H >= 1);
    FontPixels<W, H> f{};
    for (int r = 0; r < 256 * H; ++r)
        for (int x = 0; x < W; ++x)
            f.px[r * W + x] = static_cast<char>((rows[r] >> (W - 1 - x)) & 1);
    return f;
}

} // namespace vekfonts
