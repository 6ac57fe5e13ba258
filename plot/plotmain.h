// The command line shared by helixplot, pnumplot and ctplot.
#pragma once

namespace plot {

enum class Kind { helix, pnum, ct };

// The whole run of one program: options, reading, drawing, writing.
// Returns the exit status: 0 done, 1 input or output unusable, 2 a wrong
// command line.
int plot_main(Kind kind, int argc, char** argv);

} // namespace plot
