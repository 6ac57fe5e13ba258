// foldsave: the program logic. Every output file is written under a
// temporary name in its own folder and renamed only when all of them are
// complete, so a failed run leaves no file behind (a device such as
// /dev/full or /dev/stdout is written in place: it cannot be replaced).

#include "foldsave.h"

#include "energy.h"
#include "recio/recio.h"
#include "rnafold.h"
#include "savetools/savelayout.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace foldsave {

namespace {

constexpr const char* kUsage =
    "usage: foldsave [-q] [-o FILE] [-w 16|32] [-b FIRST] [-c FILE] [-e INCREMENT] [-P FILE] "
    "[-j N] [-T CELSIUS] [-H FILE] [sequence-file]";

// Printed after kUsage by -h only; a faulty command line gets kUsage alone, on standard error.
constexpr const char* kHelp =
    "Folds one RNA sequence (FASTA or plain lines, from the file or standard input)\n"
    "and prints its minimum-free-energy structure; writes the save file of the run.\n"
    "  -o FILE       save file (default fold.sav)\n"
    "  -w 32|16      save-file entries: 4 bytes in hundredths (default; helixlevels,\n"
    "                pnum32) or 2 bytes in tenths (pnum16)\n"
    "  -b FIRST      number of the first base in the save and ct files (default 1)\n"
    "  -c FILE       ct file of the optimal structure (and suboptimal ones with -e)\n"
    "  -e INCREMENT  suboptimal structures within INCREMENT kcal/mol into the ct file\n"
    "  -P FILE       energy parameter file (default dataS_G.rna)\n"
    "  -j N          worker threads (default: all processors)\n"
    "  -T CELSIUS    fold at this temperature (default 37)\n"
    "  -H FILE       enthalpy of each structure of the ct file (needs -c)\n"
    "  -q            no terminal output\n"
    "  -h, --help    this text\n"
    "  --version     the version\n";

// WriteSave opens and closes this channel within one call, so it is in use only there.
constexpr int SAVE_CHANNEL = 31;
// Longest sequence whose matrix of 4-byte entries fits one record.
constexpr std::size_t kMaxBases32 = 23170;

// The defaults are what run works with when a switch is absent. ParseOptions may leave some values
// changed when it refuses the command line, but run then stops at once.
struct Options {
    std::string save = "fold.sav";
    // Bytes per save-file entry, while -w counts bits: -w 32 gives 4 and -w 16 gives 2.
    int width = 4;
    int first = 1;
    std::string ct;
    bool suboptimal = false;
    int increment = 0; // hundredths
    std::string params;
    // 0 means that -j was not given; -j itself accepts nothing below 1, so the two cases stay
    // distinct.
    int threads = 0;
    // Kept apart from the value because -T 37 differs from no -T: it rescales the tables and puts
    // "at 37 C" into the titles.
    bool has_temperature = false;
    double temperature = 37;
    std::string dh;
    bool quiet = false;
    std::string input = "-";
};

// Returns the exit status 2, so that a caller can report and leave in one statement.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "foldsave: %s\n", msg.c_str());
    return 2;
}

// The sequence file and the outputs must be different files: an output
// renamed over another file of the run would silently replace it.  Devices
// (such as /dev/null for outputs not wanted) may be named more than once.
std::string DistinctFiles(const Options& o) {
    struct Named {
        const char* what;
        const std::string* name;
    };
    // Only files that this run will touch are listed; standard input and outputs not asked for
    // have no name to compare.
    std::vector<Named> files;
    if (o.input != "-") files.push_back({"sequence file", &o.input});
    files.push_back({"save file", &o.save});
    if (!o.ct.empty()) files.push_back({"ct file", &o.ct});
    if (!o.dh.empty()) files.push_back({"dh file", &o.dh});
    for (std::size_t a = 0; a < files.size(); a++) {
        struct stat sa;
        // An output usually does not exist yet, so a failing stat is no error here; such a file is
        // compared by name alone.
        bool has_a = ::stat(files[a].name->c_str(), &sa) == 0;
        if (has_a && !S_ISREG(sa.st_mode)) continue;
        for (std::size_t b = a + 1; b < files.size(); b++) {
            struct stat sb;
            bool has_b = ::stat(files[b].name->c_str(), &sb) == 0;
            // Equal names catch two outputs that do not exist yet. Device and inode numbers catch
            // one existing file reached by two names, such as a.sav and ./a.sav or a link.
            bool same = *files[a].name == *files[b].name ||
                        (has_a && has_b && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino);
            if (same)
                return std::string("the ") + files[a].what + " and the " + files[b].what +
                       " are one file: " + *files[b].name;
        }
    }
    return "";
}

int Usage(const std::string& msg) {
    std::fprintf(stderr, "foldsave: %s\n%s\n", msg.c_str(), kUsage);
    return 2;
}

// Accepts s only if the whole of it is a number within lo..hi, and leaves out unchanged otherwise.
// strtol reports overflow through errno, which it never clears, hence the reset. The bounds must
// fit an int, since the result is cast after the range check.
bool ParseInt(const char* s, long lo, long hi, int& out) {
    errno = 0;
    char* end;
    long v = std::strtol(s, &end, 10);
    if (errno || end == s || *end || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// A kcal/mol increment in hundredths, rounded to the nearest.
bool ParseIncrement(const char* s, int& out) {
    errno = 0;
    char* end;
    double v = std::strtod(s, &end);
    // Written as !(v >= 0) so that NaN, for which every comparison is false, is refused too. The
    // upper bound keeps the result at 10000000 hundredths or less, which fits an int.
    if (errno || end == s || *end || !(v >= 0) || v > 100000) return false;
    // Rounding matters because decimal fractions are inexact: 0.29 * 100 is slightly below 29 as a
    // double, and a plain cast would give 28.
    out = static_cast<int>(std::lround(v * 100));
    return true;
}

// Returns -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, Options& o) {
    static const option longs[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
    // Silences getopt's own messages; the cases below word them through Usage instead.
    opterr = 0;
    optind = 1;
    int c;
    // The leading colon makes getopt return ':' for a missing value, which keeps that case apart
    // from an unknown option.
    while ((c = getopt_long(argc, argv, ":o:w:b:c:e:P:j:T:H:qh", longs, nullptr)) != -1) {
        switch (c) {
        case 'o':
            o.save = optarg;
            break;
        case 'w':
            if (std::strcmp(optarg, "32") == 0)
                o.width = 4;
            else if (std::strcmp(optarg, "16") == 0)
                o.width = 2;
            else
                return Usage(std::string("-w takes 16 or 32, not '") + optarg + "'");
            break;
        case 'b':
            if (!ParseInt(optarg, -1000000000L, 1000000000L, o.first))
                return Usage(std::string("-b takes a whole number, not '") + optarg + "'");
            break;
        case 'c':
            o.ct = optarg;
            break;
        case 'e':
            if (!ParseIncrement(optarg, o.increment))
                return Usage(std::string("-e takes an energy of 0 or more kcal/mol, not '") +
                             optarg + "'");
            o.suboptimal = true;
            break;
        case 'P':
            o.params = optarg;
            break;
        case 'j':
            if (!ParseInt(optarg, 1, 4096, o.threads))
                return Usage(std::string("-j takes a number of threads from 1 to 4096, not '") +
                             optarg + "'");
            break;
        case 'T': {
            errno = 0;
            char* end;
            o.temperature = std::strtod(optarg, &end);
            // strtod also reads "inf" and "nan", which would pass the other tests, so the value
            // must be finite as well.
            if (errno || end == optarg || *end || !std::isfinite(o.temperature))
                return Usage(std::string("-T takes a temperature in degrees Celsius, not '") +
                             optarg + "'");
            o.has_temperature = true;
            break;
        }
        case 'H':
            o.dh = optarg;
            break;
        case 'q':
            o.quiet = true;
            break;
        case 'h':
            std::printf("%s\n%s", kUsage, kHelp);
            // Output is buffered, so a full disk or closed pipe may show only at the flush; the
            // status is 0 only if the text was really written.
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        case 'V':
            std::printf("foldsave (rnakit) 1.0\n");
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        case ':':
            return Usage(std::string("option -") + static_cast<char>(optopt) + " needs a value");
        default:
            // optopt holds the letter of an unknown short option and is 0 for an unknown long one.
            // In that case optind has already moved past the word, which is therefore at optind -
            // 1.
            if (optopt) return Usage(std::string("unknown option -") + static_cast<char>(optopt));
            return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (argc - optind > 1) return Usage("one sequence file at most");
    if (optind < argc) o.input = argv[optind];
    // The save file is always written, so an empty name is refused here. An empty name for -c or
    // -H counts as the option not being given.
    if (o.save.empty()) return Usage("-o needs a file name");
    if (!o.dh.empty() && o.ct.empty())
        return Usage("-H needs -c: it lists the structures of the ct file");
    // Cannot be mistaken for an exit status: run stops on any value of 0 or more.
    return -1;
}

// Appends the rest of the stream to out, NUL bytes included. fread returns 0 both at the end and
// on an error, so ferror decides between them.
bool ReadAll(std::FILE* f, std::string& out) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return !std::ferror(f);
}

// An explicit file is read from its path alone; otherwise the component's
// lookup (working directory, installed data folder, built-in copy) holds.
// Either way a faulty file is an error of this run.
std::string LoadParameters(const std::string& file) {
    std::string err;
    // The return values are not needed: both loaders fill err when they fail, and an empty err
    // means success.
    if (file.empty())
        LoadEnergyFromStandardFile("dataS_G.rna", &err);
    else
        LoadEnergyFile(file.c_str(), &err);
    return err;
}

// The temporary files of this run, removed when a signal ends it, so that an
// interrupted run leaves nothing behind either.  Fixed buffers: the handler
// may only read memory that nothing is changing.
constexpr int kPendingSlots = 3;
// A slot whose first byte is 0 is free, which static storage makes true of each at the start.
// Three slots suffice for the save, ct and dh files.
char Pending[kPendingSlots][PATH_MAX + 16];

// Uses only calls that are allowed in a signal handler. Restoring the default action and raising
// the signal again makes the process end by that signal, so the parent sees an interrupted run and
// not a normal exit.
void RemovePending(int sig) {
    for (auto& name : Pending)
        if (name[0]) ::unlink(name);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void CatchEndingSignals() {
    // The same four signals must be listed in SignalsHeld; one missing there could run the handler
    // while Track is halfway through a slot.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(sig, RemovePending);
    // Beyond a file-size limit a write fails with EFBIG and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Blocks the ending signals while the list of pending files changes.
struct SignalsHeld {
    sigset_t old;
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&set, sig);
        // Saves the previous mask, which the destructor puts back. A signal that arrives in
        // between stays pending and is delivered then, when the list is consistent again.
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

// With add, copies name into the first free slot; without it, frees the slot that holds name.
// Removing a name that is not listed changes nothing.
void Track(const std::string& name, bool add) {
    SignalsHeld held;
    for (auto& slot : Pending) {
        if (add && !slot[0] && name.size() < sizeof slot) {
            std::memcpy(slot, name.c_str(), name.size() + 1);
            return;
        }
        if (!add && name == slot) {
            slot[0] = '\0';
            return;
        }
    }
}

// An output file: a temporary name beside the target, renamed at the end.
struct Output {
    // The name the user gave; error messages quote it, never the temporary one.
    std::string target;
    std::string temp; // empty when the target is written in place
    bool Prepare(std::string& err) {
        struct stat st;
        // An existing target that is no regular file keeps temp empty, and from then on path()
        // yields the target itself while Commit and Discard do nothing. If stat fails, the target
        // is taken as new and mkstemp reports a folder that is missing or not writable.
        if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return true;
        // The temporary file lies in the target's own folder because rename cannot cross file
        // systems.
        std::string pattern = target + ".XXXXXX";
        // mkstemp writes the chosen name over the X's, so it needs a modifiable, NUL-terminated
        // buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = ::mkstemp(name.data());
        if (fd < 0) {
            err = "cannot write " + target + ": " + std::strerror(errno);
            return false;
        }
        // mkstemp creates the file readable by its owner only. This gives it the mode an ordinary
        // new file would have, for example 0644 under a umask of 022. The umask can be read only
        // by setting it, so it is put back at once.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
        temp = name.data();
        Track(temp, true);
        return true;
    }
    const std::string& path() const { return temp.empty() ? target : temp; }
    // May be called in any state: before Prepare, after Commit or twice, temp is empty and nothing
    // is removed.
    void Discard() {
        if (!temp.empty()) {
            ::unlink(temp.c_str());
            Track(temp, false);
        }
        temp.clear();
    }
    // On failure temp stays set, so that a later Discard still removes the file. After success it
    // is cleared, and Discard can no longer touch the finished output.
    bool Commit(std::string& err) {
        if (temp.empty()) return true;
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            err = "cannot write " + target + ": " + std::strerror(errno);
            return false;
        }
        Track(temp, false);
        temp.clear();
        return true;
    }
};

// Writes a text file through write(f); "" or the error.
template <class Body> std::string WriteText(const Output& out, Body write) {
    std::FILE* f = std::fopen(out.path().c_str(), "w");
    if (!f) return "cannot write " + out.target + ": " + std::strerror(errno);
    write(f);
    // The flush brings out write errors while the stream is still open; errno is saved right after
    // it because fclose may overwrite it. fclose runs in either case, and its own error counts
    // only if there was none before.
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    int e = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) return "cannot write " + out.target + ": " + std::strerror(e);
    return "";
}

// The title of the ct structures and of the save file: the sequence name, and
// the temperature when one was asked for.
std::string Title(const Input& in, const Options& o) {
    if (!o.has_temperature) return in.name;
    char t[64];
    // %g drops trailing zeros: a sequence named x at 25.5 degrees gets the title "x at 25.5 C".
    std::snprintf(t, sizeof t, "at %g C", o.temperature);
    return in.name.empty() ? t : in.name + " " + t;
}

std::string WriteCt(const Output& out, const Input& in, const Options& o,
                    const std::vector<rnafold::Structure>& list) {
    const std::string title = Title(in, o);
    const int n = static_cast<int>(in.letters.size());
    return WriteText(out, [&](std::FILE* f) {
        for (const rnafold::Structure& s : list) {
            std::fprintf(f, "%5d  dG = %.2f", n, s.energy / 100.0);
            // The title is passed as an argument and not as the format, so a percent sign in a
            // sequence name is printed as it stands.
            std::fprintf(f, title.empty() ? "\n" : "  %s\n", title.c_str());
            // Columns: position, base, previous, next, partner, and the number counted from -b.
            // The first five count from 1, with 0 for none, so an unpaired base (-1) becomes 0.
            // With five bases and -b 10, the last line has position 5, previous 4, next 0 and
            // final number 14.
            for (int k = 0; k < n; ++k)
                std::fprintf(f, "%5d %c %7d %5d %5d %5d\n", k + 1, in.letters[k], k,
                             k + 1 < n ? k + 2 : 0, s.pairs[k] + 1, k + o.first);
        }
    });
}

// The dh listing: the enthalpy of each structure of the ct file, its energy
// with every table at its enthalpy (-273.15 C); the folding temperature is
// set again after.
std::string WriteDh(const Output& out, const Input& in, const Options& o,
                    const std::vector<rnafold::Structure>& list) {
    // The tables are shared by the whole program, so all enthalpies are computed between the two
    // temperature calls and written only afterwards. Without -T, o.temperature is 37, which brings
    // back the values as read.
    std::string err = EnergySetTemperature(-273.15);
    if (!err.empty()) return err;
    std::vector<int> dh;
    for (const rnafold::Structure& s : list)
        dh.push_back(rnafold::structure_energy(in.letters, s.pairs));
    err = EnergySetTemperature(o.temperature);
    if (!err.empty()) return err;
    // Checked for the whole list before the file is opened, so no partial listing is written. The
    // number in the message is the structure's place in the ct file, since both files are written
    // from the same list.
    for (std::size_t k = 0; k < dh.size(); ++k)
        if (dh[k] >= rnafold::NO_STRUCTURE)
            return "structure " + std::to_string(k + 1) + " has no enthalpy in the parameter file";
    return WriteText(out, [&](std::FILE* f) {
        for (std::size_t k = 0; k < dh.size(); ++k)
            std::fprintf(f, "Computed dH = %.2f  (structure %zu%s%s)\n", dh[k] / 100.0, k + 1,
                         in.name.empty() ? "" : ", ", in.name.c_str());
    });
}

std::string WriteSave(const Output& out, const Input& in, const Options& o,
                      rnafold::Folding& fold) {
    std::vector<const void*> rows;
    // Fetched before the channel is opened, so a refusal here has nothing to close.
    std::string err = fold.save_matrix(o.width, rows);
    if (!err.empty()) return err;
    if (!recio::open_channel(SAVE_CHANNEL, out.path(), recio::OpenStatus::unknown,
                             recio::Form::binary, recio::Access::write, true))
        return "cannot write " + out.target + ": " + std::strerror(errno);
    const std::int32_t n = fold.length();
    const std::int32_t zero = 0, first = o.first, vmin = fold.save_vmin(o.width);
    // The title field has a fixed size: a shorter title is padded with blanks and a longer one is
    // cut, without a terminating NUL.
    char text[savetools::header_text_bytes];
    std::memset(text, ' ', sizeof text);
    const std::string title = Title(in, o);
    std::memcpy(text, title.data(), std::min(title.size(), sizeof text));
    const unsigned char byte = 0;
    // Each item is an address, a count and an element size. The order and sizes are the file
    // layout: six 4-byte integers, the title, one byte and a last integer, 29 bytes besides the
    // title.
    bool ok = recio::write_binary(SAVE_CHANNEL,
                                  {{&n, 1, 4},
                                   {&zero, 1, 4},
                                   {&first, 1, 4},
                                   {&zero, 1, 4},
                                   {&vmin, 1, 4},
                                   {&zero, 1, 4},
                                   {text, sizeof text, 1},
                                   {&byte, 1, 1},
                                   {&zero, 1, 4}},
                                  recio::report_errors);
    ok = ok && recio::write_binary(SAVE_CHANNEL,
                                   {{nullptr, savetools::table_bytes / savetools::table_value_bytes,
                                     savetools::table_value_bytes}},
                                   recio::report_errors);
    if (ok) {
        // The whole matrix goes into one record, one item per row. This is where the limit in run
        // comes from: 23170 * 23170 * 4 is 2147395600 bytes, just under 2^31 - 1, while 23171
        // bases would exceed it.
        std::vector<recio::BinOutItem> items;
        items.reserve(rows.size());
        for (const void* r : rows)
            items.push_back({r, static_cast<std::size_t>(n), static_cast<std::size_t>(o.width)});
        ok = recio::write_binary(SAVE_CHANNEL, items, recio::report_errors);
    }
    // Saved before the channel is closed, since closing may change errno. The channel is closed
    // after a failed write too.
    int e = errno;
    recio::close_channel(SAVE_CHANNEL);
    if (!ok) return "cannot write " + out.target + ": " + std::strerror(e);
    return "";
}

// A partner further right opens a pair and one further left closes it: the pairs 3, -1, -1, 0 give
// "(..)".
std::string DotBracket(const std::vector<int>& pairs) {
    std::string s(pairs.size(), '.');
    for (std::size_t k = 0; k < pairs.size(); ++k)
        if (pairs[k] >= 0) s[k] = pairs[k] > static_cast<int>(k) ? '(' : ')';
    return s;
}

} // namespace

std::string parse_sequence(std::string_view text, std::string_view source, Input& in) {
    in = Input{};
    bool body = false; // a sequence line or a name line was met
    long line = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a line feed runs to the end of the text; pos then lies beyond the
        // size and ends the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(pos, end - pos);
        pos = end + 1;
        ++line;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (!l.empty() && l.front() == '>') {
            // A name line is accepted only before any base letter or other name line; blank lines
            // and digits may precede it.
            if (body)
                return std::string(source) + ": line " + std::to_string(line) +
                       ": a second sequence record; foldsave folds one sequence per run";
            body = true;
            // Recorded apart from the name because a bare ">" is a name line with an empty name,
            // and run still prints it.
            in.has_name = true;
            std::string_view name = l.substr(1);
            while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
                name.remove_prefix(1);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.remove_suffix(1);
            in.name.assign(name);
            continue;
        }
        for (char ch : l) {
            unsigned char u = static_cast<unsigned char>(ch);
            // Blanks and digits are skipped, so a listing with position numbers can be read as it
            // is.
            if (ch == ' ' || ch == '\t' || (ch >= '0' && ch <= '9')) continue;
            if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
                // Clearing bit 0x20 turns an ASCII lower-case letter into its capital: 't' (0x74)
                // becomes 'T' (0x54), which is then stored as U. Other letters are kept, whether
                // or not they name a base.
                char up = static_cast<char>(ch & ~0x20);
                in.letters += up == 'T' ? 'U' : up;
                body = true;
                continue;
            }
            char shown[16];
            if (u >= 0x21 && u < 0x7f)
                std::snprintf(shown, sizeof shown, "'%c'", ch);
            else
                std::snprintf(shown, sizeof shown, "byte 0x%02X", u);
            return std::string(source) + ": line " + std::to_string(line) + ": " + shown +
                   " is not a base letter";
        }
        // Tested after each line, so an oversized input is refused without parsing the rest;
        // exactly MAX_LENGTH bases still pass.
        if (in.letters.size() > static_cast<std::size_t>(rnafold::MAX_LENGTH))
            return std::string(source) + ": the sequence is longer than " +
                   std::to_string(rnafold::MAX_LENGTH) + " bases";
    }
    if (in.letters.empty()) return std::string(source) + ": no sequence";
    return "";
}

// Everything that can be refused cheaply (options, file names, sequence, parameters) is checked
// before the fold, and no output is created until the fold has succeeded. Returns 0 on success and
// 2 on any error.
int run(int argc, char** argv) {
    recio::recio_init(argc, argv);
    CatchEndingSignals();
    Options o;
    int status = ParseOptions(argc, argv, o);
    if (status >= 0) return status;
    if (std::string clash = DistinctFiles(o); !clash.empty()) return Fail(clash);

    std::string text;
    std::string source = o.input == "-" ? "standard input" : o.input;
    if (o.input == "-") {
        if (!ReadAll(stdin, text)) return Fail("cannot read standard input");
    } else {
        std::FILE* f = std::fopen(o.input.c_str(), "rb");
        if (!f) return Fail("cannot open " + o.input + ": " + std::strerror(errno));
        bool ok = ReadAll(f, text);
        std::fclose(f);
        if (!ok) return Fail("cannot read " + o.input);
    }
    Input in;
    std::string err = parse_sequence(text, source, in);
    if (!err.empty()) return Fail(err);
    text = {};

    // The matrix record holds at most 2^31 - 1 bytes.
    if (o.width == 4 && in.letters.size() > kMaxBases32)
        return Fail("a save file of 4-byte entries holds at most " + std::to_string(kMaxBases32) +
                    " bases, the sequence has " + std::to_string(in.letters.size()) +
                    "; use -w 16");
    err = LoadParameters(o.params);
    if (!err.empty()) return Fail(err);
    // Must follow the loading, whose values it rescales, and precede the fold, which uses them.
    if (o.has_temperature) {
        err = EnergySetTemperature(o.temperature);
        if (!err.empty()) return Fail(err);
    }

    rnafold::Folding fold;
    err = fold.fold(in.letters, o.threads);
    if (!err.empty()) return Fail(err);

    // SIZE_MAX sets no limit on the number of structures, so the increment alone bounds the list.
    // Its first entry is the structure shown on the terminal.
    std::vector<rnafold::Structure> list =
        o.suboptimal ? fold.suboptimal(o.increment, SIZE_MAX) : std::vector{fold.optimal()};
    const std::string structure = DotBracket(list.front().pairs);

    Output save{o.save, ""}, ct{o.ct, ""}, dh{o.dh, ""};
    // Every failure from here on must go through this, so that the temporary files are removed.
    // Outputs not prepared yet are unaffected.
    auto failed = [&](const std::string& msg) {
        save.Discard();
        ct.Discard();
        dh.Discard();
        return Fail(msg);
    };
    if (!o.ct.empty()) {
        if (!ct.Prepare(err)) return failed(err);
        err = WriteCt(ct, in, o, list);
        if (!err.empty()) return failed(err);
    }
    if (!o.dh.empty()) {
        if (!dh.Prepare(err)) return failed(err);
        err = WriteDh(dh, in, o, list);
        if (!err.empty()) return failed(err);
    }
    if (!save.Prepare(err)) return failed(err);
    err = WriteSave(save, in, o, fold);
    if (!err.empty()) return failed(err);

    // Printed before any rename, so that a failure on standard output still leaves the previous
    // files in place.
    if (!o.quiet) {
        if (in.has_name) std::printf(">%s\n", in.name.c_str());
        std::printf("%s\n%s (%6.2f)\n", in.letters.c_str(), structure.c_str(), fold.mfe() / 100.0);
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            return failed(std::string("cannot write standard output: ") + std::strerror(errno));
    }
    // The first failing rename stops the chain, and failed then removes the temporary files that
    // remain. An output that was not asked for, or was written in place, has an empty temp and
    // counts as done.
    if (!ct.Commit(err) || !dh.Commit(err) || !save.Commit(err)) return failed(err);
    return 0;
}

} // namespace foldsave
