// ctplot: see man/ctplot.1.
#include "plotmain.h"

int main(int argc, char** argv) {
    return plot::plot_main(plot::Kind::ct, argc, argv);
}
