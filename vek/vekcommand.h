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
// error stream and returns -1, or returns 0.
int vekargcheck(const vekcmd* command, int count, char** words);
// Runs one tokenized line.
void vekcommand(int count, char** words);
// Runs one script line (its line feed gone), echoed first at debug levels over 90.
void vekrunline(char* line);

// stockimage IMAGE ID.
void vekstockimage(int count, char** words);
