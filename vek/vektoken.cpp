// vek's tokenizer and integer words.
#include "vektoken.h"
#include "vekerror.h"
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

int vekintslow(const char* word) {
    const char* p = word;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long value = 0;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - '0') <= 9; p++) {
        value = value * 10 + d;
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) {
        std::string message = word;
        message += " is out of range";
        die(message.c_str());
    }
    return static_cast<int>(value);
}

namespace {

// Blanks between words: space and \t \n \v \f \r.
constexpr bool vekspace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Bytes that end an unquoted word: the blanks and the line's terminator.
constexpr auto Wordend = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; c++)
        table[static_cast<size_t>(c)] = c == 0 || vekspace(static_cast<char>(c));
    return table;
}();

constexpr uint64_t ONES = 0x0101010101010101u, HIGHS = 0x8080808080808080u;

// The bytes of X below 0x21 (every byte that ends a word is) get their high
// bit; only the lowest one flagged is sure, the ones above it may be borrows.
uint64_t lowbytes(uint64_t x) {
    return (x - 0x21 * ONES) & ~x & HIGHS;
}

// The first byte at or after P that ends an unquoted word; END is the
// string's terminator. Scanned eight bytes at a time.
char* wordend(char* p, const char* end) {
    while (end - p >= 7) { // the eight bytes lie within the string and its terminator
        uint64_t x;
        memcpy(&x, p, 8);
        // The lowest flagged byte is the first one below 0x21 (later flags may be borrows).
        uint64_t below = lowbytes(x);
        if (!below) {
            p += 8;
            continue;
        }
        p += std::countr_zero(below) / 8;
        if (Wordend[static_cast<unsigned char>(*p)]) return p;
        p++; // a control byte that is no blank belongs to the word
    }
    while (!Wordend[static_cast<unsigned char>(*p)])
        p++;
    return p;
}

} // namespace

int vektokenize(char* line, char** vector, uint32_t* digitwords) {
    size_t len = strlen(line);
    while (len > 0 && vekspace(line[len - 1]))
        line[--len] = '\0';
    // Each word is ended in place: an unquoted word at the blank after it, a
    // quoted one at its closing quote.
    char* p = line;
    char* const end = line + len; // the terminator; no blank lies just before it
    int count = 0;
    uint64_t digits = 0;
    for (;;) {
        while (vekspace(*p))
            p++;
        if (*p == '"') {
            // *end is the terminator, so an opening quote lies before end.
            char* close = static_cast<char*>(memchr(p + 1, '"', static_cast<size_t>(end - p - 1)));
            if (!close) die("Unterminated string");
            if (count == VEK_MAXWORDS) die("too many words");
            *close = '\0';
            vector[count++] = p + 1;
            p = close + 1;
            if (p >= end) break;
        } else {
            if (count == VEK_MAXWORDS) die("too many words");
            vector[count] = p;
            char* stop = nullptr;
            // Fast path for the usual word of under eight bytes: one load finds
            // its end and tells whether it holds digits only.
            if (end - p >= 7) {
                uint64_t x;
                memcpy(&x, p, 8);
                uint64_t below = lowbytes(x);
                unsigned bits = static_cast<unsigned>(std::countr_zero(below)) & ~7u; // 64: none
                if (below && Wordend[static_cast<unsigned char>(p[bits / 8])]) {
                    stop = p + bits / 8; // 8 bits or more: *p ends no word
                    // Every byte outside '0'..'9' is flagged (and some digits above one).
                    uint64_t nondigit = ((x + 0x46 * ONES) | (x - 0x30 * ONES)) & HIGHS;
                    bool onlydigits = (nondigit << (64 - bits)) == 0;
                    digits |= static_cast<uint64_t>(onlydigits & (count < 64)) << (count & 63);
                }
            }
            if (!stop) stop = wordend(p, end);
            count++;
            p = stop;
            if (p == end) break;
            *p++ = '\0'; // a blank before end
        }
    }
    if (digitwords) *digitwords = static_cast<uint32_t>(digits);
    return count;
}

int vekargdestroy(int count, char** vector) {
    for (int i = 0; i < count; i++)
        vector[i] = nullptr;
    return count;
}

void vekshowvector(int count, char** vector) {
    std::string echo;
    for (int i = 0; i < count; i++) {
        echo += '<';
        echo += vector[i];
        echo += '>';
    }
    vekputerr(echo.c_str());
}
