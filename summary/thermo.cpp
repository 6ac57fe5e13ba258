/*
 * Copies the dG file to an output file, adding dH, dS and Tm to its energy lines. thermo_run reads
 * both inputs forward once and in step: an energy line of the first takes the next "Computed" line
 * of the second, so the n-th goes with the n-th. The rounded dG, dH and the absolute temperature
 * give dS, and the variant chooses which Tm function follows.
 */
#include "thermo.h"

#include "recio/recio.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <vector>

using namespace recio;

namespace {

constexpr int Dg_channel = 2;
constexpr int Dh_channel = 3;
constexpr int Out_channel = 4;

// Both layouts take the same three reals in the order dH, dS, Tm, so one write call serves either
// mode.
const ColumnLayout Html_fields{lay::lit(" &nbsp; dH = "),
                               lay::F(8, 1),
                               lay::lit(" &nbsp; dS = "),
                               lay::F(8, 1),
                               lay::lit(" &nbsp; "),
                               lay::lit("T<SUB>m</SUB> = "),
                               lay::F(5, 1)};
const ColumnLayout Text_fields{lay::lit("  dH = "), lay::F(8, 1),        lay::lit("  dS = "),
                               lay::F(8, 1),        lay::lit("  Tm = "), lay::F(6, 1)};

// In kcal/(mol K), the unit dS must have where the two are added; the factor 1000 is applied only
// for output.
constexpr float Gas_constant = 0.0019872f;
constexpr float Kelvin = 273.15f;

const char* const Duplex_usage = "2 input files, temperature, mode, nucleic acid concentration "
                                 "and \"YES\" or \"NO\" for homodimer are required";

// Equal names settle it; otherwise device and inode numbers do, which also finds a link or another
// path to the file. A name that stat fails on, such as an output not yet made, counts as
// different.
bool same_file(const std::string& a, const std::string& b) {
    if (trim_right(a) == trim_right(b)) return true;
    struct stat sa, sb;
    std::string ta(trim_right(a)), tb(trim_right(b));
    return ::stat(ta.c_str(), &sa) == 0 && ::stat(tb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The line without its trailing blanks, eight positions tested at a time: the
// line buffer is thousands of blanks long and every line of a file is trimmed.
std::string_view trimmed(const PaddedText& line) {
    const char* p = line.data();
    std::size_t n = line.size();
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p + n - 8, 8);
        if (w != 0x2020202020202020ULL) break;
        n -= 8;
    }
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return {p, n};
}

// Positions 1 to the last non-blank one (t, the line trimmed) as one record;
// an all blank line is a record of one blank.
void write_trimmed(const PaddedText& line, std::string_view t) {
    write_record(Out_channel, t.empty() ? line.view().substr(0, 1) : t);
}

// Position (from 1) of a pattern that ends in a non-blank within a line, 0 when
// absent; t is the line trimmed. Only the text before the trailing blanks is
// searched, with a linear search, and each line is trimmed once: searches
// over the whole buffer for every line made a long file take minutes.
int line_index(std::string_view t, std::string_view pattern) {
    const void* at = memmem(t.data(), t.size(), pattern.data(), pattern.size());
    return at ? static_cast<int>(static_cast<const char*>(at) - t.data()) + 1 : 0;
}

// The first free-format real after the first "=" of the line.
float value_after_equals(const PaddedText& line) {
    // The position counts from 1, so as an offset from 0 it is the character just after the "=".
    int eq = text_index(line, "=");
    float v = 0;
    read_free_text(line.view().substr(static_cast<std::size_t>(eq)), {v});
    return v;
}

} // namespace

// "run.dh" gives "run.dHdSTm"; a name without ".dh" gets the suffix at its end.
std::string thermo_output_name(std::string_view dh_name) {
    std::string name(trim_right(dh_name));
    std::size_t p = name.find(".dh");
    if (p == std::string::npos) return name + ".dHdSTm";
    std::string out = name.substr(0, p) + ".dHdSTm";
    if (name.size() > p + 7) out += name.substr(p + 7);
    return out;
}

// Rounds to one decimal, halves away from zero: -10.04 becomes -100.4, then -100, then -10.0.
float thermo_round_dg(float dg) {
    float tenfold = dg * 10.0f;
    return static_cast<float>(std::round(tenfold)) / 10.0f;
}

// With dh -80, ds -0.22, ct 0.0001 and two different strands, ct / 4 is 0.000025, its logarithm
// about -10.6, the denominator about -0.2411 and Tm about 58.7 degrees Celsius. A concentration
// that is zero, negative or NaN gives NaN, as does a zero denominator.
float thermo_duplex_tm(float dh, float ds, float ct, bool homodimer) {
    const float f = homodimer ? 1.0f : 4.0f;
    const float ratio = ct / f;
    if (!(ratio > 0)) return std::numeric_limits<float>::quiet_NaN();
    const float ln = static_cast<float>(std::log(static_cast<double>(ratio)));
    const float denom = ds + Gas_constant * ln;
    if (denom == 0) return std::numeric_limits<float>::quiet_NaN();
    return dh / denom - Kelvin;
}

// This is dh / ds with ds = (dh - dgr) / t put in: dh -50, dgr -10 and t 310.15 give 387.7 K, or
// 114.5 degrees Celsius.
float thermo_fold_tm(float dh, float dgr, float t) {
    const float denom = dh - dgr;
    if (denom == 0) return std::numeric_limits<float>::quiet_NaN();
    return dh * t / denom - Kelvin;
}

void thermo_run(const ThermoVariant& v) {
    const int args = arg_count();
    if (v.duplex && args < 5) {
        write_free(6, {Duplex_usage});
        exit_run(1);
    }
    if (!v.duplex && args < 3) stop_run("2 input files, temperature & mode are required");

    std::string dg_name, dh_name;
    get_arg(1, dg_name);
    get_arg(2, dh_name);
    PaddedText number(v.line_len);
    get_arg(3, number);
    float t = 0;
    read_free_text(number, {t});
    const float T = t + Kelvin;
    PaddedText mode(4);
    get_arg(4, mode);
    const bool html = text_equal(mode, "html");
    float ct = 0;
    bool homodimer = false;
    if (v.duplex) {
        get_arg(5, number);
        read_free_text(number, {ct});
        PaddedText flag(3);
        get_arg(6, flag);
        homodimer = text_equal(flag, "yes") || text_equal(flag, "YES");
    }

    // The output must never replace one of the inputs.
    const std::string out_name = thermo_output_name(dh_name);
    // Must come before the output is opened for writing, while both inputs are still intact.
    if (same_file(out_name, dg_name) || same_file(out_name, dh_name))
        run_error("open_channel", Out_channel, out_name, "the dHdSTm file would be an input file");

    if (!open_channel(Dg_channel, dg_name, OpenStatus::old_file, Form::text, Access::read, true))
        stop_run("Error opening first input file");
    if (!open_channel(Dh_channel, dh_name, OpenStatus::old_file, Form::text, Access::read, true))
        stop_run("Error opening second input file");
    // Opened last, so an input that fails to open ends the run before the output is touched.
    open_channel(Out_channel, out_name, OpenStatus::unknown, Form::text, Access::write, false);

    const ColumnLayout line_layout{lay::A(static_cast<int>(v.line_len))};
    const ColumnLayout& fields = html ? Html_fields : Text_fields;

    PaddedText line(v.line_len);
    PaddedText dh_line(v.line_len);
    if (read_fixed(Dg_channel, line_layout, {line}, report_eof) == ReadStatus::end_of_file)
        stop_run("First input file is empty");

    // At the top of each round, line holds text not yet written.
    for (;;) {
        const std::string_view text = trimmed(line);
        const bool energy =
            line_index(text, " dG =") > 0 || (v.duplex && line_index(text, " dF =") > 0);
        if (!energy) {
            write_trimmed(line, text);
            if (read_fixed(Dg_channel, line_layout, {line}, report_eof) == ReadStatus::end_of_file)
                exit_run(0);
            continue;
        }
        const float dg = value_after_equals(line);
        // The dh file is never rewound: the search goes on from the line after the last match.
        for (;;) {
            if (read_fixed(Dh_channel, line_layout, {dh_line}, report_eof) ==
                ReadStatus::end_of_file)
                stop_run("Missing information in dh file");
            if (line_index(trimmed(dh_line), "Computed") > 0) break;
        }
        const float dh = value_after_equals(dh_line);
        const float dgr = thermo_round_dg(dg);
        const float ds = (dh - dgr) / T;
        const float tm =
            v.duplex ? thermo_duplex_tm(dh, ds, ct, homodimer) : thermo_fold_tm(dh, dgr, T);

        // Columns p to p + 12 stay as they are, four for "dG =" and nine for the value; with p = 2
        // the fields start in column 15.
        const std::size_t p = static_cast<std::size_t>(line_index(text, "dG ="));
        if (p + 12 >= v.line_len)
            run_error("write_fixed_text", Out_channel, "no room for the fields in the line");
        write_fixed_text(line.sub(p + 13, v.line_len), fields, {dh, ds * 1000.0f, tm});
        // The fields have changed the line's length, so the earlier trimmed view no longer fits
        // and the line is trimmed again.
        write_trimmed(line, trimmed(line));
        // The cleared line goes through the next round as a line without energy: it is written as
        // a one-blank record, and only then is the next dG line read.
        line.clear();
    }
}
