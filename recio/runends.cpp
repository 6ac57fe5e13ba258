// The ends of a run: run errors, exit and stop, the program arguments and
// the setup of the layer.

#include "recio/channel.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace recio {

using namespace detail;

namespace detail {

// Ends a run and sets up what it needs. Run errors funnel into fail_file, which prints one line
// and exits with status 2, while stop_run and a normal return of the tool go through exit_run.
// Both routes close the channels before std::_Exit, which runs no static destructors or atexit
// handlers. Shutting_down, shared by the two, keeps an error raised during closing from starting a
// second close. recio_main drives it: recio_init first, then the tool, with escaped exceptions
// turned into run errors.
std::vector<std::string> Args;
std::string Prog = "recio";
bool Shutting_down = false;

// ---------------------------------------------------------------------------
// Run errors

void put_stderr(const char* p, std::size_t n) {
    // write may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is retried; another failure drops the rest, as no place is left to report
    // it.
    while (n > 0) {
        ssize_t k = ::write(2, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

// Appends s to a fixed buffer, with control characters shown as '?', so the
// diagnostic always stays one line.
void append_clean(char* buf, std::size_t cap, std::size_t& len, std::string_view s) {
    for (char c : s) {
        // One slot stays reserved for the closing zero: a cap of 2048 holds at most 2047
        // characters and the rest is cut.
        if (len + 1 >= cap) break;
        unsigned char u = static_cast<unsigned char>(c);
        buf[len++] = (u < 32 || u == 127) ? '?' : c;
    }
    buf[len] = 0;
}

[[noreturn]] void fail_file(std::string_view operation, int ch, std::string_view file,
                            std::string_view reason) {
    char line[2048];
    std::size_t len = 0;
    line[0] = 0;
    append_clean(line, sizeof line, len, Prog);
    append_clean(line, sizeof line, len, ": run error: ");
    append_clean(line, sizeof line, len, operation);
    if (ch >= 0) {
        char num[32];
        std::snprintf(num, sizeof num, " on channel %d", ch);
        append_clean(line, sizeof line, len, num);
        if (!file.empty()) {
            append_clean(line, sizeof line, len, " (");
            append_clean(line, sizeof line, len, file);
            append_clean(line, sizeof line, len, ")");
        }
    }
    append_clean(line, sizeof line, len, ": ");
    append_clean(line, sizeof line, len, reason);
    // The newline is stored directly, as append_clean would turn it into '?'. It may overwrite the
    // closing zero because put_stderr goes by length.
    if (len + 1 < sizeof line) line[len++] = '\n';
    if (!Shutting_down) {
        // Keep the order of what the standard output already holds.
        std::string ignored;
        if (Chan[6].open && Chan[6].fd == 1) flush_channel(Chan[6], ignored);
    }
    put_stderr(line, len);
    if (!Shutting_down) {
        Shutting_down = true;
        std::string ignored;
        close_all(ignored);
    }
    std::_Exit(2);
}

[[noreturn]] void fail(std::string_view operation, int ch, std::string_view reason) {
    std::string_view file;
    // The view points into the channel's own name; fail_file copies it into its line before it
    // flushes or closes.
    if (ch >= 0 && ch < max_channels) file = Chan[ch].name;
    fail_file(operation, ch, file, reason);
}

// A run error of an operation on a text: the text is shown, shortened.
[[noreturn]] void fail_text(std::string_view operation, std::string_view text,
                            std::string_view reason) {
    std::string op(operation);
    std::string_view t = trim_right(text);
    op += " on text \"";
    op.append(t.substr(0, 60));
    // A trimmed text of 60 bytes is shown whole, one of 61 as its first 60 and an ellipsis.
    if (t.size() > 60) op += "...";
    op += '"';
    fail_file(op, -1, {}, reason);
}

std::string errno_text(const char* what) {
    std::string s = what;
    s += ": ";
    s += std::strerror(errno);
    return s;
}

} // namespace detail

// ---------------------------------------------------------------------------
// Arguments

int arg_count() {
    // Args[0] is the program itself, so three entries count as 2 arguments; an empty list gives 0,
    // not -1.
    return Args.empty() ? 0 : static_cast<int>(Args.size()) - 1;
}

// An index out of range gives an empty text, not an error. Index 0 gives argv[0] with its path,
// which program_name leaves out.
void get_arg(int k, SubField dest) {
    if (k < 0 || k >= static_cast<int>(Args.size()))
        text_copy(dest, "");
    else
        text_copy(dest, Args[static_cast<std::size_t>(k)]);
}

void get_arg(int k, std::string& dest) {
    if (k < 0 || k >= static_cast<int>(Args.size()))
        dest.clear();
    else
        dest = Args[static_cast<std::size_t>(k)];
}

std::string_view program_name() {
    return Prog;
}

// ---------------------------------------------------------------------------
// Ends of a run

void exit_run(int c) {
    Shutting_down = true;
    std::string why;
    if (!close_all(why)) {
        // Here close_all returned its error instead of raising it, so the flag is dropped to let
        // fail_file flush and close again; the status becomes 2, not c.
        Shutting_down = false;
        fail("exit_run", -1, why);
    }
    std::_Exit(c);
}

void stop_run(std::string_view message) {
    if (!message.empty()) {
        std::string line = "STOP ";
        line.append(message);
        line += " statement executed\n";
        std::string why;
        if (Chan[6].open && Chan[6].fd == 1) flush_channel(Chan[6], why);
        put_stderr(line.data(), line.size());
    }
    exit_run(0);
}

void run_error(std::string_view operation, int ch, std::string_view reason) {
    fail(operation, ch, reason);
}

void run_error(std::string_view operation, int ch, std::string_view file, std::string_view reason) {
    fail_file(operation, ch, file, reason);
}

void recio_init(int argc, char** argv) {
    // A closed pipe and a file-size limit are write failures, not signals.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // On a repeated call, descriptors opened since the last one are closed before channels 0, 5
    // and 6 are overwritten below, or they would leak.
    for (Channel& c : Chan) {
        std::string ignored;
        if (c.open && c.owns_fd) close_one(c, ignored);
    }
    forget_read_files();
    Args.assign(argv, argv + argc);
    if (argc > 0 && argv[0]) {
        std::string_view p = argv[0];
        std::size_t slash = p.rfind('/');
        Prog = std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
    }
    const struct {
        int ch, fd;
        const char* name;
    } std_channels[] = {
        {0, 2, "standard error"}, {5, 0, "standard input"}, {6, 1, "standard output"}};
    for (auto& s : std_channels) {
        Channel& c = Chan[s.ch];
        c.open = true;
        c.fd = s.fd;
        // Not owned, so another recio_init leaves descriptors 0 to 2 open.
        c.owns_fd = false;
        c.form = Form::text;
        c.name = s.name;
        struct stat st;
        c.regular = ::fstat(s.fd, &st) == 0 && S_ISREG(st.st_mode);
        c.can_read = c.can_write = true;
        c.has_read = false;
    }
}

int recio_main(int argc, char** argv, void (*tool)()) {
    try {
        recio_init(argc, argv);
        tool();
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so this handler must stay ahead of the general
        // one.
        fail("allocation", -1, "out of memory");
    } catch (const std::exception& e) {
        fail("run", -1, e.what());
    } catch (...) {
        fail("run", -1, "unexpected failure");
    }
    exit_run(0);
}

} // namespace recio
