// vek's top layer: the run of scripts.
#pragma once
#include <cstdio>

// The state at the start of a script: line 0, debug 0, the standard streams,
// the fonts, no kels.
void init();
// Runs the lines of IN.
void vekgo(FILE* in);
// The program: each script named in ARGV in turn, or the standard input.
int vekmain(int argc, char** argv);
