// sscount: for every base of a ct file of several structures, the number of
// structures in which the base is unpaired. The ct file comes on the standard
// input, the counts go to the standard output.

#include "summary/sscount.h"

#include "recio/recio.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace recio;

namespace {

const ColumnLayout Header_layout{lay::I(5)};
const ColumnLayout Line_layout{lay::A(80)};
const ColumnLayout Letter_layout{lay::X(6), lay::A(1)};

[[noreturn]] void stop_with(const char* message) {
    write_free(6, {message});
    exit_run(1);
}

// What a base line gives: its letter, whether it has a partner, and its
// historical number.
struct BaseLine {
    char letter;
    bool paired;
    std::int32_t historical;
};

// A plain base line is read from the bytes of its columns 1 to 71, which
// must all be readable.
constexpr std::ptrdiff_t Line_reach = 7 + 64;

// The 32 bytes at p as bits, bit j for p[j]: set in the result for a digit,
// in blanks for a blank.
inline std::uint64_t classify32(const char* p, std::uint64_t& blanks) {
#if defined(__SSE2__)
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    // '0' to '9' become -128 to -119, every other byte something above.
    const __m128i shift = _mm_set1_epi8(0x80 - '0'), ten = _mm_set1_epi8(-128 + 10);
    const __m128i blank = _mm_set1_epi8(' ');
    const unsigned d = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(lo, shift), ten))) |
                       unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(hi, shift), ten)))
                           << 16;
    blanks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, blank))) |
             unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, blank))) << 16;
    return d;
#else
    std::uint64_t d = 0;
    blanks = 0;
    for (int j = 0; j < 32; ++j) {
        d |= std::uint64_t(static_cast<unsigned char>(p[j]) - unsigned{'0'} <= 9) << j;
        blanks |= std::uint64_t(p[j] == ' ') << j;
    }
    return d;
#endif
}

// The digits p[first..last], at most eight of them, in the top bytes of a
// word, as numbers 0 to 9, the bytes below them 0.
inline std::uint64_t digits_word(const char* p, int first, int last) {
    std::uint64_t w;
    std::memcpy(&w, p + last - 7, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const std::uint64_t keep = ~std::uint64_t{0} << (8 * (7 - (last - first)));
    return (w & keep) - (0x3030303030303030ULL & keep);
}

// The value of such a word, its digits combined in pairs, fours and eights.
inline std::int32_t word_value(std::uint64_t w) {
    w = (w * (10 * 256 + 1)) >> 8 & 0x00ff00ff00ff00ffULL;
    w = (w * (100 * 65536 + 1)) >> 16 & 0x0000ffff0000ffffULL;
    w = (w * (10000 * (std::uint64_t{1} << 32) + 1)) >> 32;
    return static_cast<std::int32_t>(w);
}

// The lowest set bit of x cleared.
inline std::uint64_t drop_lowest(std::uint64_t x) {
    return x & (x - 1);
}

// A plain base line at s: no line feed in columns 1 to 7, the letter in
// column 7, from column 8 four values of one to eight digits with blanks
// around them, then the line feed (or a carriage return and the line feed)
// by column 72. Such a line means to the column and free-format reads what
// it means here. Returns the start of the next line, or nullptr for any
// other line. Reads Line_reach bytes from s; a line feed follows s.
inline const char* plain_line(const char* s, BaseLine& b) {
    std::uint64_t w;
    std::memcpy(&w, s, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    // A zero byte in columns 1 to 7 of w ^ line feeds (a borrow only runs
    // upwards, into column 8, which is masked out).
    const std::uint64_t x = w ^ 0x0a0a0a0a0a0a0a0aULL;
    if ((x - 0x0101010101010101ULL) & ~x & 0x0080808080808080ULL) return nullptr;

    // The text from column 8 up to its first byte that is neither a digit
    // nor a blank, which must end the line.
    const char* const t = s + 7;
    std::uint64_t blanks;
    std::uint64_t digits = classify32(t, blanks);
    std::uint64_t other = ~(digits | blanks);
    if (static_cast<std::uint32_t>(other) == 0) {
        std::uint64_t more_blanks;
        digits |= classify32(t + 32, more_blanks) << 32;
        other = ~(digits | blanks | more_blanks << 32);
        if (other == 0) return nullptr;
    }
    const int stop = __builtin_ctzll(other);
    const char* p = t + stop;
    if (*p == '\r') ++p;
    if (*p != '\n') return nullptr;

    // Exactly four runs of digits before it, none of nine digits or more.
    digits &= (std::uint64_t{1} << stop) - 1;
    const std::uint64_t firsts = digits & ~(digits << 1), lasts = digits & ~(digits >> 1);
    const std::uint64_t third_on = drop_lowest(drop_lowest(firsts));
    const std::uint64_t fourth_on = drop_lowest(third_on);
    std::uint64_t eight = digits & digits >> 1;
    eight &= eight >> 2;
    eight &= eight >> 4;
    if (fourth_on == 0 || drop_lowest(fourth_on) != 0 || (eight & digits >> 8) != 0) return nullptr;
    const std::uint64_t third_last = drop_lowest(drop_lowest(lasts));
    // The partner matters only as zero or not.
    const std::uint64_t partner =
        digits_word(t, __builtin_ctzll(third_on), __builtin_ctzll(third_last));
    const std::uint64_t hist =
        digits_word(t, __builtin_ctzll(fourth_on), __builtin_ctzll(drop_lowest(third_last)));
    b = {s[6], partner != 0, word_value(hist)};
    return p + 1;
}

// The counts so far.
struct Counts {
    struct Base {
        std::int64_t unpaired = 0;
        std::int32_t historical = 0;
        char letter = ' ';
    };
    // One row per base. It grows with the base lines of the first
    // structure, so its size follows the input itself and not the number in
    // its header.
    std::vector<Base> table;
    std::int32_t bases = 0; // of each structure
    std::int32_t done = 0;  // base lines of the structure read so far

    void add(const BaseLine& b) {
        const auto k = static_cast<std::size_t>(done++);
        if (k == table.size()) [[unlikely]]
            table.emplace_back();
        Base& t = table[k];
        t.historical = b.historical;
        t.letter = b.letter;
        t.unpaired += b.paired ? 0 : 1;
    }
};

// Plain base lines from p into the counts, while each has Line_reach bytes
// before to and the structure wants more; returns where they stop. The
// counts are worked on in a local copy: the rows hold chars, and a store of
// one would otherwise make the compiler reload the counts for every line.
const char* add_plain_lines(Counts& c, const char* p, const char* to) {
    Counts local = std::move(c);
    BaseLine b;
    while (local.done < local.bases && to - p >= Line_reach) {
        const char* const next = plain_line(p, b);
        if (next == nullptr) break;
        local.add(b);
        p = next;
    }
    c = std::move(local);
    return p;
}

} // namespace

void sscount() {
    Counts c;
    std::int64_t structures = 0;

    std::int32_t n = 0;
    if (read_fixed(5, Header_layout, {n}, report_eof) == ReadStatus::end_of_file)
        stop_with("STOP: No structures.");
    c.bases = n;

    // A base line is the 80-column record of its letter in column 7 and four
    // free-format integers in columns 8 to 80. The fast path, because a ct
    // file is millions of such lines: plain lines are cut and converted in
    // one pass where they lie in the input buffer. It stops at any other line
    // (tabs, commas, signs, slashes, long numbers, a line too short or
    // without its line feed), which the column and free-format reads then
    // settle, errors included.
    auto plain_lines = [&c](std::string_view& lines) {
        const char* s = lines.data();
        const char* const end = s + lines.size();
        s = add_plain_lines(c, s, end);
        if (c.done < c.bases && s < end && end - s < Line_reach) {
            // The last lines of the block, from a copy with room behind.
            char room[2 * Line_reach];
            std::memset(room, '\n', sizeof room);
            std::memcpy(room, s, static_cast<std::size_t>(end - s));
            s += add_plain_lines(c, room, room + (end - s) + Line_reach) - room;
        }
        lines.remove_prefix(static_cast<std::size_t>(s - lines.data()));
        return c.done < c.bases;
    };
    PaddedText line(80);
    PaddedText letter(1);
    std::int32_t previous = 0, next = 0, partner = 0, hist = 0;
    const InItem line_item[] = {line};
    const InItem letter_item[] = {letter};
    const InItem number_items[] = {previous, next, partner, hist};
    const SubField numbers = line.sub(8, 80);

    for (;;) {
        c.done = 0;
        while (c.done < c.bases) {
            read_lines(5, plain_lines);
            if (c.done == c.bases) break;
            if (read_fixed(5, Line_layout, line_item, report_eof) == ReadStatus::end_of_file)
                stop_with("STOP: Truncated .ct file.");
            read_fixed_text(line, Letter_layout, letter_item);
            previous = next = partner = hist = 0;
            read_free_text(numbers, number_items);
            c.add({letter.view()[0], partner != 0, hist});
        }
        ++structures;
        if (read_fixed(5, Header_layout, {n}, report_eof) == ReadStatus::end_of_file) break;
        if (n != c.bases) stop_with("STOP: Incorrect header in ct file.");
    }

    write_free(6, {static_cast<long long>(structures)});
    for (const Counts::Base& b : c.table)
        write_free(6, {b.historical, static_cast<long long>(b.unpaired), " ",
                       std::string_view(&b.letter, 1)});
    exit_run(0);
}
