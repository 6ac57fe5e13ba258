// Converts one BDF bitmap font into a C++ source file holding a fixed-cell
// gd font of 256 characters (codes 0 to 255) for vek.
//
// Usage: bdf2vek NAME W H SOURCE < font.bdf > fontNAME.cpp
//   NAME    suffix of the generated symbol vekfontNAME (e.g. 6x13bold)
//   W, H    cell width and height
//   SOURCE  file name recorded in the header comment
//
// Each glyph is placed in the cell by its BDF metrics: the baseline lies
// FONT_ASCENT rows below the top of the cell and the glyph's bounding box is
// offset from the origin by its BBX offsets. Pixels falling outside the cell
// are dropped; codes the font lacks get a blank glyph.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& why, int lineno) {
    std::fprintf(stderr, "bdf2vek: line %d: %s\n", lineno, why.c_str());
    std::exit(1);
}

bool parseint(const std::string& s, long lo, long hi, long& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Value of a quoted property such as COPYRIGHT "text": the text without quotes.
std::string unquote(const std::string& rest) {
    std::string s = rest;
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    std::string out;
    for (char c : s)
        if (c != '\n' && c != '\r') out += c;
    return out;
}

std::string cleancomment(const std::string& s) {
    std::string out;
    for (char c : s)
        out += (c == '*' || c == '/' || static_cast<unsigned char>(c) < 32) ? ' ' : c;
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bdf2vek NAME W H SOURCE < font.bdf\n");
        return 2;
    }
    const std::string name = argv[1];
    long w = 0, h = 0;
    if (!parseint(argv[2], 1, 16, w) || !parseint(argv[3], 1, 64, h)) {
        std::fprintf(stderr, "bdf2vek: cell must be 1..16 wide and 1..64 high\n");
        return 2;
    }
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            std::fprintf(stderr, "bdf2vek: NAME must be letters and digits\n");
            return 2;
        }

    std::vector<unsigned> rows(256 * h, 0);
    std::vector<bool> present(256, false);
    std::string fontname, copyright, notice;
    long ascent = -1;
    int lineno = 0;

    // Per-glyph state.
    bool inchar = false, inbitmap = false;
    long enc = -1, bw = 0, bh = 0, bx = 0, by = 0, brow = 0;

    std::string line;
    while (std::getline(std::cin, line)) {
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::string key;
        in >> key;
        std::string rest;
        std::getline(in >> std::ws, rest);

        if (inbitmap) {
            if (key == "ENDCHAR") {
                inbitmap = inchar = false;
                if (brow != bh) fail("glyph has too few bitmap rows", lineno);
                continue;
            }
            if (brow >= bh) fail("glyph has too many bitmap rows", lineno);
            if (static_cast<long>(key.size()) * 4 < bw) fail("bitmap row too short", lineno);
            long y = ascent - (by + bh) + brow;
            for (long i = 0; i < bw; ++i) {
                int nib = hexval(key[i / 4]);
                if (nib < 0) fail("bad hex digit in bitmap", lineno);
                if (!((nib >> (3 - i % 4)) & 1)) continue;
                long x = bx + i;
                if (enc < 0 || x < 0 || x >= w || y < 0 || y >= h) continue;
                rows[enc * h + y] |= 1u << (w - 1 - x);
            }
            ++brow;
            continue;
        }

        if (key == "FONT") {
            fontname = rest;
        } else if (key == "FONT_ASCENT") {
            if (!parseint(rest, 0, 1000, ascent)) fail("bad FONT_ASCENT", lineno);
        } else if (key == "COPYRIGHT") {
            copyright = unquote(rest);
        } else if (key == "NOTICE") {
            notice = unquote(rest);
        } else if (key == "STARTCHAR") {
            if (inchar) fail("STARTCHAR inside a glyph", lineno);
            inchar = true;
            enc = -1;
            bw = bh = bx = by = 0;
        } else if (key == "ENCODING" && inchar) {
            long e = 0;
            std::istringstream es(rest);
            std::string first;
            es >> first;
            // Codes outside 0..255 (and -1, "no standard code") are skipped.
            enc = (parseint(first, -1000000, 1000000, e) && e >= 0 && e <= 255) ? e : -1;
            if (enc >= 0 && present[enc]) fail("code defined twice", lineno);
        } else if (key == "BBX" && inchar) {
            std::istringstream bs(rest);
            std::string a, b, c, d;
            bs >> a >> b >> c >> d;
            if (!parseint(a, 0, 256, bw) || !parseint(b, 0, 256, bh) ||
                !parseint(c, -256, 256, bx) || !parseint(d, -256, 256, by))
                fail("bad BBX", lineno);
        } else if (key == "BITMAP" && inchar) {
            if (ascent < 0) fail("BITMAP before FONT_ASCENT", lineno);
            inbitmap = true;
            brow = 0;
            if (enc >= 0) present[enc] = true;
        }
    }
    if (inchar || inbitmap) fail("file ends inside a glyph", lineno);

    int count = 0;
    for (bool p : present)
        count += p;
    std::printf("// Generated by tools/fontgen/genfonts.sh from %s; do not edit.\n",
                cleancomment(argv[4]).c_str());
    std::printf("// Font: %s\n", cleancomment(fontname).c_str());
    if (!copyright.empty())
        std::printf("// Copyright property: %s\n", cleancomment(copyright).c_str());
    if (!notice.empty()) std::printf("// Notice property: %s\n", cleancomment(notice).c_str());
    std::printf("// Cell %ldx%ld, codes 0 to 255, %d glyphs from the font, the rest blank.\n", w, h,
                count);
    std::printf("// Each row below is one glyph; bit %ld of a value is the leftmost pixel.\n",
                w - 1);
    std::printf("// clang-format off\n");
    std::printf("#include \"fontpixels.h\"\n#include <gd.h>\n\nnamespace {\n\n");
    std::printf("constexpr unsigned short rows[256 * %ld] = {\n", h);
    const int digits = w > 12 ? 4 : w > 8 ? 3 : 2;
    for (int c = 0; c < 256; ++c) {
        std::printf("/* %3d */", c);
        for (long y = 0; y < h; ++y)
            std::printf(" 0x%0*x,", digits, rows[c * h + y]);
        std::printf("\n");
    }
    std::printf("};\n\n");
    std::printf("constinit vekfonts::FontPixels<%ld, %ld> pixels = vekfonts::expandfont<%ld, "
                "%ld>(rows);\n\n",
                w, h, w, h);
    std::printf("} // namespace\n\n");
    std::printf("gdFont vekfont%s = {256, 0, %ld, %ld, pixels.px};\n", name.c_str(), w, h);
    return 0;
}
