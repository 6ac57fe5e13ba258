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
int vektokenize(char* line, char** vector);
// Empties the slots of a tokenized line; returns the count.
int vekargdestroy(int count, char** vector);
// Echoes the words as <w1><w2>... on the error stream.
void vekshowvector(int count, char** vector);

// An integer word as atoi reads it (leading blanks, a sign, digits up to the
// first other byte); dies with "WORD is out of range" beyond an int.
int vekint(const char* word);

// The integer words of a word vector converted before its handler runs (the
// dispatcher's fast path does): bit i of valid set when value[i] is word i's.
struct veklineints {
    char** words = nullptr;
    uint32_t valid = 0;
    int value[32];
};
extern veklineints Vekints;

// Word I of WORDS as an integer: the converted value if there is one, else vekint.
inline int vekintword(char** words, int i) {
    if (words == Vekints.words && i < 32 && (Vekints.valid >> i & 1)) return Vekints.value[i];
    return vekint(words[i]);
}
