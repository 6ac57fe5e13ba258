// sscount: for every base of a ct file of several structures, the number of
// structures in which the base is unpaired.

#ifndef SUMMARY_SSCOUNT_H
#define SUMMARY_SSCOUNT_H

// The whole run: the ct file from the standard input, the counts to the
// standard output; it ends with exit_run.
void sscount();

#endif
