// The record I/O layer: channel table, record framing, layouts, free format
// and the ends of a run.

#include "recio/recio.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace recio {

namespace {

// Valid channel numbers run from 0 to 99. check_channel_number holds every caller's number to this
// range before it is used as an index into Chan.
constexpr int max_channels = 100;
// The read buffer grows in steps of 1 MiB. The same size is the threshold at which take_bytes
// bypasses the buffer and reads or seeks on the descriptor itself.
constexpr std::size_t read_chunk = 1 << 20;
constexpr std::size_t write_flush_at = 1 << 16;
// 64 MiB. fill compares this with the unread bytes it must keep, so it limits a text record whose
// line feed has not been found yet.
constexpr std::size_t max_record = std::size_t(64) << 20;

// State of one channel. While writing is set, buf holds no unread bytes, because prepare_write
// drops them. out holds pending bytes only while writing is set, because prepare_read flushes it
// before a read. Code that touches fd directly has to keep this split, since the descriptor's
// position is ahead of the reader by end - beg bytes.
struct Channel {
    bool open = false;
    int fd = -1;
    bool owns_fd = false; // false for the standard streams
    Form form = Form::text;
    std::string name; // file name, or the name of the standard stream
    bool regular = false;
    bool written = false; // something was written since the open
    bool writing = false; // last operation was a write
    // Read buffer: unread bytes are buf[beg, end).
    std::vector<char> buf;
    std::size_t beg = 0, end = 0;
    std::size_t scan = 0; // bytes after beg already known to hold no line feed
    // Stays set once a read returns no bytes, so fill does not ask the descriptor again until
    // reset_read clears it.
    bool at_eof = false;  // the file has no more bytes beyond buf
    std::string out;      // pending output
};

// Indexed by channel number. The array has a fixed size, so the references handed out by
// use_channel stay valid for the whole run. recio_init connects 0, 5 and 6 to the standard
// streams.
Channel Chan[max_channels];
// The argument vector as passed to recio_init, with the program's own name at index 0.
std::vector<std::string> Args;
std::string Prog = "recio";
// Set once the channels are being closed for the end of the run. fail_file reads it to decide
// whether it still has to flush and close them, so a second failure during closing cannot start
// the closing again.
bool Shutting_down = false;

// ---------------------------------------------------------------------------
// Run errors and ends of the run

void put_stderr(const char* p, std::size_t n) {
    // write may take only part of the bytes, so the loop advances by what was accepted and retries
    // after a signal. Other failures are dropped here, because standard error is itself the place
    // where failures are told.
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
        // One byte of cap is kept for the terminating zero, so len stays at most cap - 1 and
        // longer text is cut. Because len is carried between calls, several pieces can be appended
        // in turn.
        if (len + 1 >= cap) break;
        unsigned char u = static_cast<unsigned char>(c);
        buf[len++] = (u < 32 || u == 127) ? '?' : c;
    }
    buf[len] = 0;
}

bool flush_channel(Channel& c, std::string& why);
bool close_all(std::string& why);

// Composes the whole diagnostic before any channel is closed, then writes it with put_stderr and
// ends the process with status 2. A negative ch leaves out both the channel and the file, which is
// how errors that belong to no channel are shown. The message has the form "prog: run error:
// operation on channel 7 (name): reason".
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
    if (len + 1 < sizeof line) line[len++] = '\n';
    if (!Shutting_down) {
        // Keep the order of what the standard output already holds.
        std::string ignored;
        // The test on fd 1 matters because channel 6 may have been reopened on a file. Then its
        // pending output has no order to keep with standard error and is left to close_all.
        if (Chan[6].open && Chan[6].fd == 1) flush_channel(Chan[6], ignored);
    }
    put_stderr(line, len);
    if (!Shutting_down) {
        // Set before close_all, so the flag already stands while the channels are closed.
        Shutting_down = true;
        std::string ignored;
        close_all(ignored);
    }
    // _Exit runs no destructors and no atexit handlers, so pending output reaches its files only
    // through the close_all call above.
    std::_Exit(2);
}

// Adds the channel's file name to the message when ch is a valid index. A negative ch gives a
// message without a file, so callers pass -1 when the number itself is out of range.
[[noreturn]] void fail(std::string_view operation, int ch, std::string_view reason) {
    std::string_view file;
    if (ch >= 0 && ch < max_channels) file = Chan[ch].name;
    fail_file(operation, ch, file, reason);
}

// A run error of an operation on a text: the text is shown, shortened.
[[noreturn]] void fail_text(std::string_view operation, std::string_view text,
                            std::string_view reason) {
    std::string op(operation);
    // Padding blanks are removed before the length is judged, so a short text in a wide field is
    // shown without the dots. Only a trimmed text of more than 60 characters is cut.
    std::string_view t = trim_right(text);
    op += " on text \"";
    op.append(t.substr(0, 60));
    if (t.size() > 60) op += "...";
    op += '"';
    fail_file(op, -1, {}, reason);
}

// Reads errno, so it must be called directly after the failing system call, before other calls can
// change it.
std::string errno_text(const char* what) {
    std::string s = what;
    s += ": ";
    s += std::strerror(errno);
    return s;
}

// ---------------------------------------------------------------------------
// Channels

bool write_all(int fd, const char* p, std::size_t n) {
    // Returns true only when all n bytes were accepted. On failure some of them may already be in
    // the file, and errno still holds the cause for errno_text.
    while (n > 0) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool flush_channel(Channel& c, std::string& why) {
    if (c.out.empty()) return true; // the usual case before every read
    bool ok = write_all(c.fd, c.out.data(), c.out.size());
    // The buffer is emptied even when the write failed. Otherwise closing the channel later would
    // send the same bytes a second time and report the same failure again.
    c.out.clear();
    if (!ok) why = errno_text("write failed");
    return ok;
}

// Forgets the buffered input but keeps the buffer's memory. It must follow each change of the file
// position made outside the buffer, or old bytes would be handed out as if they came from the new
// position.
void reset_read(Channel& c) {
    c.beg = c.end = c.scan = 0;
    c.at_eof = false;
}

// Closing a channel that is not open succeeds and does nothing, which lets close_all visit
// channels twice. Pending output is flushed while the descriptor is still open. why keeps the
// first failure, since the later steps report only while ok is still true, but the remaining steps
// run all the same and the channel ends up closed.
bool close_one(Channel& c, std::string& why) {
    if (!c.open) return true;
    bool ok = flush_channel(c, why);
    if (c.owns_fd) {
        if (c.written && c.regular) {
            off_t pos = ::lseek(c.fd, 0, SEEK_CUR);
            if (pos >= 0 && ::ftruncate(c.fd, pos) != 0 && ok) {
                why = errno_text("cannot cut the file");
                ok = false;
            }
        }
        // A failing close is reported only for a channel that was written, where it can mean that
        // data did not reach the file. For a channel that was only read it has no consequence.
        if (::close(c.fd) != 0 && ok && c.written) {
            why = errno_text("close failed");
            ok = false;
        }
    }
    c.open = false;
    c.fd = -1;
    c.owns_fd = false;
    c.written = c.writing = false;
    reset_read(c);
    // Swapping with an empty vector gives the memory back, which clear would not do. After a long
    // record this buffer can be many megabytes.
    std::vector<char>().swap(c.buf);
    std::string().swap(c.out);
    return ok;
}

// Closes all channels even when some of them fail, and returns the reason of the first failure.
// Channels 6 and 0 are met again in the second loop, where close_one returns at once because they
// are no longer open.
bool close_all(std::string& why) {
    bool ok = true;
    // The standard output first: it carries what users see.
    for (int ch : {6, 0}) {
        std::string w;
        if (!close_one(Chan[ch], w) && ok) {
            ok = false;
            why = w;
        }
    }
    for (int ch = 0; ch < max_channels; ++ch) {
        std::string w;
        if (!close_one(Chan[ch], w) && ok) {
            ok = false;
            why = w;
        }
    }
    return ok;
}

void check_channel_number(std::string_view op, int ch) {
    if (ch < 0 || ch >= max_channels) fail(op, -1, "channel number out of range");
}

// Opens the file; returns an empty string on success, else the reason.
std::string open_file(Channel& c, const std::string& name, OpenStatus status) {
    // Read and write access is tried first, since a channel may be used in both directions. The
    // next attempt asks for reading only, so a file without write permission can still be read and
    // a write to it fails later, in flush_channel.
    int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EISDIR))
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    // Only status unknown creates a missing file. With another status the ENOENT reason goes back
    // to the caller.
    if (fd < 0 && errno == ENOENT && status == OpenStatus::unknown)
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    struct stat st;
    // A directory cannot be opened for writing, but the read-only attempt above succeeds on it, so
    // it has to be turned away here. c is changed only after this test, so a failed open leaves fd
    // and regular as they were.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return "is a directory";
    }
    c.fd = fd;
    c.regular = S_ISREG(st.st_mode);
    return {};
}

// A channel used without open_channel gets a file named after its number: channel 7 reads or
// writes "fort.7", which is created if missing. The form is text, so a binary channel has to be
// opened explicitly, or the form tests of the binary operations end the run.
[[gnu::noinline]] Channel& connect_on_first_use(std::string_view op, int ch) {
    check_channel_number(op, ch);
    Channel& c = Chan[ch];
    if (!c.open) {
        char name[32];
        std::snprintf(name, sizeof name, "fort.%d", ch);
        // The name is stored before the open, because fail takes the file name for its message
        // from the channel.
        c.name = name;
        std::string why = open_file(c, c.name, OpenStatus::unknown);
        if (!why.empty()) fail(op, ch, "cannot open: " + why);
        c.open = true;
        c.owns_fd = true;
        c.form = Form::text;
        c.written = c.writing = false;
        reset_read(c);
    }
    return c;
}

// The usual case is one range test and one flag test, inlined into the operations. Range errors
// and unopened channels go to the slow function, which either returns an open channel or ends the
// run.
inline Channel& use_channel(std::string_view op, int ch) {
    if (ch >= 0 && ch < max_channels && Chan[ch].open) [[likely]]
        return Chan[ch];
    return connect_on_first_use(op, ch);
}

// Before a read: pending output goes out, and prompts reach the terminal.
[[gnu::noinline]] void prepare_read_slow(std::string_view op, int ch, Channel& c) {
    // Output still pending belongs before the position where the read starts, so it must be
    // written first. reset_read also clears at_eof, so the read asks the file again.
    if (c.writing) {
        std::string why;
        if (!flush_channel(c, why)) fail(op, ch, why);
        c.writing = false;
        reset_read(c);
    }
    // Output on channel 6 is buffered, so a prompt would still be in memory while the program
    // waits for its answer. It is flushed before reads on channel 5 and on other channels whose
    // descriptor is 0.
    if (!Chan[6].out.empty() && (ch == 5 || c.fd == 0)) {
        std::string why;
        if (!flush_channel(Chan[6], why)) fail("write", 6, why);
    }
}

inline void prepare_read(std::string_view op, int ch, Channel& c) {
    if (c.writing || (!Chan[6].out.empty() && (ch == 5 || c.fd == 0))) [[unlikely]]
        prepare_read_slow(op, ch, c);
}

// Switches a channel from reading to writing, and does nothing when the last operation was a write
// already. Callers add to out only after this call.
void prepare_write(Channel& c) {
    if (!c.writing) {
        // Writing after reading continues at the first unread byte.
        if (c.end > c.beg && c.regular) ::lseek(c.fd, -static_cast<off_t>(c.end - c.beg), SEEK_CUR);
        reset_read(c);
        c.writing = true;
    }
}

void finish_write(std::string_view op, int ch, Channel& c) {
    c.written = true;
    std::string why;
    // Diagnostics go out at once, and what standard output already holds goes first, so both
    // appear in the order they were written. Other channels gather 64 KiB before a write call is
    // made.
    if (ch == 0 || c.fd == 2) {
        if (Chan[6].open && Chan[6].fd == 1 && !flush_channel(Chan[6], why)) fail(op, 6, why);
        if (!flush_channel(c, why)) fail(op, ch, why);
    } else if (c.out.size() >= write_flush_at) {
        if (!flush_channel(c, why)) fail(op, ch, why);
    }
}

// Reads more bytes into the buffer; false at the end of the file.
bool fill(std::string_view op, int ch, Channel& c) {
    if (c.at_eof) return false;
    // Unread bytes move to the front to make room behind them. scan stays correct because it
    // counts from beg, but pointers and views into buf do not, which is why a record's view ends
    // with the next read.
    if (c.beg > 0) {
        std::memmove(c.buf.data(), c.buf.data() + c.beg, c.end - c.beg);
        c.end -= c.beg;
        c.beg = 0;
    }
    // At least half a chunk must be free before reading. The first call finds an empty buffer and
    // grows it to 1 MiB. With 600 KiB unread, 1024 is less than 600 + 512, so it grows to 2 MiB.
    if (c.buf.size() < c.end + read_chunk / 2) {
        // A record is held whole while it is read; one that grows past the
        // limit ends the run cleanly instead of exhausting memory.
        if (c.end >= max_record) fail(op, ch, "record too long");
        c.buf.resize(c.buf.size() + read_chunk);
    }
    for (;;) {
        // A single successful read is enough, even a short one, so input from a terminal is
        // delivered line by line. next_record calls again if it still finds no line feed.
        ssize_t k = ::read(c.fd, c.buf.data() + c.end, c.buf.size() - c.end);
        if (k < 0) {
            if (errno == EINTR) continue;
            fail(op, ch, errno_text("read failed"));
        }
        if (k == 0) {
            c.at_eof = true;
            return false;
        }
        c.end += static_cast<std::size_t>(k);
        return true;
    }
}

// The next record of a text channel, without its line feed (and a carriage
// return before it); false at the end of input. The view lives until the
// next read on the channel.
inline bool next_record(std::string_view op, int ch, Channel& c, std::string_view& rec) {
    for (;;) {
        // Taken anew on each pass, because fill may have moved the bytes or reallocated the
        // buffer.
        const char* base = c.buf.data() + c.beg;
        const std::size_t avail = c.end - c.beg;
        if (c.scan < avail) {
            // The search starts behind the bytes already examined. If 1000 bytes held no line
            // feed, scan is 1000 and the next pass looks only at what fill added, so a long record
            // is not searched again from its start.
            if (const void* nl = std::memchr(base + c.scan, '\n', avail - c.scan)) [[likely]] {
                std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
                // beg moves past the line feed before n is shortened for a carriage return. For
                // "12\r\n" it advances by 4, while the record is the two characters "12".
                c.beg += n + 1;
                c.scan = 0;
                if (n > 0 && base[n - 1] == '\r') --n;
                rec = std::string_view(base, n);
                return true;
            }
            c.scan = avail;
        }
        if (!fill(op, ch, c)) {
            // No unread bytes at the end of the file means there is no further record. A file that
            // ends in a line feed therefore gives no extra empty record.
            if (c.end == c.beg) return false;
            // A last line without a line feed is a record too.
            base = c.buf.data() + c.beg;
            std::size_t n = c.end - c.beg;
            c.beg = c.end;
            c.scan = 0;
            if (n > 0 && base[n - 1] == '\r') --n;
            rec = std::string_view(base, n);
            return true;
        }
    }
}

// ---------------------------------------------------------------------------
// Number conversion

// Integer: optional sign, then digits only.
bool convert_int_token(std::string_view t, std::int32_t& v) {
    const std::size_t digits = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    // The first comparison covers both an empty token and a lone sign, and has to come first
    // because it protects the index. Requiring a digit next also refuses "+-5", which would
    // otherwise pass as -5 once the '+' is skipped.
    if (digits == t.size() || t[digits] < '0' || t[digits] > '9') return false;
    // from_chars takes a '-' but not a '+'.
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    const char* last = t.data() + t.size();
    const auto res = std::from_chars(first, last, v);
    return res.ec == std::errc() && res.ptr == last;
}

// A number field of a fixed layout without its blanks; all blanks read as 0.
std::string_view squeeze_blanks(std::string_view f, std::string& buf) {
    // A field without blanks is returned as it stands, without a copy. Otherwise the result is a
    // view of buf and lasts until buf is changed, so callers convert it before the next field. "1
    // 2" becomes "12", and an empty field from beyond the record's end becomes "0".
    if (f.find(' ') == std::string_view::npos && !f.empty()) return f;
    buf.clear();
    for (char c : f)
        if (c != ' ') buf += c;
    if (buf.empty()) buf = "0";
    return buf;
}

// Real: optional sign, digits with an optional point, optional exponent.
template <class T> bool convert_real_token(std::string_view t, T& v) {
    std::size_t i = 0, n = t.size();
    bool neg = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    std::size_t start = i;
    int digits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    // Digits on either side of the point count, so "5." and ".5" are both numbers while "." alone
    // is not.
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        int ed = 0;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i, ++ed;
        if (ed == 0) return false;
    }
    // Anything left after the exponent makes the token malformed: "1.5x" stops at index 3 of 4.
    if (i != n) return false;
    // from_chars takes neither a leading '+' nor a leading '.' without digits
    // before it everywhere, so hand it a clean copy.
    char tmp[512];
    std::size_t len = 0;
    if (t[start] == '.') tmp[len++] = '0';
    for (std::size_t k = start; k < n; ++k) {
        // Reached when the copy would fill tmp. The sign was removed at the start and is applied
        // to the result here, as on the short path. A result too large for T becomes infinite and
        // is refused.
        if (len + 1 >= sizeof tmp) {
            // Very long numbers: fall back to strtod on a heap copy.
            std::string s(t.substr(start));
            errno = 0;
            double d = std::strtod(s.c_str(), nullptr);
            if (errno == ERANGE && std::isinf(d)) return false;
            v = static_cast<T>(neg ? -d : d);
            if (std::isinf(static_cast<double>(v))) return false;
            return true;
        }
        tmp[len++] = t[k];
    }
    T r{};
    auto res = std::from_chars(tmp, tmp + len, r, std::chars_format::general);
    // from_chars gives the same code for too large and too small, so the magnitude decides. Read
    // into a float, "1e-50" converts to a double below 1 and gives 0, while "1e50" is at least 1
    // and fails.
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a number of the type.
        double d = std::strtod(std::string(tmp, len).c_str(), nullptr);
        if (std::fabs(d) >= 1) return false;
        r = 0;
    } else if (res.ec != std::errc() || res.ptr != tmp + len) {
        return false;
    }
    // Negating at the end keeps the sign of a zero, so "-0" gives negative zero, which
    // put_fixed_real prints with its sign.
    v = neg ? -r : r;
    return true;
}

// ---------------------------------------------------------------------------
// Output formatting

void put_int(std::string& out, std::int64_t v, int w) {
    char tmp[32];
    int n = std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(v));
    if (w <= 0) return;
    if (n > w) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    out.append(static_cast<std::size_t>(w - n), ' ');
    out.append(tmp, static_cast<std::size_t>(n));
}

// Fw.d: round to nearest, halves away from zero, on the exact binary value;
// a leading zero when there is room; a negative value keeps its sign.
void put_fixed_real(std::string& out, double v, int w, int d) {
    if (w <= 0) return;
    // The number of decimals is held to 0 through 300 before it is used as an exponent and a
    // precision. Infinities and NaN have no digits to show and fill the field with asterisks.
    if (d < 0) d = 0;
    if (d > 300) d = 300;
    if (!std::isfinite(v)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    bool neg = std::signbit(v);
    double a = std::fabs(v);
    // An exact half in the last decimal: a * 2^(d+1) is an odd integer.
    double scaled = std::ldexp(a, d + 1);
    if (std::isfinite(scaled) && scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0)
        a = std::nextafter(a, INFINITY);
    char tmp[400];
    int n = std::snprintf(tmp, sizeof tmp, "%.*f", d, a);
    // Very large values with many decimals can exceed the buffer. snprintf returns the length it
    // would have needed, so this test catches the cut text and writes asterisks in its place.
    if (n < 0 || n >= static_cast<int>(sizeof tmp)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    std::string_view digits(tmp, static_cast<std::size_t>(n));
    if (d == 0) {
        // The decimal point is always written.
        tmp[n++] = '.';
        digits = std::string_view(tmp, static_cast<std::size_t>(n));
    }
    std::size_t need = digits.size() + (neg ? 1 : 0);
    // For 0.5 with w = 3 and d = 2 the text "0.50" needs 4 characters, so it becomes ".50" and
    // fits. For -0.5 the sign still needs a fourth character, so the field is filled with
    // asterisks.
    if (need > static_cast<std::size_t>(w) && digits[0] == '0' && digits.size() > 1) {
        digits.remove_prefix(1); // drop the leading zero when there is no room
        need -= 1;
    }
    if (need > static_cast<std::size_t>(w)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    out.append(static_cast<std::size_t>(w) - need, ' ');
    if (neg) out += '-';
    out.append(digits);
}

// Text longer than the field keeps its first w characters, and shorter text is right-justified:
// "ab" in a width of 5 gives three blanks and then "ab". Reading does the opposite, as text_copy
// pads on the right.
void put_text_field(std::string& out, std::string_view t, int w) {
    if (w <= 0) return;
    std::size_t uw = static_cast<std::size_t>(w);
    if (t.size() >= uw) {
        out.append(t.substr(0, uw));
    } else {
        out.append(uw - t.size(), ' ');
        out.append(t);
    }
}

bool has_data_item(const ColumnLayout& layout) {
    return layout.has_data;
}

// Builds the records of a fixed-column write; end_record is called with each
// finished record. Returns false when an item does not fit its layout item.
template <class EndRecord>
void format_fixed(std::string_view op, int ch, const ColumnLayout& layout,
                  std::span<const OutItem> items, std::string& rec, EndRecord end_record) {
    std::size_t next = 0;
    bool data_items = has_data_item(layout);
    // Values with no data item to take them would make the loop below run forever, since a pass
    // through the layout would use none. A layout that has a data item uses at least one value in
    // each full pass.
    if (!items.empty() && !data_items) fail(op, ch, "layout has no item for a value");
    for (;;) {
        for (const LayoutItem& it : layout.items) {
            // A negative repeat counts as zero, so the item is skipped.
            int reps = it.repeat < 0 ? 0 : it.repeat;
            for (int r = 0; r < reps; ++r) {
                switch (it.kind) {
                case LayoutItem::Literal:
                    rec.append(it.text);
                    break;
                case LayoutItem::X:
                    if (it.width > 0) rec.append(static_cast<std::size_t>(it.width), ' ');
                    break;
                case LayoutItem::Slash:
                    end_record(rec);
                    rec.clear();
                    break;
                case LayoutItem::I:
                case LayoutItem::F:
                case LayoutItem::A: {
                    // Output stops at the first data item that has no value left. Literals and
                    // blanks placed before it have already been added to the record, and what
                    // follows it is left out.
                    if (next == items.size()) {
                        end_record(rec);
                        return;
                    }
                    const OutItem& v = items[next++];
                    if (it.kind == LayoutItem::I) {
                        // An integer field also takes a real, cut towards zero: 2.9 is written as
                        // 2. The limit of 9.2e18 lies just below 2^63, so the cast to 64 bits
                        // stays within range. Other values, text included, end the run.
                        if (v.kind == OutItem::Int)
                            put_int(rec, v.i, it.width);
                        else if (v.kind == OutItem::Real && std::isfinite(v.r) &&
                                 std::fabs(v.r) < 9.2e18)
                            put_int(rec, static_cast<std::int64_t>(v.r), it.width);
                        else
                            fail(op, ch, "value does not match an integer field");
                    } else if (it.kind == LayoutItem::F) {
                        if (v.kind == OutItem::Real)
                            put_fixed_real(rec, v.r, it.width, it.decimals);
                        else if (v.kind == OutItem::Int)
                            put_fixed_real(rec, static_cast<double>(v.i), it.width, it.decimals);
                        else
                            fail(op, ch, "value does not match a real field");
                    } else {
                        if (v.kind != OutItem::Text)
                            fail(op, ch, "value does not match a text field");
                        put_text_field(rec, v.t, it.width);
                    }
                    break;
                }
                }
            }
        }
        // When the values run out exactly at the end of the layout, the record is finished without
        // starting another pass. rec is not cleared on this way out, and write_fixed_text relies
        // on that to pick up its record.
        if (next == items.size()) {
            end_record(rec);
            return;
        }
        // The layout is used again from its start on a new record.
        end_record(rec);
        rec.clear();
    }
}

// ---------------------------------------------------------------------------
// Fixed-column input

enum class Outcome { ok, eof, error };

// Walks a layout over records. get_record(rec) fetches the next record
// (false at the end of input).
template <class GetRecord>
Outcome scan_fixed(std::string_view op, int ch, const ColumnLayout& layout,
                   std::span<const InItem> items, GetRecord get_record) {
    std::string_view rec;
    // One record is fetched before the layout is looked at, so a read without items still consumes
    // a record.
    if (!get_record(rec)) return Outcome::eof;
    std::size_t col = 0; // columns consumed
    std::size_t next = 0;
    bool data_items = has_data_item(layout);
    if (!items.empty() && !data_items) fail(op, ch, "layout has no item for a value");
    std::string number; // a number field without its blanks
    // Takes the next w columns of the record and advances col by the full width, even past the
    // record's end. Columns beyond the end give an empty view, so a short record reads as if it
    // were padded with blanks: numbers become 0 and texts become blank.
    auto field = [&](int w) {
        std::size_t uw = w < 0 ? 0 : static_cast<std::size_t>(w);
        std::string_view f;
        if (col < rec.size()) f = rec.substr(col, uw);
        col += uw;
        return f;
    };
    for (;;) {
        for (const LayoutItem& it : layout.items) {
            int reps = it.repeat < 0 ? 0 : it.repeat;
            for (int r = 0; r < reps; ++r) {
                switch (it.kind) {
                case LayoutItem::Literal:
                    // Literals are not compared with the record. Their columns are only passed
                    // over.
                    col += it.text.size();
                    break;
                case LayoutItem::X:
                    if (it.width > 0) col += static_cast<std::size_t>(it.width);
                    break;
                case LayoutItem::Slash:
                    // Moves to the next record even when all items are filled, because only a data
                    // item or the end of the layout stops the walk. A slash after the last data
                    // item therefore consumes one more record and can meet the end of input.
                    if (!get_record(rec)) return Outcome::eof;
                    col = 0;
                    break;
                case LayoutItem::I:
                case LayoutItem::F:
                case LayoutItem::A: {
                    if (next == items.size()) return Outcome::ok;
                    const InItem& dst = items[next++];
                    std::size_t start = col;
                    std::string_view f = field(it.width);
                    if (it.kind == LayoutItem::A) {
                        // A number cannot be filled from a text field. Such a mismatch between
                        // layout and items ends the run whatever the caller asked to have
                        // reported, unlike malformed data, which returns Outcome::error.
                        if (dst.kind == InItem::Text) {
                            text_copy(dst.field, f);
                        } else if (dst.kind == InItem::Whole) {
                            // A file name: the whole rest of the record.
                            auto* s = static_cast<std::string*>(dst.ptr);
                            if (start < rec.size())
                                s->assign(rec.substr(start));
                            else
                                s->clear();
                            // The item took the record to its end, so the column moves there as
                            // well. Fields that follow on the same record read as blank.
                            col = rec.size() > col ? rec.size() : col;
                        } else {
                            fail(op, ch, "a text field is read into a number");
                        }
                    } else if (dst.kind == InItem::Int32) {
                        if (it.kind != LayoutItem::I) return Outcome::error;
                        // Converted into a local first, so a malformed field leaves the caller's
                        // integer unchanged.
                        std::int32_t v = 0;
                        if (!convert_int_token(squeeze_blanks(f, number), v)) return Outcome::error;
                        *static_cast<std::int32_t*>(dst.ptr) = v;
                    } else if (dst.kind == InItem::Real32 || dst.kind == InItem::Real64) {
                        // A real from Iw or Fw.d: the field without its blanks.
                        const std::string_view t = squeeze_blanks(f, number);
                        if (dst.kind == InItem::Real32) {
                            if (!convert_real_token(t, *static_cast<float*>(dst.ptr)))
                                return Outcome::error;
                        } else if (!convert_real_token(t, *static_cast<double*>(dst.ptr))) {
                            return Outcome::error;
                        }
                    } else {
                        fail(op, ch, "a number field is read into a text");
                    }
                    break;
                }
                }
            }
        }
        if (next == items.size()) return Outcome::ok;
        // Values are still wanted, so the layout starts again on a fresh record, as it does in
        // format_fixed.
        if (!get_record(rec)) return Outcome::eof;
        col = 0;
    }
}

// ---------------------------------------------------------------------------
// Free-format input

// First position at or after p that is not a blank or a tab. Eight bytes
// are tested at once: the blank runs of a record are short and of varying
// length, and a loop per character costs several instructions per blank.
inline const char* skip_blanks(const char* p, const char* e) {
    for (;;) {
        while (e - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
            // A blank turns into a zero byte here, so the lowest set bit lies in the first byte
            // that is not a blank. For three blanks followed by '1' it is bit 24, and 24 / 8 moves
            // p by 3. The byte swap above puts the first character in the lowest byte on
            // big-endian machines too.
            const std::uint64_t x = w ^ 0x2020202020202020ULL;
            if (x) {
                p += __builtin_ctzll(x) / 8;
                goto found;
            }
            p += 8;
        }
        while (p < e && *p == ' ')
            ++p;
    found:
        // Tabs are stepped over one at a time and the blank search starts again, so mixed runs of
        // blanks and tabs are passed completely.
        if (p < e && *p == '\t') {
            ++p;
            continue;
        }
        return p;
    }
}

// Reads the items from the records get_record(rec) fetches (false at the
// end of input), starting on a fresh record.
template <class GetRecord> Outcome scan_free(std::span<const InItem> items, GetRecord get_record) {
    std::string_view rec;
    if (!get_record(rec)) return Outcome::eof;
    const char* p = rec.data();
    const char* e = rec.data() + rec.size();
    bool after_value = false; // a value was just read, so one comma is a separator
    auto ends_value = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; };
    for (const InItem& dst : items) {
        // One comma after a value, blanks around it, is a separator. It is
        // looked for only when another value is wanted, so the blanks that
        // pad a record after its last value are never walked.
        p = skip_blanks(p, e);
        // In "1,,3" the second item passes the first comma here as the separator after 1, then
        // meets the second comma and is left unchanged. The third item reads 3.
        if (after_value && p < e && *p == ',') p = skip_blanks(p + 1, e);
        after_value = true;
        // Record ends up to the next value.
        while (p == e) {
            // A loop, since blank records are skipped while a value is wanted. The separator comma
            // was looked for on the record of the last value, so a comma that opens a new record
            // counts as an empty value.
            if (!get_record(rec)) return Outcome::eof;
            p = skip_blanks(rec.data(), rec.data() + rec.size());
            e = rec.data() + rec.size();
        }
        const char c = *p;
        if (c == '/') return Outcome::ok;
        if (c == ',') {
            // An empty value: the item keeps what it holds.
            ++p;
            // The comma just taken stands for the empty value and its separator together, so a
            // following comma marks another empty value.
            after_value = false;
            continue;
        }
        {
            std::string_view tok;
            // Quotes have a meaning only for text items. For a number they stay in the token,
            // which then fails to convert.
            if ((c == '\'' || c == '"') &&
                (dst.kind == InItem::Text || dst.kind == InItem::Whole)) {
                const char* close = p + 1;
                // The text runs to the next quote of the same kind, or to the end of the record if
                // there is none. It may hold blanks, commas and slashes. A doubled quote is not an
                // escape: the first one closes the text.
                while (close < e && *close != c)
                    ++close;
                tok = std::string_view(p + 1, static_cast<std::size_t>(close - p - 1));
                p = close < e ? close + 1 : close;
            } else {
                const char* q = p;
                // A slash ends an unquoted value, so a path such as a/b has to be quoted to be
                // read whole. Without quotes the item gets "a" and the next item finds the slash
                // that ends the list.
                while (q < e && !ends_value(*q))
                    ++q;
                tok = std::string_view(p, static_cast<std::size_t>(q - p));
                p = q;
            }
            switch (dst.kind) {
            case InItem::Int32:
                if (!convert_int_token(tok, *static_cast<std::int32_t*>(dst.ptr)))
                    return Outcome::error;
                break;
            case InItem::Real32:
                if (!convert_real_token(tok, *static_cast<float*>(dst.ptr))) return Outcome::error;
                break;
            case InItem::Real64:
                if (!convert_real_token(tok, *static_cast<double*>(dst.ptr))) return Outcome::error;
                break;
            case InItem::Text:
                text_copy(dst.field, tok);
                break;
            case InItem::Whole:
                static_cast<std::string*>(dst.ptr)->assign(tok);
                break;
            }
        }
    }
    return Outcome::ok;
}

// Turns the outcome of a scan into a status or the end of the run. The end of the file and
// malformed data are returned only if the caller set the matching bit in report. Otherwise fail is
// called, which does not return, so the cases do not run into each other.
ReadStatus conclude(std::string_view op, int ch, Outcome o, unsigned report) {
    switch (o) {
    case Outcome::ok:
        return ReadStatus::ok;
    case Outcome::eof:
        if (report & report_eof) return ReadStatus::end_of_file;
        fail(op, ch, "end of file");
    case Outcome::error:
        if (report & report_errors) return ReadStatus::error;
        fail(op, ch, "malformed number");
    }
    return ReadStatus::error;
}

void check_text_channel(std::string_view op, int ch, const Channel& c) {
    if (c.form != Form::text) fail(op, ch, "record operation on a binary channel");
}

// A source of records that gives the text once, for the reads of a text.
auto one_record(std::string_view text) {
    // The flag lives in the returned object, so each call of one_record starts afresh. A scan that
    // wants a second record gets false and ends with Outcome::eof, which the text readers report
    // as "end of text". The text is not copied and must outlive the scan.
    return [text, given = false](std::string_view& rec) mutable {
        if (given) return false;
        given = true;
        rec = text;
        return true;
    };
}

} // namespace

// ---------------------------------------------------------------------------
// Padded text

PaddedText::PaddedText(std::size_t n, std::string_view init) : chars_(n, ' ') {
    text_copy(whole(), init);
}

char& PaddedText::at(std::size_t pos) {
    // Positions count from 1, so 0 is outside the field just like a position beyond its length.
    if (pos < 1 || pos > chars_.size()) fail("text position", -1, "position outside the field");
    return chars_[pos - 1];
}

char PaddedText::at(std::size_t pos) const {
    if (pos < 1 || pos > chars_.size()) fail("text position", -1, "position outside the field");
    return chars_[pos - 1];
}

SubField PaddedText::sub(std::size_t p, std::size_t q) {
    // p and q are both inclusive and count from 1: sub(3, 5) starts at offset 2 and has length 3.
    // p may be q + 1, which gives an empty field. q is tested against the length first, so q + 1
    // cannot wrap around.
    if (p < 1 || q > chars_.size() || p > q + 1)
        fail("sub-field", -1, "positions outside the field");
    return {chars_.data() + p - 1, q + 1 - p};
}

std::string_view PaddedText::trimmed() const {
    return trim_right(chars_);
}

void PaddedText::clear() {
    std::memset(chars_.data(), ' ', chars_.size());
}

ColumnLayout::ColumnLayout(std::initializer_list<LayoutItem> l) : items(l) {
    // Only I, F and A items with a positive repeat take values. format_fixed and scan_fixed depend
    // on this flag to know that a pass through the layout makes progress.
    for (const LayoutItem& it : items)
        if ((it.kind == LayoutItem::I || it.kind == LayoutItem::F || it.kind == LayoutItem::A) &&
            it.repeat > 0)
            has_data = true;
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

void text_copy(SubField dest, std::string_view src) {
    // Copies what fits, cuts the rest and fills what remains of the destination with blanks.
    // memmove allows source and destination to overlap, as two fields of the same text may.
    std::size_t n = src.size() < dest.len ? src.size() : dest.len;
    if (n > 0) std::memmove(dest.data, src.data(), n);
    if (dest.len > n) std::memset(dest.data + n, ' ', dest.len - n);
}

bool text_equal(std::string_view a, std::string_view b) {
    // The shorter text counts as padded with blanks, so "ab" equals "ab  " and an empty text
    // equals a blank one. Only blanks count as padding, not tabs.
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (a.substr(0, n) != b.substr(0, n)) return false;
    std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    for (char c : rest)
        if (c != ' ') return false;
    return true;
}

int text_index(std::string_view text, std::string_view pattern) {
    std::size_t p = text.find(pattern);
    // Positions count from 1, which leaves 0 to mean that the pattern does not occur. An empty
    // pattern is found at position 1.
    return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

// ---------------------------------------------------------------------------
// Arguments

int arg_count() {
    // The program's name is not counted, so the arguments are numbered 1 to arg_count() for
    // get_arg, and get_arg(0) gives the name.
    return Args.empty() ? 0 : static_cast<int>(Args.size()) - 1;
}

void get_arg(int k, SubField dest) {
    // An index outside the list is not an error: the destination becomes blank.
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
// Channel operations

bool open_channel(int ch, std::string_view name, OpenStatus status, Form form,
                  bool report_failure) {
    check_channel_number("open_channel", ch);
    Channel& c = Chan[ch];
    // A channel in use is closed first, so its pending output reaches the old file. This happens
    // before the new name is tried, so the channel stays closed if the new open fails.
    if (c.open) {
        std::string why;
        if (!close_one(c, why)) fail("close_channel", ch, why);
    }
    // Names may come from blank-padded fields, so blanks at the end are removed. A name of blanks
    // only is refused as empty.
    std::string fname(trim_right(name));
    c.name = fname;
    std::string why = fname.empty() ? std::string("empty file name") : open_file(c, fname, status);
    // report_failure covers only this step. A failure to close the previous file ends the run in
    // either case.
    if (!why.empty()) {
        if (report_failure) return false;
        fail("open_channel", ch, "cannot open: " + why);
    }
    c.open = true;
    c.owns_fd = true;
    c.form = form;
    c.written = c.writing = false;
    reset_read(c);
    return true;
}

void close_channel(int ch) {
    check_channel_number("close_channel", ch);
    std::string why;
    if (!close_one(Chan[ch], why)) fail("close_channel", ch, why);
}

void rewind_channel(int ch) {
    Channel& c = use_channel("rewind_channel", ch);
    std::string why;
    // Pending output must be written before the seek, or it would land at the start of the file.
    if (!flush_channel(c, why)) fail("rewind_channel", ch, why);
    c.writing = false;
    if (::lseek(c.fd, 0, SEEK_SET) < 0) fail("rewind_channel", ch, errno_text("cannot rewind"));
    reset_read(c);
}

// ---------------------------------------------------------------------------
// Fixed-column records

ReadStatus read_fixed(int ch, const ColumnLayout& layout, std::span<const InItem> items,
                      unsigned report) {
    // The order of these calls matters: use_channel connects the channel, the form is checked, and
    // prepare_read flushes pending output before the first byte is fetched. The other text readers
    // follow the same order.
    Channel& c = use_channel("read_fixed", ch);
    check_text_channel("read_fixed", ch, c);
    prepare_read("read_fixed", ch, c);
    Outcome o = scan_fixed("read_fixed", ch, layout, items, [&](std::string_view& rec) {
        return next_record("read_fixed", ch, c, rec);
    });
    return conclude("read_fixed", ch, o, report);
}

ReadStatus read_fixed(int ch, const ColumnLayout& layout, std::initializer_list<InItem> items,
                      unsigned report) {
    return read_fixed(ch, layout, std::span<const InItem>(items.begin(), items.size()), report);
}

void write_fixed(int ch, const ColumnLayout& layout, std::span<const OutItem> items) {
    Channel& c = use_channel("write_fixed", ch);
    check_text_channel("write_fixed", ch, c);
    prepare_write(c);
    std::string& out = c.out;
    // Records are built straight into the channel's output buffer.
    std::string rec;
    // rec holds one record at a time, and the callback adds it to out with its line feed. If a
    // value does not match its field the run ends with the unfinished record left out, while
    // records completed before it are still flushed when the channels close.
    format_fixed("write_fixed", ch, layout, items, rec, [&](std::string& r) {
        out.append(r);
        out += '\n';
    });
    finish_write("write_fixed", ch, c);
}

void write_fixed(int ch, const ColumnLayout& layout, std::initializer_list<OutItem> items) {
    write_fixed(ch, layout, std::span<const OutItem>(items.begin(), items.size()));
}

void read_fixed_text(std::string_view text, const ColumnLayout& layout,
                     std::span<const InItem> items) {
    Outcome o = scan_fixed("read_fixed_text", -1, layout, items, one_record(text));
    if (o == Outcome::eof) fail_text("read_fixed_text", text, "end of text");
    if (o == Outcome::error) fail_text("read_fixed_text", text, "malformed number");
}

void read_fixed_text(std::string_view text, const ColumnLayout& layout,
                     std::initializer_list<InItem> items) {
    read_fixed_text(text, layout, std::span<const InItem>(items.begin(), items.size()));
}

void write_fixed_text(SubField target, const ColumnLayout& layout, std::span<const OutItem> items) {
    std::string rec;
    int records = 0;
    // The callback only counts. With a single record, rec still holds its text after the call,
    // since format_fixed clears it only between records. A layout that produces two records fails
    // the test below even if the second one is empty.
    format_fixed("write_fixed_text", -1, layout, items, rec, [&](std::string&) { ++records; });
    if (records > 1 || rec.size() > target.len)
        fail("write_fixed_text", -1, "record too long for its text");
    text_copy(target, rec);
}

void write_fixed_text(SubField target, const ColumnLayout& layout,
                      std::initializer_list<OutItem> items) {
    write_fixed_text(target, layout, std::span<const OutItem>(items.begin(), items.size()));
}

// Hands raw records to visit until it returns false, which gives ok. If the input ends first, the
// result is the end-of-file outcome, so a visitor that wants the whole file needs report_eof set
// by its caller. The view passed to visit points into the read buffer and must not be kept past
// the call.
ReadStatus read_records(int ch, RecordVisitor visit, void* context, unsigned report) {
    Channel& c = use_channel("read_fixed", ch);
    check_text_channel("read_fixed", ch, c);
    prepare_read("read_fixed", ch, c);
    std::string_view rec;
    do {
        if (!next_record("read_fixed", ch, c, rec))
            return conclude("read_fixed", ch, Outcome::eof, report);
    } while (visit(context, rec));
    return ReadStatus::ok;
}

// ---------------------------------------------------------------------------
// Free format

ReadStatus read_free(int ch, std::span<const InItem> items, unsigned report) {
    Channel& c = use_channel("read_free", ch);
    check_text_channel("read_free", ch, c);
    prepare_read("read_free", ch, c);
    Outcome o = scan_free(
        items, [&](std::string_view& rec) { return next_record("read_free", ch, c, rec); });
    return conclude("read_free", ch, o, report);
}

ReadStatus read_free(int ch, std::initializer_list<InItem> items, unsigned report) {
    return read_free(ch, std::span<const InItem>(items.begin(), items.size()), report);
}

void read_free_text(std::string_view text, std::span<const InItem> items) {
    Outcome o = scan_free(items, one_record(text));
    if (o == Outcome::eof) fail_text("read_free_text", text, "end of text");
    if (o == Outcome::error) fail_text("read_free_text", text, "malformed number");
}

void read_free_text(std::string_view text, std::initializer_list<InItem> items) {
    read_free_text(text, std::span<const InItem>(items.begin(), items.size()));
}

void write_free(int ch, std::span<const OutItem> items) {
    Channel& c = use_channel("write_free", ch);
    check_text_channel("write_free", ch, c);
    prepare_write(c);
    std::string& out = c.out;
    bool first = true;
    for (const OutItem& v : items) {
        switch (v.kind) {
        case OutItem::Int: {
            char tmp[32];
            // The leading blank separates the value from what comes before it, so no separator is
            // needed after the last item.
            int n = std::snprintf(tmp, sizeof tmp, " %lld", static_cast<long long>(v.i));
            out.append(tmp, static_cast<std::size_t>(n));
            break;
        }
        case OutItem::Real: {
            char tmp[64];
            // Nine significant digits at most, with trailing zeros dropped: 0.1 gives "0.1" and
            // 1234567890 gives "1.23456789e+09".
            int n = std::snprintf(tmp, sizeof tmp, " %.9g", v.r);
            out.append(tmp, static_cast<std::size_t>(n));
            break;
        }
        case OutItem::Text:
            // A text gets a blank only at the start of the record. After another item it follows
            // directly, so 5 and "ab" are written as " 5ab".
            if (first) out += ' ';
            out.append(v.t);
            break;
        }
        first = false;
    }
    // A record without items still gets its leading blank, so it is one blank and a line feed.
    if (items.empty()) out += ' ';
    out += '\n';
    finish_write("write_free", ch, c);
}

void write_free(int ch, std::initializer_list<OutItem> items) {
    write_free(ch, std::span<const OutItem>(items.begin(), items.size()));
}

// ---------------------------------------------------------------------------
// Binary records

namespace {

// Copies n bytes of the channel into dst (skips them when dst is null);
// false when the file ends first.
bool take_bytes(std::string_view op, int ch, Channel& c, char* dst, std::size_t n) {
    while (n > 0) {
        // Only with an empty buffer does the descriptor stand at the next unread byte, so the
        // direct read and the seek below are allowed only in this case.
        if (c.end == c.beg) {
            if (dst && n >= read_chunk && !c.at_eof) {
                // Large destinations are filled straight from the file.
                ssize_t k = ::read(c.fd, dst, n);
                if (k < 0) {
                    if (errno == EINTR) continue;
                    fail(op, ch, errno_text("read failed"));
                }
                if (k == 0) {
                    c.at_eof = true;
                    return false;
                }
                dst += k;
                n -= static_cast<std::size_t>(k);
                continue;
            }
            // Large skips on a regular file use a seek instead of reading. A seek can pass the end
            // of the file without an error, so the jump is held to the bytes that are left, and a
            // remainder means the file ended inside the skipped range.
            if (!dst && c.regular && !c.at_eof && n >= read_chunk) {
                off_t here = ::lseek(c.fd, 0, SEEK_CUR);
                struct stat st;
                if (here >= 0 && ::fstat(c.fd, &st) == 0) {
                    off_t left = st.st_size - here;
                    if (left < 0) left = 0;
                    std::size_t jump =
                        static_cast<std::size_t>(left) < n ? static_cast<std::size_t>(left) : n;
                    ::lseek(c.fd, static_cast<off_t>(jump), SEEK_CUR);
                    n -= jump;
                    if (n > 0) {
                        c.at_eof = true;
                        return false;
                    }
                    return true;
                }
            }
            c.beg = c.end = c.scan = 0;
            if (!fill(op, ch, c)) return false;
        }
        // Takes the smaller of what is buffered and what is still wanted, and the loop refills for
        // the rest, so a value may lie across two buffer loads.
        std::size_t k = c.end - c.beg < n ? c.end - c.beg : n;
        if (dst) {
            std::memcpy(dst, c.buf.data() + c.beg, k);
            dst += k;
        }
        c.beg += k;
        n -= k;
    }
    return true;
}

// Values of width 2, 4 and 8 are stored little-endian; the swap turns them
// to and from the machine's order.
constexpr bool swapped_width(std::size_t width) {
    // On little-endian machines this is false for every width and the data is moved unchanged. On
    // big-endian ones widths other than 2, 4 and 8 are treated as plain bytes.
    return std::endian::native == std::endian::big && (width == 2 || width == 4 || width == 8);
}

void from_little_endian(char* p, std::size_t count, std::size_t width) {
    if (!swapped_width(width)) return;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t a = 0, b = width - 1; a < b; ++a, --b)
            std::swap(p[i * width + a], p[i * width + b]);
}

std::int32_t get_le32(const unsigned char* b) {
    // Built from unsigned parts, so that shifting the top byte does not run into the sign bit of
    // an int. The bytes 0x10, 0x01, 0, 0 give 16 + 256 = 272 on any machine.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

void put_le32(char* b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[k] = static_cast<char>(v >> (8 * k));
}

// Items of at least this many bytes are written from the caller's memory;
// smaller ones, zeros and swapped values gather in the channel's buffer.
constexpr std::size_t direct_write_at = 1 << 16;

// Writes one framed record of len data bytes; false with errno set when a
// write fails.
bool put_record(Channel& c, std::span<const BinOutItem> items, std::uint32_t len) {
    // The frame is the length, the data and the length again, so three 4-byte values give 4 + 12 +
    // 4 = 20 bytes. write_binary has already checked that the sizes fit the length.
    std::string& out = c.out;
    auto flush = [&] {
        const bool ok = write_all(c.fd, out.data(), out.size());
        out.clear();
        return ok;
    };
    char lenbytes[4];
    put_le32(lenbytes, len);
    out.append(lenbytes, 4);
    for (const BinOutItem& it : items) {
        const char* src = static_cast<const char*>(it.src);
        std::size_t n = it.count * it.width;
        if (src && !swapped_width(it.width) && n >= direct_write_at) {
            // The gathered bytes, among them the leading length, must go out before the direct
            // write, or they would land behind the data.
            if (!flush() || !write_all(c.fd, src, n)) return false;
            continue;
        }
        // Pieces are at most 64 KiB, a multiple of 2, 4 and 8, so a swapped value is not split
        // between two pieces. A null src stands for zeros. An item of width 0 has n = 0 and does
        // not reach the division below.
        while (n > 0) {
            // Pieces of whole values, so that each is swapped whole.
            const std::size_t k = n < direct_write_at ? n : direct_write_at;
            if (src) {
                out.append(src, k);
                from_little_endian(out.data() + out.size() - k, k / it.width, it.width);
                src += k;
            } else {
                out.append(k, '\0');
            }
            n -= k;
            if (out.size() >= direct_write_at && !flush()) return false;
        }
    }
    out.append(lenbytes, 4);
    // Nothing stays pending after a record, so write failures show up in the call that wrote it.
    return flush();
}

} // namespace

// Reads one framed record into the items and leaves the channel at the start of the next one, even
// if the items ask for less or more than the record holds. An item with a null dest skips its
// bytes.
ReadStatus read_binary(int ch, std::span<const BinItem> items, unsigned report) {
    const char* op = "read_binary";
    Channel& c = use_channel(op, ch);
    if (c.form != Form::binary) fail(op, ch, "binary read on a text channel");
    prepare_read(op, ch, c);
    c.scan = 0;
    unsigned char lenbytes[4];
    if (!take_bytes(op, ch, c, reinterpret_cast<char*>(lenbytes), 4))
        return conclude(op, ch, Outcome::eof, report);
    const std::int32_t L = get_le32(lenbytes);
    if (L < 0) {
        if (report & report_errors) return ReadStatus::error;
        fail(op, ch, "negative record length");
    }
    std::uint64_t used = 0;
    bool short_record = false;
    for (const BinItem& it : items) {
        std::uint64_t n = static_cast<std::uint64_t>(it.count) * it.width;
        // A product that wrapped around is replaced by the largest value, so the test below finds
        // the item too long. used does not exceed L, so the subtraction there cannot wrap either.
        if (it.width != 0 && n / it.width != it.count) n = UINT64_MAX;
        if (n > static_cast<std::uint64_t>(L) - used) {
            short_record = true;
            break;
        }
        if (!take_bytes(op, ch, c, static_cast<char*>(it.dest), static_cast<std::size_t>(n)))
            return conclude(op, ch, Outcome::eof, report);
        if (it.dest) from_little_endian(static_cast<char*>(it.dest), it.count, it.width);
        used += n;
    }
    // The rest of the data and the trailing length.
    if (!take_bytes(op, ch, c, nullptr, static_cast<std::size_t>(L - used) + 4)) {
        if (short_record) {
            if (report & report_errors) return ReadStatus::error;
            fail(op, ch, "record shorter than asked for");
        }
        return conclude(op, ch, Outcome::eof, report);
    }
    // Reported only after the rest of the record was skipped, so a caller that handles the error
    // can go on with the next record. Items before the one that did not fit have been filled.
    if (short_record) {
        if (report & report_errors) return ReadStatus::error;
        fail(op, ch, "record shorter than asked for");
    }
    return ReadStatus::ok;
}

ReadStatus read_binary(int ch, std::initializer_list<BinItem> items, unsigned report) {
    return read_binary(ch, std::span<const BinItem>(items.begin(), items.size()), report);
}

bool write_binary(int ch, std::span<const BinOutItem> items, unsigned report) {
    const char* op = "write_binary";
    Channel& c = use_channel(op, ch);
    if (c.form != Form::binary) fail(op, ch, "binary write on a text channel");
    std::uint64_t len = 0;
    for (const BinOutItem& it : items) {
        const std::uint64_t n = static_cast<std::uint64_t>(it.count) * it.width;
        // All sizes are checked before a byte is written, so a record that is too long leaves
        // nothing in the file. len stays within INT32_MAX, so the subtraction cannot wrap, and the
        // sum fits the signed length that read_binary expects.
        if ((it.width != 0 && n / it.width != it.count) || n > INT32_MAX - len) {
            if (report & report_errors) {
                errno = EFBIG;
                return false;
            }
            fail(op, ch, "record too long");
        }
        len += n;
    }
    prepare_write(c);
    c.written = true;
    std::string why;
    if (!flush_channel(c, why)) {
        if (report & report_errors) return false;
        fail(op, ch, why);
    }
    if (!put_record(c, items, static_cast<std::uint32_t>(len))) {
        // errno is saved because the steps in between may change it, and both the caller and
        // errno_text need the cause of the failed write. Clearing out keeps remaining bytes of the
        // broken record from being written when the channel is closed.
        const int e = errno;
        c.out.clear();
        if (report & report_errors) {
            errno = e;
            return false;
        }
        errno = e;
        fail(op, ch, errno_text("write failed"));
    }
    return true;
}

bool write_binary(int ch, std::initializer_list<BinOutItem> items, unsigned report) {
    return write_binary(ch, std::span<const BinOutItem>(items.begin(), items.size()), report);
}

// Looks at the length of the next record without consuming it. prepare_read comes first, so
// pending output is counted in the file's size. For pipes, terminals and failed queries the result
// is a default-built one.
BinaryRecordLength binary_record_length(int ch) {
    const char* op = "binary_record_length";
    Channel& c = use_channel(op, ch);
    if (c.form != Form::binary) fail(op, ch, "binary query on a text channel");
    prepare_read(op, ch, c);
    BinaryRecordLength r;
    if (!c.regular) return r;
    // The next record starts at the first unread byte of the buffer.
    const off_t here = ::lseek(c.fd, 0, SEEK_CUR);
    struct stat st;
    if (here < 0 || ::fstat(c.fd, &st) != 0) return r;
    // The descriptor is ahead by the unread bytes: at position 4096 with 1000 bytes unread, the
    // next record starts at 3096.
    const std::int64_t at =
        static_cast<std::int64_t>(here) - static_cast<std::int64_t>(c.end - c.beg);
    const std::int64_t size = static_cast<std::int64_t>(st.st_size);
    r.known = true;
    if (at + 4 > size) return r;
    unsigned char lenbytes[4];
    // The length comes from the buffer if all 4 bytes are there. Otherwise pread fetches them
    // without moving the descriptor's position, so the next read is not disturbed.
    if (c.end - c.beg >= 4)
        std::memcpy(lenbytes, c.buf.data() + c.beg, 4);
    else if (::pread(c.fd, lenbytes, 4, static_cast<off_t>(at)) != 4)
        return BinaryRecordLength{};
    r.has_length = true;
    r.length = get_le32(lenbytes);
    // Counts all bytes behind the leading length, the trailing length included. A complete record
    // therefore needs available to be at least length + 4.
    r.available = size - (at + 4);
    return r;
}

// ---------------------------------------------------------------------------
// Ends of a run

void exit_run(int c) {
    // Closes all channels and ends the process with status c. If closing failed, the flag is
    // cleared again and fail ends the run with its message and status 2, so lost output does not
    // pass for success.
    Shutting_down = true;
    std::string why;
    if (!close_all(why)) {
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
        // Standard output is flushed first, so the closing message appears after everything the
        // program printed. A failure here is ignored. An empty message prints nothing and only
        // ends the run.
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
    std::signal(SIGPIPE, SIG_IGN); // a closed pipe is a write failure, not a signal
    // A second call closes the files left open by the first one. Standard streams are not owned,
    // so they are passed over here and connected again below.
    for (Channel& c : Chan) {
        std::string ignored;
        if (c.open && c.owns_fd) close_one(c, ignored);
    }
    Args.assign(argv, argv + argc);
    if (argc > 0 && argv[0]) {
        std::string_view p = argv[0];
        // Only the part after the last slash is kept, so "/usr/bin/tool" shows as "tool" in
        // messages.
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
        c.owns_fd = false;
        c.form = Form::text;
        c.name = s.name;
        struct stat st;
        // A standard stream may be redirected to a file, and then it can be repositioned like one.
        // If fstat fails, the stream counts as not regular.
        c.regular = ::fstat(s.fd, &st) == 0 && S_ISREG(st.st_mode);
    }
}

// Runs a whole program and does not return: a tool that comes back ends with status 0 through
// exit_run, which also flushes the channels. Exceptions that escape the tool become run errors
// with status 2, so pending output is still written in that case.
int recio_main(int argc, char** argv, void (*tool)()) {
    try {
        recio_init(argc, argv);
        tool();
    } catch (const std::bad_alloc&) {
        fail("allocation", -1, "out of memory");
    } catch (const std::exception& e) {
        fail("run", -1, e.what());
    } catch (...) {
        fail("run", -1, "unexpected failure");
    }
    exit_run(0);
}

} // namespace recio
