// Shared parts of the plot programs: the palette, fonts and text, round tick
// steps, and writing a picture as PNG or GIF without leaving a half-written
// file behind.
#pragma once

#include <gd.h>

#include <string>
#include <vector>

namespace plot {

struct Rgb {
    int r, g, b;
};

// The colour at t (0 to 1) of the viridis scale, interpolated between its
// eleven published stops.
Rgb viridis(double t);

// Colours for levels 1..count from best to worst: viridis from its darkest
// stop to t = Worst_level_t, so that every colour has at least 3:1 contrast
// on white (viridis reaches 3:1 at about t = 0.6).
inline constexpr double Worst_level_t = 0.58;
std::vector<Rgb> level_colours(int count);

// Fixed colours of the pictures (Okabe-Ito vermillion for highlights).
inline constexpr Rgb White{255, 255, 255};
inline constexpr Rgb Black{0, 0, 0};
inline constexpr Rgb Grey{150, 150, 150};
inline constexpr Rgb LightGrey{225, 225, 225};
inline constexpr Rgb Vermillion{213, 94, 0};

int colour(gdImagePtr im, Rgb c);

// The fonts the programs use, largest first: vek's sixteen extra fonts and
// gd's own five, each once by its cell size (bold where both exist).
const std::vector<gdFontPtr>& fonts_by_size();

// The largest font in which `text` is at most max_w pixels wide and whose
// cell is at most max_h pixels high; the smallest font when none fits.
gdFontPtr fit_font(const std::string& text, int max_w, int max_h);
// The largest font whose cell is at most max_w by max_h.
gdFontPtr fit_cell(int max_w, int max_h);

inline int text_width(gdFontPtr f, const std::string& s) {
    return f->w * static_cast<int>(s.size());
}

void text_at(gdImagePtr im, gdFontPtr f, int x, int y, const std::string& s, int c);
void text_centred(gdImagePtr im, gdFontPtr f, int cx, int y, const std::string& s, int c);
void text_right(gdImagePtr im, gdFontPtr f, int right, int y, const std::string& s, int c);
// Text read upward, centred on cy, its top row of glyph cells at x.
void text_up(gdImagePtr im, gdFontPtr f, int x, int cy, const std::string& s, int c);

// A step of the 1-2-5 series such that [lo, hi] holds at most max_ticks
// multiples of it.
long tick_step(long lo, long hi, int max_ticks);

// Lines of at most `chars` characters, cut at blanks where possible, for a
// title wider than the picture.
std::vector<std::string> wrap_text(const std::string& s, std::size_t chars);

enum class Format { png, gif, none };
// PNG or GIF by the name's extension (any case).
Format format_of(const std::string& path);

// Writes the picture to a temporary file beside `path` and renames it to
// `path` once complete. On failure nothing is left behind; the reason is
// put in `err` and false is returned.
bool write_picture(gdImagePtr im, const std::string& path, std::string& err);

// Formats a number with `decimals` digits after the point.
std::string fixed(double v, int decimals);

} // namespace plot
