// vek's command table and dispatch, with the syntax-only mode and the stock
// images (scripts of commands run through the dispatcher).
#pragma once
#include "vekhandlers.h"
#include <cstdint>
#include <string_view>

struct vekcmd {
    std::string_view name; // lower case; empty in the end row
    const char* spec;      // one letter per word: s any, d integer, * rest unchecked
    vekhandler handler;
};

// The row of the line's command word (any case); null for a blank line or a
// comment. Dies on a word that names no command.
const vekcmd* which_command(int count, char** words);
// Checks the words against the row's spec; prints the first mistake on the
// error stream and returns -1, or returns 0. DIGITWORDS: words known to be
// digits only, as the tokenizer marks them.
int vekargcheck(const vekcmd* command, int count, char** words, uint32_t digitwords = 0);
// Runs one tokenized line.
void vekcommand(int count, char** words, uint32_t digitwords = 0);

// stockimage IMAGE ID.
void vekstockimage(int count, char** words);
