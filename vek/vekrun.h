// vek's top layer: the run of scripts.
#pragma once

// The state at the start of a script: line 0, debug 0, the standard streams,
// the fonts, no kels.
void init();
// Runs the lines read from file descriptor FD (named Current_file in errors).
void vekgo(int fd);
// The program: each script named in ARGV in turn, or the standard input.
int vekmain(int argc, char** argv);
