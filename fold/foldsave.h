// foldsave: folds one sequence, prints its optimal structure and writes the
// save file (and optionally a ct file of optimal and suboptimal structures).
#pragma once

#include <string>
#include <string_view>

namespace foldsave {

// A sequence as read from FASTA or plain lines.
struct Input {
    bool has_name = false;
    std::string name;    // text after '>' without surrounding blanks
    std::string letters; // upper case, U for T
};

// Reads the text of `source` (a file name or "standard input", for messages).
// Returns "" or the error message.
std::string parse_sequence(std::string_view text, std::string_view source, Input& in);

// The whole program: options, input, folding, outputs. Returns the exit status.
int run(int argc, char** argv);

} // namespace foldsave
