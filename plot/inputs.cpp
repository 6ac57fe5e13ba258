/*
 * Parses helix, p-num and ct text line by line into the caller's struct, returning "" on success
 * and a message otherwise, in which case the struct may be partly filled. Lines come through
 * next_line, are cut into fixed columns or words, and every integer passes parse_int before it is
 * used. The helix and p-num readers skip a bad record and note it in the warnings, while the ct
 * reader stops at the first bad line, since it finds the next header by counting base lines. The
 * readers append to what the struct already holds, so each call needs a fresh one.
 */
#include "inputs.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace plot {

// Keeps memory and output bounded on a badly broken file: with eight skipped lines, five are shown
// and more ends at 3.
void Warnings::add(long line, const std::string& why) {
    if (shown.size() < 5)
        shown.push_back("line " + std::to_string(line) + ": " + why + "; line skipped");
    else
        ++more;
}

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Next line without its line end (LF or CR LF); false at the end of input.
bool next_line(std::istream& in, std::string& line) {
    // A last line without a line end is still delivered; getline fails only when nothing is left
    // to read.
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool all_blank(std::string_view s) {
    for (char c : s)
        if (!blank(c)) return false;
    return true;
}

// An integer with optional blanks around it and an optional sign, of at
// most nine digits (so every sum the programs form stays far from overflow).
bool parse_int(std::string_view s, long& v) {
    // v is written only on success, so a caller's default survives a failed parse.
    std::size_t a = 0, b = s.size();
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    bool neg = false;
    // The sign is consumed here, so a second one, as in "+-5", fails the digit test below.
    if (a < b && (s[a] == '+' || s[a] == '-')) neg = s[a++] == '-';
    // Rejects an empty field, blanks only and a lone sign. Leading zeros count towards the nine
    // digits, and 999999999 still fits a 32-bit long.
    if (a == b || b - a > 9) return false;
    long x = 0;
    for (std::size_t k = a; k < b; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
        x = x * 10 + (s[k] - '0');
    }
    v = neg ? -x : x;
    return true;
}

// Splits at blanks and commas; a run of separators yields no empty word. The words are views into
// s, so the text behind s must outlive them.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t k = 0;
    while (k < s.size()) {
        while (k < s.size() && (blank(s[k]) || s[k] == ','))
            ++k;
        const std::size_t start = k;
        while (k < s.size() && !blank(s[k]) && s[k] != ',')
            ++k;
        if (k > start) out.push_back(s.substr(start, k - start));
    }
    return out;
}

std::string trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return std::string(s.substr(a, b - a));
}

} // namespace

std::string read_helix_file(std::istream& in, HelixFile& out) {
    const std::string expected =
        "expected a helix file as helixlevels writes it (a header line, then lines of level, "
        "length, istart, jstart and energy in columns of seven)";
    std::string line;
    // Line 1 is the column header; it is not interpreted.
    if (!next_line(in, line)) return "empty file; " + expected;
    long lineno = 1;
    while (next_line(in, line)) {
        ++lineno;
        if (all_blank(line)) continue;
        long f[5];
        // Four full columns take 28 characters, so 29 leaves at least one for the fifth, which may
        // be shorter than seven.
        bool ok = line.size() >= 29;
        // The fields are cut by position, not at blanks, so numbers that fill their columns may
        // touch. The loop stops at the first bad field, and f is read only when all five were set.
        for (int k = 0; ok && k < 5; ++k)
            ok = parse_int(std::string_view(line).substr(7 * k, 7), f[k]);
        if (!ok) {
            out.warnings.add(lineno, "not a helix record of five 7-column integers");
            continue;
        }
        if (f[0] < 1 || f[1] < 1) {
            out.warnings.add(lineno, "level and length must be at least 1");
            continue;
        }
        if (f[0] > 9999) {
            out.warnings.add(lineno, "level above 9999");
            continue;
        }
        // Tested before adding, so the total never exceeds the limit. Unlike a bad record, this
        // ends the reading.
        if (out.pairs + f[1] > Max_pairs)
            return "more than " + std::to_string(Max_pairs) + " base pairs; too many to draw";
        const Helix h{static_cast<int>(f[0]), static_cast<int>(f[1]), f[2], f[3], f[4]};
        // Bases touched by the pairs (i + k, j - k).
        const long a = std::min(h.i, h.j - h.length + 1);
        // Both ends of the helix count because i + k can pass j - k: i = 10, j = 11, length 3
        // gives the pairs 10-11, 11-10 and 12-9, so a = 9 and b = 12.
        const long b = std::max(h.j, h.i + h.length - 1);
        // The first helix sets the range outright; otherwise the initial 0 would remain as the
        // lowest base.
        if (out.helices.empty() || a < out.lo) out.lo = a;
        if (out.helices.empty() || b > out.hi) out.hi = b;
        out.max_level = std::max(out.max_level, h.level);
        out.pairs += h.length;
        out.helices.push_back(h);
    }
    if (out.helices.empty()) return "no helix record; " + expected;
    return "";
}

std::string read_pnum_file(std::istream& in, PnumFile& out) {
    const std::string expected = "expected a p-num file as pnum16 and pnum32 write it (lines of "
                                 "two integers: base number, p-num)";
    std::string line;
    long lineno = 0;
    double total = 0;
    bool any_line = false;
    while (next_line(in, line)) {
        ++lineno;
        any_line = true;
        if (all_blank(line)) continue;
        const auto w = words(line);
        long base = 0, p = 0;
        // words() also splits at commas, so without the comma test "1,234" would pass as base 1
        // with p-num 234.
        if (w.size() != 2 || line.find(',') != std::string::npos || !parse_int(w[0], base) ||
            !parse_int(w[1], p)) {
            out.warnings.add(lineno, "not a record of two integers (base, p-num)");
            continue;
        }
        if (p < 0) {
            out.warnings.add(lineno, "negative p-num");
            continue;
        }
        if (static_cast<long>(out.bases.size()) >= Max_pnum_bases)
            return "more than " + std::to_string(Max_pnum_bases) + " bases; too many to draw";
        if (out.bases.empty() || base < out.lo) out.lo = base;
        if (out.bases.empty() || base > out.hi) out.hi = base;
        out.max_pnum = std::max(out.max_pnum, p);
        total += static_cast<double>(p);
        out.bases.emplace_back(base, p);
    }
    if (!any_line) return "empty file; " + expected;
    if (out.bases.empty()) return "no p-num record; " + expected;
    // The mean is over accepted records, a repeated base counting each time; the check above rules
    // out division by zero.
    out.mean = total / static_cast<double>(out.bases.size());
    return "";
}

namespace {

const char* const Ct_expected =
    "expected a ct file (a header line beginning with the number of bases, then one line "
    "per base: index, base, previous, next, partner, number)";

// The number of bases, title and energy of a ct header; false when its
// first word is not a number.
bool ct_header(std::string_view line, long& n, std::string& title, bool& has_energy,
               double& energy) {
    const auto w = words(line);
    if (w.empty() || !parse_int(w[0], n)) return false;
    // The words point into line, so the pointer difference is the offset of the first word,
    // leading blanks included.
    std::string_view rest =
        line.substr(static_cast<std::size_t>(w[0].data() - line.data()) + w[0].size());
    has_energy = false;
    title = trimmed(rest);
    // "dG = -23.80  NAME", "ENERGY = -3.3  NAME": the number after the first
    // '=' of a word ending the energy's name, the rest as the title.
    const std::size_t eq = rest.find('=');
    if (eq != std::string_view::npos) {
        std::string_view after = rest.substr(eq + 1);
        std::size_t k = 0;
        while (k < after.size() && blank(after[k]))
            ++k;
        std::size_t e = k;
        while (e < after.size() && !blank(after[e]))
            ++e;
        // strtod needs a terminated string, which a view does not give. For " -23.80  NAME" after
        // the '=', k = 1 and e = 7, so num is "-23.80" and the title becomes "NAME".
        const std::string num(after.substr(k, e - k));
        char* end = nullptr;
        const double v = num.empty() ? 0 : std::strtod(num.c_str(), &end);
        // The whole word must be a number, and the range test also drops infinities and NaN. On
        // failure the title stays the full rest of the header, '=' included.
        if (!num.empty() && end && *end == '\0' && v > -1e6 && v < 1e6) {
            has_energy = true;
            energy = v;
            title = trimmed(after.substr(e));
        }
    }
    return true;
}

} // namespace

std::string read_ct_file(std::istream& in, long which, CtStructure& out) {
    std::string line;
    long lineno = 0;
    long structure = 0;
    for (;;) {
        // Find the next header: blank lines between structures are passed over.
        bool got = false;
        while (next_line(in, line)) {
            ++lineno;
            if (!all_blank(line)) {
                got = true;
                break;
            }
        }
        if (!got) {
            if (structure == 0) return "empty file; " + std::string(Ct_expected);
            return "holds " + std::to_string(structure) + " structure" +
                   (structure == 1 ? "" : "s") + "; structure " + std::to_string(which) +
                   " was asked for";
        }
        long n = 0;
        std::string title;
        bool has_energy = false;
        double energy = 0;
        if (!ct_header(line, n, title, has_energy, energy)) {
            if (structure == 0) return "not a ct file: " + std::string(Ct_expected);
            return "line " + std::to_string(lineno) +
                   ": not a ct header (the number of bases of the next structure)";
        }
        ++structure;
        // Applies to structures being passed over as well as to the wanted one.
        if (n < 1 || n > Max_ct_bases)
            return "line " + std::to_string(lineno) + ": structure " + std::to_string(structure) +
                   " has " + std::to_string(n) + " bases; 1 to " + std::to_string(Max_ct_bases) +
                   " can be drawn";
        const bool wanted = structure == which;
        if (wanted) {
            out.n = static_cast<int>(n);
            out.title = title;
            out.has_energy = has_energy;
            out.energy = energy;
            out.structures_before = structure - 1;
            out.letters.reserve(static_cast<std::size_t>(n));
            out.partner.reserve(static_cast<std::size_t>(n));
            out.number.reserve(static_cast<std::size_t>(n));
        }
        for (long i = 1; i <= n; ++i) {
            if (!next_line(in, line))
                return "structure " + std::to_string(structure) + " ends after " +
                       std::to_string(i - 1) + " of its " + std::to_string(n) + " base lines";
            ++lineno;
            const auto w = words(line);
            // number starts as i, so a line without a sixth word numbers the base by its position.
            long index = 0, prev = 0, next = 0, partner = 0, number = i;
            if (w.size() < 5 || !parse_int(w[0], index) || !parse_int(w[2], prev) ||
                !parse_int(w[3], next) || !parse_int(w[4], partner) ||
                (w.size() > 5 && !parse_int(w[5], number)))
                return "line " + std::to_string(lineno) +
                       ": not a ct base line (index, base, previous, next, partner, number)";
            // Passed-over structures are checked for form only, not for index order or partners.
            if (!wanted) continue;
            if (index != i)
                return "line " + std::to_string(lineno) + ": base index " + std::to_string(index) +
                       " where base " + std::to_string(i) + " was expected";
            // This range check is what makes partner usable as an index in the symmetry check at
            // the end.
            if (partner < 0 || partner > n || partner == i)
                return "line " + std::to_string(lineno) + ": base " + std::to_string(i) +
                       " has partner " + std::to_string(partner) + ", not 0 or another of the " +
                       std::to_string(n) + " bases";
            const unsigned char letter = static_cast<unsigned char>(w[1][0]);
            out.letters.push_back(std::isgraph(letter) ? static_cast<char>(letter) : '?');
            out.partner.push_back(static_cast<int>(partner));
            out.number.push_back(number);
        }
        if (wanted) break;
    }
    // Has to wait until all partners are read, since a base may name a later one. If base 3 lists
    // 10 but base 10 lists 0, the structure is refused; radial_layout relies on a symmetric table.
    for (int i = 1; i <= out.n; ++i) {
        const int p = out.partner[static_cast<std::size_t>(i - 1)];
        if (p != 0 && out.partner[static_cast<std::size_t>(p - 1)] != i)
            return "base " + std::to_string(i) + " pairs with " + std::to_string(p) +
                   ", but base " + std::to_string(p) + " pairs with " +
                   std::to_string(out.partner[static_cast<std::size_t>(p - 1)]) +
                   "; a pair must be listed at both of its bases";
    }
    return "";
}

} // namespace plot
