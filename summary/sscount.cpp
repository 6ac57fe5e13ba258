// sscount: for every base of a ct file of several structures, the number of
// structures in which the base is unpaired. The ct file comes on the standard
// input, the counts go to the standard output.

#include "summary/sscount.h"

#include "recio/recio.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

using namespace recio;

namespace {

const ColumnLayout Header_layout{lay::I(5)};
const ColumnLayout Letter_layout{lay::X(6), lay::A(1)};

[[noreturn]] void stop_with(const char* message) {
    write_free(6, {message});
    exit_run(1);
}

// One plain value at p: blanks, one to nine digits (so no overflow), then a
// blank or the end of the columns. Anything else is left to the general
// reads.
inline bool plain_value(const char*& p, const char* e, std::int32_t& v) {
    // Blanks eight at a time while eight columns are left: the end of a run
    // is found by one test, not by a loop that stops after a varying count.
    for (; e - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        if (const std::uint64_t x = w ^ 0x2020202020202020ULL) {
            p += __builtin_ctzll(x) / 8;
            break;
        }
    }
    while (p < e && *p == ' ')
        ++p;
    const char* const digits = p;
    std::uint32_t x = 0; // wraps past nine digits, which are refused below
    for (unsigned d; p < e && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
        x = x * 10 + d;
    if (p == digits || p - digits > 9 || (p < e && *p != ' ')) return false;
    v = static_cast<std::int32_t>(x);
    return true;
}

} // namespace

void sscount() {
    // One row per base. The table grows with the base lines of the first
    // structure, so its size follows the input itself and not the number in
    // its header.
    struct Base {
        std::int64_t unpaired = 0;
        std::int32_t historical = 0;
        char letter = ' ';
    };
    std::vector<Base> table;
    std::int64_t structures = 0;

    std::int32_t n = 0;
    if (read_fixed(5, Header_layout, {n}, report_eof) == ReadStatus::end_of_file)
        stop_with("STOP: No structures.");
    const std::int32_t bases = n;

    PaddedText line(80);
    PaddedText letter(1);
    std::int32_t previous = 0, next = 0, partner = 0, hist = 0;
    // The items of the reads of a base line, set up once.
    const InItem letter_item[] = {letter};
    const InItem number_items[] = {previous, next, partner, hist};
    const SubField numbers = line.sub(8, 80);

    // A base line is the 80-column record of its letter in column 7 and four
    // free-format integers in columns 8 to 80. The fast path, because a ct
    // file is millions of such lines: a line of four plain unsigned values is
    // converted where it lies in the input buffer. Any other line (tabs,
    // commas, signs, slashes, long numbers, a line too short) is copied into
    // its 80 columns and read by the column and free-format reads, which
    // settle it, errors included.
    std::int32_t i = 0;
    auto base_line = [&](std::string_view rec) {
        const std::string_view columns = rec.size() > 7 ? rec.substr(7, 73) : std::string_view();
        const char* p = columns.data();
        const char* const e = p + columns.size();
        char base_letter;
        if (plain_value(p, e, previous) && plain_value(p, e, next) && plain_value(p, e, partner) &&
            plain_value(p, e, hist)) {
            base_letter = rec[6];
        } else {
            text_copy(line, rec);
            read_fixed_text(line, Letter_layout, letter_item);
            previous = next = partner = hist = 0;
            read_free_text(numbers, number_items);
            base_letter = letter.view()[0];
        }
        const std::size_t k = static_cast<std::size_t>(i);
        if (k == table.size()) table.emplace_back();
        Base& b = table[k];
        b.historical = hist;
        b.letter = base_letter;
        b.unpaired += partner == 0 ? 1 : 0;
        return ++i < bases;
    };
    for (;;) {
        i = 0;
        if (bases > 0 && read_records(5, base_line, report_eof) == ReadStatus::end_of_file)
            stop_with("STOP: Truncated .ct file.");
        ++structures;
        if (read_fixed(5, Header_layout, {n}, report_eof) == ReadStatus::end_of_file) break;
        if (n != bases) stop_with("STOP: Incorrect header in ct file.");
    }

    write_free(6, {static_cast<long long>(structures)});
    for (const Base& b : table)
        write_free(6, {b.historical, static_cast<long long>(b.unpaired), " ",
                       std::string_view(&b.letter, 1)});
    exit_run(0);
}
