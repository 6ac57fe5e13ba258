// Channels: the channel table, opening and closing, the read buffer and
// pending output.

#include "recio/channel.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recio {

using namespace detail;

namespace detail {

Channel Chan[max_channels];

// ---------------------------------------------------------------------------
// Channels

bool write_all(int fd, const char* p, std::size_t n) {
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
    c.out.clear();
    if (!ok) why = errno_text("write failed");
    return ok;
}

void reset_read(Channel& c) {
    c.beg = c.end = c.scan = 0;
    c.at_eof = false;
}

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
    std::vector<char>().swap(c.buf);
    std::string().swap(c.out);
    return ok;
}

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
    int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY || errno == EISDIR))
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && status == OpenStatus::unknown)
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return "is a directory";
    }
    c.fd = fd;
    c.regular = S_ISREG(st.st_mode);
    return {};
}

Channel& connect_on_first_use(std::string_view op, int ch) {
    check_channel_number(op, ch);
    Channel& c = Chan[ch];
    if (!c.open) {
        char name[32];
        std::snprintf(name, sizeof name, "fort.%d", ch);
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

// Before a read: pending output goes out, and prompts reach the terminal.
void prepare_read_slow(std::string_view op, int ch, Channel& c) {
    if (c.writing) {
        std::string why;
        if (!flush_channel(c, why)) fail(op, ch, why);
        c.writing = false;
        reset_read(c);
    }
    if (!Chan[6].out.empty() && (ch == 5 || c.fd == 0)) {
        std::string why;
        if (!flush_channel(Chan[6], why)) fail("write", 6, why);
    }
}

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
    if (ch == 0 || c.fd == 2) {
        if (Chan[6].open && Chan[6].fd == 1 && !flush_channel(Chan[6], why)) fail(op, 6, why);
        if (!flush_channel(c, why)) fail(op, ch, why);
    } else if (c.out.size() >= write_flush_at) {
        if (!flush_channel(c, why)) fail(op, ch, why);
    }
}

std::size_t read_file(std::string_view op, int ch, Channel& c, char* dst, std::size_t n) {
    for (;;) {
        const ssize_t k = ::read(c.fd, dst, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            fail(op, ch, errno_text("read failed"));
        }
        if (k == 0) c.at_eof = true;
        return static_cast<std::size_t>(k);
    }
}

// Reads more bytes into the buffer; false at the end of the file.
bool fill(std::string_view op, int ch, Channel& c) {
    if (c.at_eof) return false;
    if (c.beg > 0) {
        std::memmove(c.buf.data(), c.buf.data() + c.beg, c.end - c.beg);
        c.end -= c.beg;
        c.beg = 0;
    }
    if (c.buf.size() < c.end + read_chunk / 2) {
        // A record is held whole while it is read; one that grows past the
        // limit ends the run cleanly instead of exhausting memory.
        if (c.end >= max_record) fail(op, ch, "record too long");
        c.buf.resize(c.buf.size() + read_chunk);
    }
    const std::size_t k = read_file(op, ch, c, c.buf.data() + c.end, c.buf.size() - c.end);
    c.end += k;
    return k > 0;
}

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

} // namespace detail

// ---------------------------------------------------------------------------
// Channel operations

bool open_channel(int ch, std::string_view name, OpenStatus status, Form form,
                  bool report_failure) {
    check_channel_number("open_channel", ch);
    Channel& c = Chan[ch];
    if (c.open) {
        std::string why;
        if (!close_one(c, why)) fail("close_channel", ch, why);
    }
    std::string fname(trim_right(name));
    c.name = fname;
    std::string why = fname.empty() ? std::string("empty file name") : open_file(c, fname, status);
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
    if (!flush_channel(c, why)) fail("rewind_channel", ch, why);
    c.writing = false;
    if (::lseek(c.fd, 0, SEEK_SET) < 0) fail("rewind_channel", ch, errno_text("cannot rewind"));
    reset_read(c);
}

} // namespace recio
