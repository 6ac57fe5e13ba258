// Inside the record I/O layer: the channel table, the run errors, and the
// few calls its sections share. Not installed.

#ifndef RECIO_CHANNEL_H
#define RECIO_CHANNEL_H

#include "recio/recio.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace recio::detail {

constexpr int max_channels = 100;
constexpr std::size_t read_chunk = 1 << 20;
constexpr std::size_t write_flush_at = 1 << 16;
constexpr std::size_t max_record = std::size_t(64) << 20;

struct Channel {
    bool open = false;
    int fd = -1;
    bool owns_fd = false; // false for the standard streams
    Form form = Form::text;
    std::string name; // file name, or the name of the standard stream
    bool regular = false;
    bool can_read = false, can_write = false; // what the descriptor was opened for
    bool has_read = false;                    // the run has read from it
    bool written = false;                     // something was written since the open
    bool writing = false;                     // last operation was a write
    // Read buffer: unread bytes are buf[beg, end).
    std::vector<char> buf;
    std::size_t beg = 0, end = 0;
    std::size_t scan = 0; // bytes after beg already known to hold no line feed
    bool at_eof = false;  // the file has no more bytes beyond buf
    std::string out;      // pending output
};

extern Channel Chan[max_channels];
extern std::vector<std::string> Args;
extern std::string Prog;
extern bool Shutting_down;

// Run errors (runends.cpp): one line on the standard error, every channel
// flushed and closed, status 2.
[[noreturn]] void fail_file(std::string_view operation, int ch, std::string_view file,
                            std::string_view reason);
[[noreturn]] void fail(std::string_view operation, int ch, std::string_view reason);
[[noreturn]] void fail_text(std::string_view operation, std::string_view text,
                            std::string_view reason);
std::string errno_text(const char* what);
void put_stderr(const char* p, std::size_t n);

// Channels (channels.cpp).
bool write_all(int fd, const char* p, std::size_t n);
bool flush_channel(Channel& c, std::string& why);
void reset_read(Channel& c);
bool close_one(Channel& c, std::string& why);
bool close_all(std::string& why);
void check_channel_number(std::string_view op, int ch);
// The files read in this run, which are never opened for writing: a file
// read on channel ch through fd, and the list emptied when the layer is set up.
void note_read_file(int ch, int fd, const std::string& name);
void forget_read_files();
// The channel ready for the access: connected to its "fort.N" file on first
// use, or opened again for both directions when it was opened for the other.
Channel& connect_for(std::string_view op, int ch, Access access);
void prepare_read_slow(std::string_view op, int ch, Channel& c);
void prepare_write(Channel& c);
void finish_write(std::string_view op, int ch, Channel& c);
// Up to n bytes of the file into dst; 0, with at_eof set, at its end.
std::size_t read_file(std::string_view op, int ch, Channel& c, char* dst, std::size_t n);
bool fill(std::string_view op, int ch, Channel& c);
void check_text_channel(std::string_view op, int ch, const Channel& c);

enum class Outcome { ok, eof, error };
ReadStatus conclude(std::string_view op, int ch, Outcome o, unsigned report);

// Number conversion (fixed.cpp), shared with the free format.
bool convert_int_token(std::string_view t, std::int32_t& v);
template <class T> bool convert_real_token(std::string_view t, T& v);

// The channel, connected to its "fort.N" file on first use.
inline Channel& use_channel(std::string_view op, int ch, Access access) {
    if (ch >= 0 && ch < max_channels && Chan[ch].open &&
        (access == Access::read ? Chan[ch].can_read : Chan[ch].can_write)) [[likely]]
        return Chan[ch];
    return connect_for(op, ch, access);
}

// Before a read: pending output goes out, and prompts reach the terminal.
inline void prepare_read(std::string_view op, int ch, Channel& c) {
    if (c.writing || (!Chan[6].out.empty() && (ch == 5 || c.fd == 0))) [[unlikely]]
        prepare_read_slow(op, ch, c);
}

// The next record of a text channel, without its line feed (and a carriage
// return before it); false at the end of input. The view lives until the
// next read on the channel.
inline bool next_record(std::string_view op, int ch, Channel& c, std::string_view& rec) {
    for (;;) {
        const char* base = c.buf.data() + c.beg;
        const std::size_t avail = c.end - c.beg;
        if (c.scan < avail) {
            if (const void* nl = std::memchr(base + c.scan, '\n', avail - c.scan)) [[likely]] {
                std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
                c.beg += n + 1;
                c.scan = 0;
                if (n > 0 && base[n - 1] == '\r') --n;
                rec = std::string_view(base, n);
                return true;
            }
            c.scan = avail;
        }
        if (!fill(op, ch, c)) {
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

// A source of records that gives the text once, for the reads of a text.
inline auto one_record(std::string_view text) {
    return [text, given = false](std::string_view& rec) mutable {
        if (given) return false;
        given = true;
        rec = text;
        return true;
    };
}

} // namespace recio::detail

#endif
