/*
 * Chooses colours, fonts, tick steps and text positions for gd pictures, and stores a finished
 * picture on disk. Most helpers stand alone, but the text functions share text_width, which
 * multiplies the byte count by the cell width, so placing a string is plain arithmetic. Both fit
 * functions scan the one table from fonts_by_size and depend on its order. write_picture takes the
 * format from format_of, encodes in memory, writes a temporary file and renames it as the last
 * step.
 */
#include "picture.h"

#include "extrafonts.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plot {

Rgb viridis(double t) {
    // The eleven stops of viridis at t = 0, 0.1, ..., 1.
    static const Rgb stops[11] = {{0x44, 0x01, 0x54}, {0x48, 0x24, 0x75}, {0x41, 0x44, 0x87},
                                  {0x35, 0x5f, 0x8d}, {0x2a, 0x78, 0x8e}, {0x21, 0x91, 0x8c},
                                  {0x22, 0xa8, 0x84}, {0x44, 0xbf, 0x70}, {0x7a, 0xd1, 0x51},
                                  {0xbd, 0xdf, 0x26}, {0xfd, 0xe7, 0x25}};
    // Written as a negation so that NaN also lands here; converting NaN to int below would be
    // undefined.
    if (!(t > 0)) return stops[0];
    if (t >= 1) return stops[10];
    // Since t is below 1, k is at most 9 and stops[k + 1] exists. For t = 0.25, x is 2.5, so k = 2
    // and f = 0.5: red goes halfway from 65 to 53, giving 59.
    const double x = t * 10;
    const int k = static_cast<int>(x);
    const double f = x - k;
    auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
    return {mix(stops[k].r, stops[k + 1].r), mix(stops[k].g, stops[k + 1].g),
            mix(stops[k].b, stops[k + 1].b)};
}

std::vector<Rgb> level_colours(int count) {
    std::vector<Rgb> out;
    // A single level takes t = 0, which avoids dividing by zero. Three levels get t = 0, 0.29 and
    // 0.58; a count of zero or less gives an empty list.
    for (int k = 0; k < count; ++k)
        out.push_back(viridis(count == 1 ? 0.0 : Worst_level_t * k / (count - 1)));
    return out;
}

int colour(gdImagePtr im, Rgb c) {
    // Reusing an exact match keeps repeated calls for one colour from filling the 256 entries of a
    // palette image.
    const int exact = gdImageColorExact(im, c.r, c.g, c.b);
    return exact >= 0 ? exact : gdImageColorAllocate(im, c.r, c.g, c.b);
}

const std::vector<gdFontPtr>& fonts_by_size() {
    // The order is part of the contract: the fit functions return the first font that fits, and
    // fall back on the last one.
    static const std::vector<gdFontPtr> fonts = {gdFont12x24, gdFont10x20, gdFont9x15, gdFont8x16,
                                                 gdFont8x13,  gdFont7x14,  gdFont7x13, gdFont6x13,
                                                 gdFont6x12,  gdFont6x10,  gdFont6x9,  gdFont5x8};
    return fonts;
}

gdFontPtr fit_font(const std::string& text, int max_w, int max_h) {
    // For 20 characters in 130 pixels, width 7 needs 140 and fails, while width 6 needs 120 and
    // passes if the height does too. The fallback font may still overflow the box.
    for (gdFontPtr f : fonts_by_size())
        if (text_width(f, text) <= max_w && f->h <= max_h) return f;
    return fonts_by_size().back();
}

gdFontPtr fit_cell(int max_w, int max_h) {
    for (gdFontPtr f : fonts_by_size())
        if (f->w <= max_w && f->h <= max_h) return f;
    return fonts_by_size().back();
}

namespace {
// gd takes the text as unsigned char*; it does not change it.
unsigned char* gd_text(const std::string& s) {
    return reinterpret_cast<unsigned char*>(const_cast<char*>(s.c_str()));
}
} // namespace

void text_at(gdImagePtr im, gdFontPtr f, int x, int y, const std::string& s, int c) {
    gdImageString(im, f, x, y, gd_text(s), c);
}

void text_centred(gdImagePtr im, gdFontPtr f, int cx, int y, const std::string& s, int c) {
    text_at(im, f, cx - text_width(f, s) / 2, y, s, c);
}

void text_right(gdImagePtr im, gdFontPtr f, int right, int y, const std::string& s, int c) {
    text_at(im, f, right - text_width(f, s), y, s, c);
}

void text_up(gdImagePtr im, gdFontPtr f, int x, int cy, const std::string& s, int c) {
    // gd draws upward from the given y, so the start lies half the text's length below cy.
    gdImageStringUp(im, f, x, cy + text_width(f, s) / 2, gd_text(s), c);
}

long tick_step(long lo, long hi, int max_ticks) {
    const long span = hi >= lo ? hi - lo + 1 : 1;
    for (long s = 1;; s *= 10) {
        for (long m : {1L, 2L, 5L}) {
            // The first multiple is lo rounded up. Division truncates toward zero, which already
            // rounds a negative lo up: -7 with step 5 gives -5.
            const long step = s * m;
            // Multiples of step within [lo, hi].
            const long first = (lo > 0 ? (lo + step - 1) / step : lo / step) * step;
            const long count = first > hi ? 0 : (hi - first) / step + 1;
            // For 1 to 100 and 6 ticks, step 10 gives 10 multiples and step 20 gives 5, so 20 is
            // returned. The span test ends the search even when max_ticks is below 1.
            if (count <= max_ticks || step >= span) return step;
        }
        if (s > 100000000L) return s;
    }
}

std::vector<std::string> wrap_text(const std::string& s, std::size_t chars) {
    std::vector<std::string> lines;
    // With zero characters a cut would never move forward and the loop would not end.
    if (chars == 0) chars = 1;
    std::size_t pos = 0;
    while (s.size() - pos > chars) {
        // The search includes the character just past the limit, so a line may fill the width
        // exactly: "energy dot plot" at 10 gives "energy dot" and "plot".
        std::size_t cut = s.rfind(' ', pos + chars);
        // No blank after pos means one overlong word, which is cut hard at the limit.
        if (cut == std::string::npos || cut <= pos) cut = pos + chars;
        lines.push_back(s.substr(pos, cut - pos));
        pos = cut;
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
    }
    if (pos < s.size() || lines.empty()) lines.push_back(s.substr(pos));
    return lines;
}

Format format_of(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder name, as in "v1.2/out".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Format::none;
    std::string ext = path.substr(dot + 1);
    for (char& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "png") return Format::png;
    if (ext == "gif") return Format::gif;
    return Format::none;
}

bool write_picture(gdImagePtr im, const std::string& path, std::string& err) {
    const Format fmt = format_of(path);
    int size = 0;
    // Every format but png is encoded as GIF, even Format::none, so callers check the name first.
    // The bytes belong to gd and go back through gdFree.
    void* bytes = fmt == Format::png ? gdImagePngPtr(im, &size) : gdImageGifPtr(im, &size);
    if (!bytes || size <= 0) {
        if (bytes) gdFree(bytes);
        err = path + ": the picture could not be encoded";
        return false;
    }
    // The temporary file lies in the destination's folder, so that the
    // rename cannot cross file systems.
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = dir + "." + base + ".XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        err = path + ": " + std::strerror(errno);
        gdFree(bytes);
        return false;
    }
    tmp = name.data();
    // mkstemp makes the file private; a picture gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    int saved = 0;
    if (fchmod(fd, 0666 & ~mask) != 0) saved = errno;
    const char* p = static_cast<const char*>(bytes);
    std::size_t left = static_cast<std::size_t>(size);
    // A write may take only part of the bytes. An interrupted one is repeated, and one that takes
    // nothing becomes EIO because errno would not tell.
    while (saved == 0 && left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            saved = w < 0 ? errno : EIO;
        } else {
            p += w;
            left -= static_cast<std::size_t>(w);
        }
    }
    gdFree(bytes);
    // Closing can still report a failed write, so it comes before the rename; saved keeps the
    // first error.
    if (::close(fd) != 0 && saved == 0) saved = errno;
    if (saved == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) saved = errno;
    if (saved != 0) {
        ::unlink(tmp.c_str());
        err = path + ": " + std::strerror(saved);
        return false;
    }
    return true;
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // "-0.0" reads as a sign error in a legend.
    std::string s = buf;
    // Only a text made wholly of minus, zeros and point loses its sign: -0.04 with one decimal
    // becomes "0.0", while "-0.5" stays.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

} // namespace plot
