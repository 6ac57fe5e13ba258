// vek's bottom layer: the output streams, the position that error lines name,
// and the error exits.
#pragma once
#include <cstdio>

extern int N_line;               // line of the current script being run
extern int Ldebug;               // debug level: < 0 silences results, > 90 echoes lines
extern const char* Current_file; // name of the current script, "STDIN" for standard input
extern FILE* Fp_out;             // query results and images written to "stdout"
extern FILE* Fp_err;             // error lines

// A result line on the output stream (none at a negative debug level).
void vekputs(const char* text);
// A line on the error stream.
void vekputerr(const char* text);
// Ends the run with "vek error is [MESSAGE]. Near line N in file F." and an
// empty line, status 1.
[[noreturn]] void die(const char* message);
// The system's reason for the last failure on NAME, in perror's form, then die.
[[noreturn]] void diesystem(const char* name, const char* message);
// A script that cannot be opened or read: perror's line for NAME, status 1.
[[noreturn]] void diescript(const char* name);
