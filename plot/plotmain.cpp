/*
 * Runs a plot command from its arguments to the written picture, with one sequence for all three
 * kinds. program_of supplies the names, texts and option letters, and plot_main then parses
 * options, checks the operands, reads the input into the structure for its kind, draws it and
 * passes the image to write_picture. Each stage returns at once on failure, so the output path is
 * not touched until a picture has been drawn. Messages go to the standard error under the
 * program's name.
 */
#include "plotmain.h"

#include "draw.h"
#include "picture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <getopt.h>
#include <iostream>
#include <sys/stat.h>

#ifndef RNAKIT_VERSION
#define RNAKIT_VERSION "unknown"
#endif

namespace plot {

namespace {

struct Program {
    const char* name;
    const char* input;  // what INPUT is, for the usage line
    const char* about;  // one line for --help
    const char* optstr; // getopt options besides h
};

// The first letter of optstr carries meaning: usage and help test it for 'n' to choose between the
// -n and -f texts. Keep that option first when adding others.
Program program_of(Kind k) {
    switch (k) {
    case Kind::helix:
        return {"helixplot", "HELIX-FILE",
                "Draws the energy dot plot of a helix file of helixlevels.", "f:t:"};
    case Kind::pnum:
        return {"pnumplot", "PNUM-FILE", "Draws the bar plot of a p-num file of pnum16 or pnum32.",
                "f:t:"};
    case Kind::ct:
        break;
    }
    return {"ctplot", "CT-FILE", "Draws one secondary structure of a ct file.", "n:t:"};
}

void usage(const Program& p, std::FILE* to) {
    std::fprintf(to, "usage: %s [-%s TITLE] %s%s OUT.png|OUT.gif\n", p.name, "t",
                 p.optstr[0] == 'n' ? "[-n K] " : "[-f FIRST] ", p.input);
}

void help(const Program& p) {
    usage(p, stdout);
    std::printf("%s\nThe picture is PNG or GIF by the extension of OUT.\n\n", p.about);
    if (p.optstr[0] == 'n')
        std::printf("  -n K       draw the K-th structure of the file (default 1)\n");
    else
        std::printf("  -f FIRST   number of the first base: the axes start there (default 1)\n");
    std::printf("  -t TITLE   title of the picture (default from the input)\n"
                "  -h, --help show this help\n"
                "  --version  show the version\n"
                "A %s of - is read from the standard input.\n",
                p.input);
}

bool number_arg(const char* s, long lo, long hi, long& v) {
    // strtol sets errno on overflow but does not clear it, so an old value would look like a
    // failure.
    errno = 0;
    char* end = nullptr;
    const long x = std::strtol(s, &end, 10);
    // An empty string leaves end at s, and "12x" leaves end on the x; both are refused. v is
    // changed only on success, so the caller's default survives a bad argument.
    if (errno != 0 || end == s || *end != '\0' || x < lo || x > hi) return false;
    v = x;
    return true;
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void print_warnings(const char* prog, const std::string& name, const Warnings& w) {
    for (const std::string& s : w.shown)
        std::fprintf(stderr, "%s: %s %s\n", prog, name.c_str(), s.c_str());
    // The lines counted in more are not in shown, so they are summed up in one message.
    if (w.more > 0)
        std::fprintf(stderr, "%s: %s: %ld more lines skipped\n", prog, name.c_str(), w.more);
}

} // namespace

int plot_main(Kind kind, int argc, char** argv) {
    // Beyond a file-size limit the picture's write fails with EFBIG and is
    // reported; the temporary file is removed.
    std::signal(SIGXFSZ, SIG_IGN);
    const Program p = program_of(kind);
    // The leading plus makes getopt stop at the first operand, so nothing after INPUT is taken as
    // an option. A lone "-" counts as an operand, which lets it stand for the standard input.
    const std::string shortopts = std::string("+h") + p.optstr;
    // 'V' is missing from the short options, so only --version produces it.
    static const option longopts[] = {
        {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {}};
    long first = 1, which = 1;
    std::string title;
    bool have_title = false;
    // getopt's own messages are turned off because the default case below prints them in this
    // program's wording.
    opterr = 0;
    optind = 1;
    for (int c; (c = getopt_long(argc, argv, shortopts.c_str(), longopts, nullptr)) != -1;) {
        switch (c) {
        case 'h':
            help(p);
            return 0;
        case 'V':
            std::printf("%s (rnakit) %s\n", p.name, RNAKIT_VERSION);
            return 0;
        case 'f':
            if (!number_arg(optarg, -999999, 999999, first)) {
                std::fprintf(stderr, "%s: -f wants a base number, not '%s'\n", p.name, optarg);
                return 2;
            }
            break;
        case 'n':
            if (!number_arg(optarg, 1, 1000000000, which)) {
                std::fprintf(stderr, "%s: -n wants a structure number of 1 or more, not '%s'\n",
                             p.name, optarg);
                return 2;
            }
            break;
        case 't':
            title = optarg;
            have_title = true;
            break;
        default:
            // getopt returns '?' both for a missing value and for an unknown option. optopt holds
            // the letter, and finding it in optstr means that a known option lacked its value. For
            // an unknown long option optopt is 0, so the word just consumed is quoted from argv.
            if (optopt != 0 && std::strchr(p.optstr, optopt))
                std::fprintf(stderr, "%s: option -%c wants a value\n", p.name, optopt);
            else if (optopt != 0)
                std::fprintf(stderr, "%s: unknown option -%c\n", p.name, optopt);
            else
                std::fprintf(stderr, "%s: unknown option %s\n", p.name, argv[optind - 1]);
            usage(p, stderr);
            return 2;
        }
    }
    if (argc - optind != 2) {
        usage(p, stderr);
        return 2;
    }
    const std::string in_path = argv[optind], out_path = argv[optind + 1];
    // Checked before any reading, because write_picture would encode a name with another extension
    // as GIF.
    if (format_of(out_path) == Format::none) {
        std::fprintf(stderr, "%s: %s: the picture's name must end in .png or .gif\n", p.name,
                     out_path.c_str());
        return 2;
    }

    const bool from_stdin = in_path == "-";
    const std::string shown = from_stdin ? "standard input" : in_path;
    std::ifstream file;
    if (!from_stdin) {
        struct stat st;
        // Opening a directory for reading can succeed and fail only at the first read, so it is
        // caught here. When stat itself fails, the open below reports the reason.
        if (::stat(in_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "%s: %s: %s\n", p.name, shown.c_str(), std::strerror(EISDIR));
            return 1;
        }
        file.open(in_path, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "%s: %s: %s\n", p.name, shown.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::istream& in = from_stdin ? std::cin : file;
    // Messages use shown, with the path as typed; default titles use name, without its folders.
    const std::string name = from_stdin ? "stdin" : base_name(in_path);

    Image im;
    std::string err;
    // Points into hf or pf once one is read and stays null for a ct file, so no warnings are
    // printed for it.
    const Warnings* warnings = nullptr;
    HelixFile hf;
    PnumFile pf;
    CtStructure ct;
    switch (kind) {
    case Kind::helix:
        err = read_helix_file(in, hf);
        warnings = &hf.warnings;
        break;
    case Kind::pnum:
        err = read_pnum_file(in, pf);
        warnings = &pf.warnings;
        break;
    case Kind::ct:
        err = read_ct_file(in, which, ct);
        break;
    }
    // A device error replaces the reader's message, which would otherwise blame the file's
    // contents for data that stopped early.
    if (in.bad()) err = std::string("read error: ") + std::strerror(errno);
    if (!err.empty()) {
        // The message names the file; a line number, where there is one, follows it.
        const char* sep = err.compare(0, 5, "line ") == 0 ? " " : ": ";
        std::fprintf(stderr, "%s: %s%s%s\n", p.name, shown.c_str(), sep, err.c_str());
        return 1;
    }
    if (warnings) print_warnings(p.name, shown, *warnings);

    // have_title tells an empty -t from none, so the helix and p-num plots can be drawn with an
    // empty title.
    switch (kind) {
    case Kind::helix:
        im = draw_dotplot(hf, have_title ? title : "Energy dot plot of " + name, first).im;
        break;
    case Kind::pnum:
        im = draw_pnumplot(pf, have_title ? title : "p-num of every base of " + name, first).im;
        break;
    case Kind::ct: {
        std::string t = have_title ? title : ct.title;
        // An empty title falls back on the file name here, even when it came from -t. With -n 3
        // and a.ct it becomes "a.ct, structure 3".
        if (t.empty()) t = name + (which > 1 ? ", structure " + std::to_string(which) : "");
        im = draw_ctplot(ct, t).im;
        break;
    }
    }
    if (!im) {
        std::fprintf(stderr, "%s: out of memory for the picture\n", p.name);
        return 1;
    }
    if (!write_picture(im.get(), out_path, err)) {
        // The text in err already starts with the output path, so only the program's name is
        // added.
        std::fprintf(stderr, "%s: %s\n", p.name, err.c_str());
        return 1;
    }
    return 0;
}

} // namespace plot
