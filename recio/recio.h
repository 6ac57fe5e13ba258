// recio: the record I/O layer of the small tools.
//
// Everything a tool reads or writes goes through numbered channels: 0 is the
// standard error, 5 the standard input, 6 the standard output; any other
// channel is opened with open_channel or, on first use, connected to the file
// "fort.N" of the working directory. Text channels carry records (lines), and
// binary channels carry length-framed binary records (read_binary).
//
// A tool's main program is started through recio_main:
//
//     static void tool() { ... }
//     int main(int argc, char** argv) { return recio::recio_main(argc, argv, tool); }
//
// recio_main records the arguments, connects channels 0, 5 and 6, runs the
// tool and ends the run as exit_run(0) when the tool returns. exit_run,
// stop_run and run errors never return. A run error writes one line
//     PROGRAM: run error: OPERATION on channel N (FILE): REASON
// to the standard error, flushes and closes every channel and exits with
// status 2. An allocation failure anywhere is a run error as well.
//
// Reads that may meet the end of input or a malformed value take a `report`
// mask: with report_eof the read returns ReadStatus::end_of_file instead of
// ending the run, with report_errors it returns ReadStatus::error.

#ifndef RECIO_RECIO_H
#define RECIO_RECIO_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace recio {

// ---------------------------------------------------------------------------
// Padded text fields

// A writable view of positions p..q of a padded field (or of a whole field).
struct SubField {
    char* data = nullptr;
    std::size_t len = 0;
    std::string_view view() const { return {data, len}; }
    operator std::string_view() const { return view(); }
};

// A text of fixed length n: always exactly n characters, blanks on the right.
class PaddedText {
  public:
    explicit PaddedText(std::size_t n) : chars_(n, ' ') {}
    PaddedText(std::size_t n, std::string_view init);

    std::size_t size() const { return chars_.size(); }
    char* data() { return chars_.data(); }
    const char* data() const { return chars_.data(); }
    std::string_view view() const { return chars_; }
    operator std::string_view() const { return chars_; }

    // Character at position pos (from 1).
    char& at(std::size_t pos);
    char at(std::size_t pos) const;

    // Positions p to q (from 1, inclusive); a range outside the field is a run error.
    SubField sub(std::size_t p, std::size_t q);
    SubField whole() { return {chars_.data(), chars_.size()}; }
    operator SubField() { return whole(); }

    // The content without its trailing blanks.
    std::string_view trimmed() const;
    // Sets every position to a blank.
    void clear();

  private:
    std::string chars_;
};

// Text without trailing blanks (file names in padded fields).
std::string_view trim_right(std::string_view s);

// Destination holds src, cut or padded with blanks.
void text_copy(SubField dest, std::string_view src);
// True when a and b agree after the shorter is padded with blanks.
bool text_equal(std::string_view a, std::string_view b);
// Position (from 1) of the first occurrence of the whole pattern, trailing
// blanks included; 0 when absent (an empty pattern is found at 1).
int text_index(std::string_view text, std::string_view pattern);

// ---------------------------------------------------------------------------
// Program arguments

// Number of arguments, the program name not counted.
int arg_count();
// Field holds argument k (from 1), cut or padded; missing argument gives blanks.
void get_arg(int k, SubField dest);
// Argument k whole (for file names, which are never cut); "" when missing.
void get_arg(int k, std::string& dest);
// Name of the program as shown in run errors (last path component of argv[0]).
std::string_view program_name();

// ---------------------------------------------------------------------------
// Column layouts: written once by a tool as a list of items.

struct LayoutItem {
    enum Kind { Literal, I, F, A, X, Slash } kind;
    int width = 0;           // w of Iw, Fw.d, Aw; n of nX
    int decimals = 0;        // d of Fw.d
    int repeat = 1;          // r before the item
    std::string_view text{}; // literal text
};

namespace lay {
constexpr LayoutItem lit(std::string_view t) {
    return {LayoutItem::Literal, 0, 0, 1, t};
}
constexpr LayoutItem I(int w, int r = 1) {
    return {LayoutItem::I, w, 0, r, {}};
}
constexpr LayoutItem F(int w, int d, int r = 1) {
    return {LayoutItem::F, w, d, r, {}};
}
constexpr LayoutItem A(int w, int r = 1) {
    return {LayoutItem::A, w, 0, r, {}};
}
constexpr LayoutItem X(int n) {
    return {LayoutItem::X, n, 0, 1, {}};
}
constexpr LayoutItem slash() {
    return {LayoutItem::Slash, 0, 0, 1, {}};
}
} // namespace lay

// Example: const recio::ColumnLayout hnum_line{lay::I(7, 4), lay::F(7, 1)};
struct ColumnLayout {
    std::vector<LayoutItem> items;
    // Worked out once from the items: whether there is any I, F or A item.
    bool has_data = false;
    ColumnLayout(std::initializer_list<LayoutItem> l);
};

// ---------------------------------------------------------------------------
// Items of reads and writes

// Destination of a read value.
struct InItem {
    enum Kind { Int32, Real32, Real64, Text, Whole } kind;
    void* ptr = nullptr;
    SubField field{};
    InItem(std::int32_t& v) : kind(Int32), ptr(&v) {}
    InItem(float& v) : kind(Real32), ptr(&v) {}
    InItem(double& v) : kind(Real64), ptr(&v) {}
    InItem(PaddedText& t) : kind(Text), field(t.whole()) {}
    InItem(SubField f) : kind(Text), field(f) {}
    // A file name: an Aw item into a std::string takes the whole rest of the
    // record (never cut to w); in free format one whole value.
    InItem(std::string& s) : kind(Whole), ptr(&s) {}
};

// Value to write.
struct OutItem {
    enum Kind { Int, Real, Text } kind;
    std::int64_t i = 0;
    double r = 0;
    std::string_view t{};
    OutItem(int v) : kind(Int), i(v) {}
    OutItem(long v) : kind(Int), i(v) {}
    OutItem(long long v) : kind(Int), i(v) {}
    OutItem(float v) : kind(Real), r(v) {}
    OutItem(double v) : kind(Real), r(v) {}
    OutItem(std::string_view v) : kind(Text), t(v) {}
    OutItem(const char* v) : kind(Text), t(v) {}
    OutItem(const std::string& v) : kind(Text), t(v) {}
    OutItem(const PaddedText& v) : kind(Text), t(v.view()) {}
    OutItem(SubField v) : kind(Text), t(v.view()) {}
};

// Destination of binary data: count values of width bytes each. A null
// dest passes over the bytes: they count in the record all the same.
struct BinItem {
    void* dest;
    std::size_t count;
    std::size_t width;
};

// Source of binary data: count values of width bytes each; a null src
// writes count * width zero bytes.
struct BinOutItem {
    const void* src;
    std::size_t count;
    std::size_t width;
};

enum class ReadStatus { ok, end_of_file, error };

constexpr unsigned report_none = 0;
constexpr unsigned report_eof = 1;
constexpr unsigned report_errors = 2;

// ---------------------------------------------------------------------------
// Channels

enum class OpenStatus { old_file, unknown };
enum class Form { text, binary };
// What the tool does with the file: a file only read is opened read-only (so
// FIFOs, read-only and immutable files serve as inputs), a file written is
// opened write-only and emptied. A channel used the other way later is
// opened again on the same file for both.
enum class Access { read, write };

// Opens channel ch on the file name (trailing blanks dropped; all blanks is a
// failure). "old" requires the file; "unknown" creates it when absent. A file
// opened for writing holds exactly what this run writes to it: its old
// content goes at the open, and it is cut after the last record written when
// the channel closes. A file opened for reading keeps its content.
// A file is never opened for writing when the run has it open for reading or
// has read it, on another channel or as the standard input (the same name,
// or the same device and inode): that is a run error naming both files, and
// the file is left as it is. Other failures return false when
// report_failure, else they are run errors.
// Channels connected on first use ("fort.N") are opened for the use that
// first reaches them, under the same rules.
bool open_channel(int ch, std::string_view name, OpenStatus status, Form form, Access access,
                  bool report_failure);
void close_channel(int ch);
void rewind_channel(int ch);

// ---------------------------------------------------------------------------
// Fixed-column records

ReadStatus read_fixed(int ch, const ColumnLayout& layout, std::span<const InItem> items,
                      unsigned report);
ReadStatus read_fixed(int ch, const ColumnLayout& layout, std::initializer_list<InItem> items,
                      unsigned report);
void write_fixed(int ch, const ColumnLayout& layout, std::span<const OutItem> items);
void write_fixed(int ch, const ColumnLayout& layout, std::initializer_list<OutItem> items = {});
// Writes `text` as one record, as write_fixed does with a layout of one text
// field exactly as long as the text; its errors are reported as write_fixed's.
void write_record(int ch, std::string_view text);
// The text is one record.
void read_fixed_text(std::string_view text, const ColumnLayout& layout,
                     std::span<const InItem> items);
void read_fixed_text(std::string_view text, const ColumnLayout& layout,
                     std::initializer_list<InItem> items);
// The record goes into target from its first position, the rest of target
// becomes blanks; a record longer than target is a run error.
void write_fixed_text(SubField target, const ColumnLayout& layout, std::span<const OutItem> items);
void write_fixed_text(SubField target, const ColumnLayout& layout,
                      std::initializer_list<OutItem> items);

// Hands the whole lines of a text channel, each with its line feed, to
// visit(context, lines) in blocks that lie in the channel's buffer, for tools
// that cut and convert many plain records themselves (a line without its
// line feed, and a carriage return before it, is the record an "Aw" read
// takes). visit takes the lines it has used from the front of lines
// (remove_prefix past their line feeds) and returns true for more. The call
// ends when visit returns false or leaves lines in its block, or when no line
// feed follows in the input; the lines left, and a last record without a
// line feed, are for the other reads. visit must not use the channel.
// Returns false when it ended for want of lines. Failures as read_fixed, and
// reported under its name.
using LineVisitor = bool (*)(void* context, std::string_view& lines);
bool read_lines(int ch, LineVisitor visit, void* context);
// The same with any callable taking the lines and returning bool.
template <class Visit> bool read_lines(int ch, Visit& visit) {
    return read_lines(
        ch, [](void* v, std::string_view& l) -> bool { return (*static_cast<Visit*>(v))(l); },
        &visit);
}

// ---------------------------------------------------------------------------
// Free-format records

ReadStatus read_free(int ch, std::span<const InItem> items, unsigned report);
ReadStatus read_free(int ch, std::initializer_list<InItem> items, unsigned report);
void read_free_text(std::string_view text, std::span<const InItem> items);
void read_free_text(std::string_view text, std::initializer_list<InItem> items);
void write_free(int ch, std::span<const OutItem> items);
void write_free(int ch, std::initializer_list<OutItem> items);

// ---------------------------------------------------------------------------
// Binary records: a little-endian 32-bit length L, L data bytes, L again.
// One call reads one record; items are filled in order. An item that would
// go past L gives error (and is not filled); data not asked for is skipped.
// Values of width 2, 4 and 8 are converted from little-endian.

ReadStatus read_binary(int ch, std::span<const BinItem> items, unsigned report);
ReadStatus read_binary(int ch, std::initializer_list<BinItem> items, unsigned report);

// Reads one record as read_binary does with the single item {count values of
// width bytes}, handing the data to take(context, bytes, n) in pieces of
// whole values (converted from little-endian) as it arrives, so that a
// destination can grow with the bytes read when the record's length is not
// known ahead. A piece lives until take returns.
using BinaryPieceVisitor = void (*)(void* context, const char* bytes, std::size_t n);
ReadStatus read_binary_pieces(int ch, std::size_t count, std::size_t width, BinaryPieceVisitor take,
                              void* context, unsigned report);

// Writes the items as one record, framed as read_binary reads it, values of
// width 2, 4 and 8 little-endian. The record goes to the file before the
// call returns; large items straight from the caller's memory. A record of
// more than 2^31 - 1 data bytes or a failed write is a run error, or with
// report_errors gives false with errno telling why.
bool write_binary(int ch, std::span<const BinOutItem> items, unsigned report);
bool write_binary(int ch, std::initializer_list<BinOutItem> items, unsigned report);

// What the file of a binary channel holds of its next record, found without
// reading it. Only a regular file tells this ahead; on any other (a pipe)
// the length of a record is known once it is read, and known is false.
struct BinaryRecordLength {
    bool known = false;         // a regular file: the members below hold
    bool has_length = false;    // the file holds the record's leading length
    std::int64_t length = 0;    // that length as written (may be negative)
    std::int64_t available = 0; // bytes the file holds after the length
};
BinaryRecordLength binary_record_length(int ch);

// ---------------------------------------------------------------------------
// Ends of a run

// Flushes and closes every channel, then ends the process with status c.
[[noreturn]] void exit_run(int c);
// Non-empty message: "STOP message statement executed" on standard error.
// Then exit_run(0).
[[noreturn]] void stop_run(std::string_view message);
// A run error raised by a tool: "PROGRAM: run error: OPERATION on channel N
// (FILE): REASON" (channel < 0 leaves out the channel part), status 2.
[[noreturn]] void run_error(std::string_view operation, int ch, std::string_view reason);
// The same for a file not (yet) connected to the channel.
[[noreturn]] void run_error(std::string_view operation, int ch, std::string_view file,
                            std::string_view reason);

// Records the arguments and connects channels 0, 5 and 6 (recio_main does
// this; tests call it directly).
void recio_init(int argc, char** argv);

// Sets up the layer, runs tool, then exit_run(0). Returns only in theory.
int recio_main(int argc, char** argv, void (*tool)());

} // namespace recio

#endif
