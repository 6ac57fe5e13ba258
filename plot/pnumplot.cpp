// pnumplot: see man/pnumplot.1.
#include "plotmain.h"

int main(int argc, char** argv) {
    return plot::plot_main(plot::Kind::pnum, argc, argv);
}
