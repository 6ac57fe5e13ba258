// vek's tokenizer and integer words.
#pragma once
#include <cstdint>

constexpr int VEK_MAXWORDS = 100; // word slots of one tokenized line
constexpr int VEK_LINEBUF = 5012; // a script line holds at most VEK_LINEBUF - 1 bytes

// The words of one line: slots 0..count-1 point into the line, the rest null.
using vekwords = char* [VEK_MAXWORDS];

// Splits LINE in place into words (a trailing line feed and trailing blanks
// are dropped; "..." groups blanks); returns the count, at least 1: an empty
// line is one empty word. Dies on an unterminated quote or over 100 words.
// DIGITWORDS, if given, gets bit i set for some of the words i < 32 that are
// digits only (the short unquoted ones), so that their check can be skipped.
int vektokenize(char* line, char** vector, uint32_t* digitwords = nullptr);
// Empties the slots of a tokenized line; returns the count.
int vekargdestroy(int count, char** vector);
// Echoes the words as <w1><w2>... on the error stream.
void vekshowvector(int count, char** vector);

// An integer word as atoi reads it (leading blanks, a sign, digits up to the
// first other byte); dies with "WORD is out of range" beyond an int.
int vekintslow(const char* word);
inline int vekint(const char* word) {
    // Fast path, for the words of drawing lines: at most nine digits and nothing else.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
    unsigned value = 0;
    for (int i = 0; i < 9; i++) {
        unsigned d = p[i] - static_cast<unsigned>('0');
        if (d > 9) return i > 0 && p[i] == '\0' ? static_cast<int>(value) : vekintslow(word);
        value = value * 10 + d;
    }
    return p[9] == '\0' ? static_cast<int>(value) : vekintslow(word);
}
