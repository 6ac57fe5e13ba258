// The save-file reader shared by helixlevels, pnum16 and pnum32.

#include "savetools/savefile.h"

#include "recio/recio.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace savetools {

namespace {

const int SAVE_CHANNEL = 30;

// Values in the table record before its trailing value: 15 arrays.
const std::size_t TABLE_VALUES = 705424;

// Where the matrix record stands in the file, found by following the framing
// of the two records before it: its length field and the data bytes the file
// holds after that field. Only regular files are measured.
struct MatrixFrame {
    bool measured = false;   // a regular file whose framing could be followed
    bool has_length = false; // the file holds the record's 4-byte length
    std::int64_t length = 0;
    std::int64_t available = 0;
};

bool read_le32(std::FILE* f, std::int64_t at, std::int32_t& v) {
    unsigned char b[4];
    if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(b, 1, 4, f) != 4)
        return false;
    v = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

MatrixFrame measure_matrix(const std::string& name) {
    MatrixFrame mf;
    std::string path(recio::trim_right(name));
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return mf;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return mf;
    std::int64_t at = 0;
    bool ok = true;
    for (int r = 0; r < 2 && ok; ++r) {
        std::int32_t len;
        ok = read_le32(f, at, len) && len >= 0;
        if (ok) at += 8 + static_cast<std::int64_t>(len);
    }
    if (ok) {
        mf.measured = true;
        std::int32_t len;
        if (at + 4 <= static_cast<std::int64_t>(st.st_size) && read_le32(f, at, len)) {
            mf.has_length = true;
            mf.length = len;
            mf.available = static_cast<std::int64_t>(st.st_size) - (at + 4);
        }
    }
    std::fclose(f);
    return mf;
}

} // namespace

template <class Entry> std::optional<SaveFile<Entry>> read_save_file(bool ask_table_tail) {
    using namespace recio;
    write_fixed(6, ColumnLayout{lay::lit(" Enter save file name (default fold.sav)")});
    std::string name;
    if (read_fixed(5, ColumnLayout{lay::A(50)}, {InItem(name)}, report_eof) != ReadStatus::ok)
        stop_run("");
    if (text_equal(name, "")) name = "fold.sav";
    if (!open_channel(SAVE_CHANNEL, name, OpenStatus::old_file, Form::binary, true))
        return std::nullopt;

    SaveFile<Entry> s;
    std::int32_t unused1 = 0, pair[2] = {0, 0}, unused3 = 0, tail = 0;
    char text[50];
    unsigned char byte = 0;
    if (read_binary(SAVE_CHANNEL,
                    {BinItem{&s.base_count, 1, 4}, BinItem{&unused1, 1, 4}, BinItem{pair, 2, 4},
                     BinItem{&s.vmin, 1, 4}, BinItem{&unused3, 1, 4}, BinItem{text, 1, 50},
                     BinItem{&byte, 1, 1}, BinItem{&tail, 1, 4}},
                    report_errors) != ReadStatus::ok)
        return std::nullopt;
    s.first_base = pair[0];

    // The table record is only passed over: one scratch table for all its
    // arrays, which no tool uses.
    static const std::size_t counts[16] = {4500,  112500, 30,  250, 9,   30,  30,  900,
                                           22500, 562500, 625, 200, 100, 625, 625, 1};
    std::vector<std::int32_t> scratch(TABLE_VALUES + 1);
    std::vector<BinItem> table;
    std::size_t at = 0;
    for (int k = 0; k < (ask_table_tail ? 16 : 15); ++k) {
        table.push_back(BinItem{scratch.data() + at, counts[k], 4});
        at += counts[k];
    }
    if (read_binary(SAVE_CHANNEL, table, report_errors) != ReadStatus::ok) return std::nullopt;
    scratch = {};

    // The matrix is sized from N, but only once the record and the file are
    // known to hold all of it, so no file makes the reader allocate more
    // than the file provides.
    const std::int64_t n = s.base_count;
    const std::int64_t entries = n * n;   // at most 2^62
    const std::int64_t limit = INT32_MAX; // no record holds more data bytes
    const std::int64_t bytes = entries <= limit ? entries * entry_width<Entry> : limit + 1;
    MatrixFrame mf = measure_matrix(name);
    if (mf.measured && mf.has_length) {
        if (bytes > mf.length) return std::nullopt; // the record is shorter than asked for
        if (bytes > mf.available)
            run_error("read_binary", SAVE_CHANNEL, "end of file inside a record");
    } else if (!mf.measured && bytes > limit) {
        return std::nullopt;
    }
    if (mf.measured && !mf.has_length) {
        // The file ends before the matrix record: the read reports it.
        read_binary(SAVE_CHANNEL, std::initializer_list<BinItem>{}, report_errors);
        run_error("read_binary", SAVE_CHANNEL, "end of file");
    }
    s.matrix.resize(static_cast<std::size_t>(entries) + 2); // filled by the read below
    s.matrix.front() = 0;
    s.matrix.back() = 0;
    if (read_binary(SAVE_CHANNEL,
                    {BinItem{s.matrix.data() + 1, static_cast<std::size_t>(entries),
                             static_cast<std::size_t>(entry_width<Entry>)}},
                    report_errors) != ReadStatus::ok)
        return std::nullopt;
    close_channel(SAVE_CHANNEL);
    return s;
}

template std::optional<SaveFile<std::int32_t>> read_save_file<std::int32_t>(bool);
template std::optional<SaveFile<std::int16_t>> read_save_file<std::int16_t>(bool);

} // namespace savetools
