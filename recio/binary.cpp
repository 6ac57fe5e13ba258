// Binary records: a little-endian 32-bit length, the data, the length again.

#include "recio/channel.h"

#include <bit>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace recio {

using namespace detail;

// ---------------------------------------------------------------------------
// Binary records

namespace {

// Copies n bytes of the channel into dst (skips them when dst is null);
// false when the file ends first.
bool take_bytes(std::string_view op, int ch, Channel& c, char* dst, std::size_t n) {
    // Buffered bytes are used up first; the file is touched only when the buffer is empty, which
    // keeps the bytes in order.
    while (n > 0) {
        if (c.end == c.beg) {
            if (dst && n >= read_chunk && !c.at_eof) {
                // Large destinations are filled straight from the file.
                const std::size_t k = read_file(op, ch, c, dst, n);
                if (k == 0) return false;
                dst += k;
                n -= k;
                continue;
            }
            if (!dst && c.regular && !c.at_eof && n >= read_chunk) {
                // A long skip in a regular file seeks instead of reading. The buffer is empty
                // here, so the descriptor's offset is also the reading position.
                off_t here = ::lseek(c.fd, 0, SEEK_CUR);
                struct stat st;
                if (here >= 0 && ::fstat(c.fd, &st) == 0) {
                    // The jump is held to what the file has left, because lseek past the end
                    // succeeds and would hide a cut-off record. Skipping 3 MiB with 2 MiB left
                    // moves 2 MiB, leaves n at 1 MiB and returns false.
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
            // scan counts from beg, so it is reset together with the two offsets before the
            // refill.
            c.beg = c.end = c.scan = 0;
            if (!fill(op, ch, c)) return false;
        }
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
    // Other widths are treated as plain bytes and keep their order on every machine.
    return std::endian::native == std::endian::big && (width == 2 || width == 4 || width == 8);
}

void from_little_endian(char* p, std::size_t count, std::size_t width) {
    if (!swapped_width(width)) return;
    // Reverses each value in place; for width 4, bytes 0 and 3 and bytes 1 and 2 change places.
    // Reversal undoes itself, so put_record uses it for output too.
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t a = 0, b = width - 1; a < b; ++a, --b)
            std::swap(p[i * width + a], p[i * width + b]);
}

std::int32_t get_le32(const unsigned char* b) {
    // Built from unsigned bytes, so the result does not depend on the machine's byte order: 10 01
    // 00 00 in hex gives 272. A set top bit comes out as a negative length, which the readers
    // refuse.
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
    std::string& out = c.out;
    // The buffer is emptied even after a failed write, so its bytes are not sent a second time.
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
        // The product cannot overflow here: write_binary has checked each item and the sum before
        // calling.
        std::size_t n = it.count * it.width;
        // A null src stands for zeros and has no memory to write from, so it takes the buffered
        // path whatever its size.
        if (src && !swapped_width(it.width) && n >= direct_write_at) {
            // What is gathered so far, the leading length included, must go out before the item's
            // own bytes.
            if (!flush() || !write_all(c.fd, src, n)) return false;
            continue;
        }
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
    // A record of small items that stays under the limit leaves in a single write, with both
    // lengths and the data together.
    out.append(lenbytes, 4);
    return flush();
}

// The binary channel ch ready for a read, with the leading length of its
// next record in L; null at the end of the file.
Channel* start_record(const char* op, int ch, std::int32_t& L) {
    Channel& c = use_channel(op, ch, Access::read);
    if (c.form != Form::binary) fail(op, ch, "binary read on a text channel");
    prepare_read(op, ch, c);
    c.scan = 0;
    unsigned char lenbytes[4];
    // A file that ends inside the four length bytes is treated like one that ends before them.
    if (!take_bytes(op, ch, c, reinterpret_cast<char*>(lenbytes), 4)) return nullptr;
    L = get_le32(lenbytes);
    return &c;
}

} // namespace

ReadStatus read_binary(int ch, std::span<const BinItem> items, unsigned report) {
    const char* op = "read_binary";
    std::int32_t L = 0;
    Channel* cp = start_record(op, ch, L);
    if (!cp) return conclude(op, ch, Outcome::eof, report);
    Channel& c = *cp;
    // Without a usable length the record cannot be skipped, so the channel stays just behind the
    // four bytes read.
    if (L < 0) {
        if (report & report_errors) return ReadStatus::error;
        fail(op, ch, "negative record length");
    }
    std::uint64_t used = 0;
    bool short_record = false;
    for (const BinItem& it : items) {
        std::uint64_t n = static_cast<std::uint64_t>(it.count) * it.width;
        // An overflowing size becomes the largest value, which no record can hold, so the next
        // test catches it.
        if (it.width != 0 && n / it.width != it.count) n = UINT64_MAX;
        // used never exceeds L, so the subtraction cannot wrap. With L = 12 and two items of 8
        // bytes, the first is filled and the second finds only 4 left. The rest is still skipped
        // below, so the next read starts at the next record.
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
        // Asking for too much is reported ahead of the file's end, even when the record is cut off
        // as well.
        if (short_record) {
            if (report & report_errors) return ReadStatus::error;
            fail(op, ch, "record shorter than asked for");
        }
        return conclude(op, ch, Outcome::eof, report);
    }
    if (short_record) {
        if (report & report_errors) return ReadStatus::error;
        fail(op, ch, "record shorter than asked for");
    }
    return ReadStatus::ok;
}

// Reads one record but hands its values to take piece by piece. Pieces may already have been
// delivered when the file ends early, so the caller should count the data complete only on
// ReadStatus::ok.
ReadStatus read_binary_pieces(int ch, std::size_t count, std::size_t width, BinaryPieceVisitor take,
                              void* context, unsigned report) {
    const char* op = "read_binary";
    std::int32_t L = 0;
    Channel* cp = start_record(op, ch, L);
    if (!cp) return conclude(op, ch, Outcome::eof, report);
    Channel& c = *cp;
    std::uint64_t n = static_cast<std::uint64_t>(count) * width;
    if (width != 0 && n / width != count) n = UINT64_MAX;
    if (L < 0) {
        if (report & report_errors) return ReadStatus::error;
        fail(op, ch, "negative record length");
    }
    // L is known to be non-negative here, so the cast keeps its value. Unlike read_binary, this
    // refuses a short record before any data is handed over.
    if (n > static_cast<std::uint64_t>(L)) {
        // Passed over whole, as read_binary does, before it is reported.
        take_bytes(op, ch, c, nullptr, static_cast<std::size_t>(L) + 4);
        if (report & report_errors) return ReadStatus::error;
        fail(op, ch, "record shorter than asked for");
    }
    // Pieces of whole values, at most a read chunk each: what the caller
    // keeps grows with the bytes that actually arrive.
    const std::size_t piece = width == 0 ? read_chunk : read_chunk / width * width;
    std::vector<char> buf(n < piece ? static_cast<std::size_t>(n) : piece);
    for (std::uint64_t done = 0; done < n;) {
        const std::size_t k = static_cast<std::size_t>(n - done < piece ? n - done : piece);
        if (!take_bytes(op, ch, c, buf.data(), k)) return conclude(op, ch, Outcome::eof, report);
        from_little_endian(buf.data(), k / width, width);
        // The next piece overwrites buf, so take must copy whatever it wants to keep.
        take(context, buf.data(), k);
        done += k;
    }
    // Data beyond the n bytes asked for is not an error; it is passed over along with the trailing
    // length.
    if (!take_bytes(op, ch, c, nullptr, static_cast<std::size_t>(L - n) + 4))
        return conclude(op, ch, Outcome::eof, report);
    return ReadStatus::ok;
}

ReadStatus read_binary(int ch, std::initializer_list<BinItem> items, unsigned report) {
    // The list's array lives until the call returns, so a span over it is enough.
    return read_binary(ch, std::span<const BinItem>(items.begin(), items.size()), report);
}

bool write_binary(int ch, std::span<const BinOutItem> items, unsigned report) {
    const char* op = "write_binary";
    Channel& c = use_channel(op, ch, Access::write);
    if (c.form != Form::binary) fail(op, ch, "binary write on a text channel");
    // The length stands in front of the data, so it is summed first. A record that is too long is
    // thus refused before any of it is written.
    std::uint64_t len = 0;
    for (const BinOutItem& it : items) {
        const std::uint64_t n = static_cast<std::uint64_t>(it.count) * it.width;
        // The stored length is a signed 32-bit number, so the data may reach 2147483647 bytes. len
        // stays within that limit, which keeps the subtraction from wrapping.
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
    // Earlier output goes first, so a failure there is reported with its own reason and not as one
    // of this record.
    if (!flush_channel(c, why)) {
        if (report & report_errors) return false;
        fail(op, ch, why);
    }
    if (!put_record(c, items, static_cast<std::uint32_t>(len))) {
        // errno is kept aside because later calls may change it, and put back before errno_text or
        // the caller reads it. Clearing out drops what is left of the failed record, though part
        // of it may already be in the file.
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

// Looks at the next record's length without consuming it, so a following read_binary still starts
// at that record.
BinaryRecordLength binary_record_length(int ch) {
    const char* op = "binary_record_length";
    Channel& c = use_channel(op, ch, Access::read);
    if (c.form != Form::binary) fail(op, ch, "binary query on a text channel");
    prepare_read(op, ch, c);
    BinaryRecordLength r;
    if (!c.regular) return r;
    // The next record starts at the first unread byte of the buffer.
    const off_t here = ::lseek(c.fd, 0, SEEK_CUR);
    struct stat st;
    if (here < 0 || ::fstat(c.fd, &st) != 0) return r;
    // The descriptor is ahead of the reader by the unread bytes: at offset 1000 with 200 unread,
    // the record starts at 800.
    const std::int64_t at =
        static_cast<std::int64_t>(here) - static_cast<std::int64_t>(c.end - c.beg);
    const std::int64_t size = static_cast<std::int64_t>(st.st_size);
    r.known = true;
    // Fewer than four bytes remain, so the position is known but there is no length to give.
    if (at + 4 > size) return r;
    unsigned char lenbytes[4];
    // The length comes from the buffer if all four bytes are there; otherwise pread fetches them
    // without moving the descriptor's offset, which later reads rely on.
    if (c.end - c.beg >= 4)
        std::memcpy(lenbytes, c.buf.data() + c.beg, 4);
    else if (::pread(c.fd, lenbytes, 4, static_cast<off_t>(at)) != 4)
        return BinaryRecordLength{};
    r.has_length = true;
    r.length = get_le32(lenbytes);
    // Counts everything after the leading length up to the file's end, trailing length and later
    // records included: size 1000 and a record at 800 give 196.
    r.available = size - (at + 4);
    return r;
}

} // namespace recio
