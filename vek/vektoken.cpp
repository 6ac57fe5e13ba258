// vek's tokenizer and integer words.
#include "vektoken.h"
#include "vekerror.h"
#include <array>
#include <climits>
#include <cstring>
#include <string>

int vekint(const char* word) {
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

} // namespace

veklineints Vekints;

int vektokenize(char* line, char** vector) {
    size_t len = strlen(line);
    while (len > 0 && vekspace(line[len - 1]))
        line[--len] = '\0';
    // Each word is ended in place: an unquoted word at the blank after it, a
    // quoted one at its closing quote.
    char* p = line;
    char* const end = line + len; // the terminator; no blank lies just before it
    int count = 0;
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
            vector[count++] = p;
            while (!Wordend[static_cast<unsigned char>(*p)])
                p++;
            if (p == end) break;
            *p++ = '\0'; // a blank before end
        }
    }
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
