// The save-file reader shared by helixlevels, pnum16 and pnum32.

#include "savetools/savefile.h"

#include "recio/recio.h"
#include "savetools/savelayout.h"

#include <cstring>
#include <string>

namespace savetools {

namespace {

const int SAVE_CHANNEL = 30;

} // namespace

template <class Entry> std::optional<SaveFile<Entry>> read_save_file(bool ask_table_tail) {
    using namespace recio;
    write_fixed(6, ColumnLayout{lay::lit(" Enter save file name (default fold.sav)")});
    std::string name;
    if (read_fixed(5, ColumnLayout{lay::A(50)}, {InItem(name)}, report_eof) != ReadStatus::ok)
        stop_run("");
    if (text_equal(name, "")) name = "fold.sav";
    if (!open_channel(SAVE_CHANNEL, name, OpenStatus::old_file, Form::binary, Access::read, true))
        return std::nullopt;

    SaveFile<Entry> s;
    // The header record; the values no tool uses are passed over.
    if (read_binary(SAVE_CHANNEL,
                    {BinItem{&s.base_count, 1, 4}, BinItem{nullptr, 1, 4},
                     BinItem{&s.first_base, 1, 4}, BinItem{nullptr, 1, 4}, BinItem{&s.vmin, 1, 4},
                     BinItem{nullptr, 1, 4}, BinItem{nullptr, header_text_bytes + 1 + 4, 1}},
                    report_errors) != ReadStatus::ok)
        return std::nullopt;

    // The table record is only passed over: its arrays are skipped, not kept.
    const std::size_t table_bytes =
        ask_table_tail ? savetools::table_bytes : table_bytes_without_tail;
    if (read_binary(SAVE_CHANNEL, {BinItem{nullptr, table_bytes, 1}}, report_errors) !=
        ReadStatus::ok)
        return std::nullopt;

    // From a regular file the matrix is sized from N, but only once the
    // record and the file are known to hold all of it; from a pipe it grows
    // as its entries arrive. Either way no file makes the reader allocate
    // more than the file provides.
    const std::int64_t n = s.base_count;
    const std::int64_t entries = n * n;   // at most 2^62
    const std::int64_t limit = INT32_MAX; // no record holds more data bytes
    const std::int64_t bytes = entries <= limit ? entries * entry_width<Entry> : limit + 1;
    const BinaryRecordLength next = binary_record_length(SAVE_CHANNEL);
    if (!next.known) {
        if (bytes > limit) return std::nullopt;
        using Matrix = decltype(s.matrix);
        s.matrix.assign(1, 0);
        auto append = [](void* m, const char* data, std::size_t len) {
            Matrix& matrix = *static_cast<Matrix*>(m);
            const std::size_t at = matrix.size();
            matrix.resize(at + len / sizeof(Entry));
            std::memcpy(matrix.data() + at, data, len);
        };
        if (read_binary_pieces(SAVE_CHANNEL, static_cast<std::size_t>(entries),
                               static_cast<std::size_t>(entry_width<Entry>), append, &s.matrix,
                               report_errors) != ReadStatus::ok)
            return std::nullopt;
        s.matrix.push_back(0);
    } else {
        if (!next.has_length) {
            // The file ends before the matrix record: the read reports it.
            read_binary(SAVE_CHANNEL, std::initializer_list<BinItem>{}, report_errors);
            run_error("read_binary", SAVE_CHANNEL, "end of file");
        }
        if (bytes > next.length) return std::nullopt; // the record is shorter than asked for
        if (bytes > next.available)
            run_error("read_binary", SAVE_CHANNEL, "end of file inside a record");
        s.matrix.resize(static_cast<std::size_t>(entries) + 2); // filled by the read below
        s.matrix.front() = 0;
        s.matrix.back() = 0;
        if (read_binary(SAVE_CHANNEL,
                        {BinItem{s.matrix.data() + 1, static_cast<std::size_t>(entries),
                                 static_cast<std::size_t>(entry_width<Entry>)}},
                        report_errors) != ReadStatus::ok)
            return std::nullopt;
    }
    close_channel(SAVE_CHANNEL);
    return s;
}

template std::optional<SaveFile<std::int32_t>> read_save_file<std::int32_t>(bool);
template std::optional<SaveFile<std::int16_t>> read_save_file<std::int16_t>(bool);

} // namespace savetools
