// vek's output and error exits.
#include "vekerror.h"
#include <cstdlib>

int N_line = 0;
int Ldebug = 0;
const char* Current_file = "STDIN";
FILE* Fp_out = stdout;
FILE* Fp_err = stderr;

void vekputs(const char* text) {
    if (Ldebug >= 0) {
        fputs(text, Fp_out);
        putc('\n', Fp_out);
    }
}

void vekputerr(const char* text) {
    fprintf(Fp_err, "%s\n", text);
}

void die(const char* message) {
    // The message may be as long as a script line: size the buffer to it.
    static const char format[] = "vek error is [%s]. Near line %d in file %s.\n";
    int n = snprintf(nullptr, 0, format, message, N_line, Current_file);
    char* line = n >= 0 ? static_cast<char*>(malloc(static_cast<size_t>(n) + 1)) : nullptr;
    if (line) {
        snprintf(line, static_cast<size_t>(n) + 1, format, message, N_line, Current_file);
        vekputerr(line);
    } else {
        // No memory for the buffer: write the same text in pieces.
        fprintf(Fp_err, "vek error is [%s]. Near line %d in file %s.\n\n", message, N_line,
                Current_file);
    }
    exit(1);
}

void diesystem(const char* name, const char* message) {
    perror(name);
    die(message);
}

void diescript(const char* name) {
    perror(name);
    exit(1);
}
