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
    c.can_read = c.can_write = c.has_read = false;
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

// Files opened for reading in this run: a file among them, or the standard
// input once the tool has read it, is never opened for writing.
struct ReadFile {
    int ch;
    bool regular;
    dev_t dev;
    ino_t ino;
    std::string name;
};
std::vector<ReadFile> Read_files;

void note_read_file(int ch, int fd, const std::string& name) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    Read_files.push_back({ch, S_ISREG(st.st_mode), st.st_dev, st.st_ino, name});
}

void forget_read_files() {
    Read_files.clear();
}

// Ends the run when the file of name (fd < 0: looked up by its name, before
// it is opened for writing; else the file open on fd, which closes) is a
// file read in this run on a channel other than skip_ch.
void refuse_read_file(std::string_view op, int ch, const std::string& name, int fd, int skip_ch) {
    struct stat st;
    const bool have =
        (fd >= 0 ? ::fstat(fd, &st) : ::stat(name.c_str(), &st)) == 0 && S_ISREG(st.st_mode);
    for (const ReadFile& r : Read_files) {
        if (r.ch == skip_ch) continue;
        const bool same_name = fd < 0 && r.name == name;
        const bool same_file = have && r.regular && r.dev == st.st_dev && r.ino == st.st_ino;
        if (!same_name && !same_file) continue;
        if (fd >= 0) ::close(fd);
        fail_file(op, ch, name,
                  "would overwrite " + r.name + ", read on channel " + std::to_string(r.ch));
    }
    const Channel& in = Chan[5];
    struct stat sin;
    if (have && skip_ch != 5 && in.open && !in.owns_fd && in.has_read &&
        ::fstat(in.fd, &sin) == 0 && S_ISREG(sin.st_mode) && sin.st_dev == st.st_dev &&
        sin.st_ino == st.st_ino) {
        ::close(fd);
        fail_file(op, ch, name, "would overwrite the standard input, read on channel 5");
    }
}

// Opens the file for the access; returns an empty string on success, else
// the reason. A file to be written that the run has read ends the run.
std::string open_file(std::string_view op, int ch, Channel& c, const std::string& name,
                      OpenStatus status, Access access) {
    const int create = status == OpenStatus::unknown ? O_CREAT : 0;
    int fd;
    if (access == Access::read) {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create)
            fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    } else {
        refuse_read_file(op, ch, name, -1, -1);
        // Emptied only once the open file, too, is known not to be an input.
        fd = ::open(name.c_str(), O_WRONLY | create | O_CLOEXEC, 0666);
    }
    if (fd < 0) return errno == EISDIR ? "is a directory" : std::strerror(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return "is a directory";
    }
    if (access == Access::write) {
        refuse_read_file(op, ch, name, fd, -1);
        if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
            std::string why = errno_text("cannot empty the file");
            ::close(fd);
            return why;
        }
    } else {
        note_read_file(ch, fd, name);
    }
    c.fd = fd;
    c.regular = S_ISREG(st.st_mode);
    c.can_read = access == Access::read;
    c.can_write = access == Access::write;
    return {};
}

// A channel opened for one direction and used in the other: the same file is
// opened again for both, at the position the channel had reached.
void reopen_both_ways(std::string_view op, int ch, Channel& c, Access access) {
    std::string why;
    if (!flush_channel(c, why)) fail(op, ch, why);
    off_t pos = ::lseek(c.fd, 0, SEEK_CUR);
    if (pos >= 0 && !c.writing) pos -= static_cast<off_t>(c.end - c.beg);
    if (access == Access::write) refuse_read_file(op, ch, c.name, -1, ch);
    const int fd = ::open(c.name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) fail(op, ch, errno_text("cannot open for reading and writing"));
    if (access == Access::write) refuse_read_file(op, ch, c.name, fd, ch);
    if (c.regular && pos >= 0 && ::lseek(fd, pos, SEEK_SET) < 0) {
        ::close(fd);
        fail(op, ch, errno_text("cannot open for reading and writing"));
    }
    if (access == Access::read) note_read_file(ch, fd, c.name);
    ::close(c.fd);
    c.fd = fd;
    c.can_read = c.can_write = true;
    reset_read(c);
}

Channel& connect_for(std::string_view op, int ch, Access access) {
    check_channel_number(op, ch);
    Channel& c = Chan[ch];
    if (c.open) {
        reopen_both_ways(op, ch, c, access);
        return c;
    }
    char name[32];
    std::snprintf(name, sizeof name, "fort.%d", ch);
    c.name = name;
    std::string why = open_file(op, ch, c, c.name, OpenStatus::unknown, access);
    if (!why.empty()) fail(op, ch, "cannot open: " + why);
    c.open = true;
    c.owns_fd = true;
    c.form = Form::text;
    c.written = c.writing = false;
    reset_read(c);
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
        c.has_read = true;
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

bool open_channel(int ch, std::string_view name, OpenStatus status, Form form, Access access,
                  bool report_failure) {
    check_channel_number("open_channel", ch);
    Channel& c = Chan[ch];
    if (c.open) {
        std::string why;
        if (!close_one(c, why)) fail("close_channel", ch, why);
    }
    std::string fname(trim_right(name));
    c.name = fname;
    std::string why = fname.empty() ? std::string("empty file name")
                                    : open_file("open_channel", ch, c, fname, status, access);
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
    // An unconnected channel is rewound to be read.
    Channel& c = ch >= 0 && ch < max_channels && Chan[ch].open
                     ? Chan[ch]
                     : connect_for("rewind_channel", ch, Access::read);
    std::string why;
    if (!flush_channel(c, why)) fail("rewind_channel", ch, why);
    c.writing = false;
    if (::lseek(c.fd, 0, SEEK_SET) < 0) fail("rewind_channel", ch, errno_text("cannot rewind"));
    reset_read(c);
}

} // namespace recio
