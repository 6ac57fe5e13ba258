// foldthermo: dH, dS and Tm of single-strand structures from a dG and a dh file.
#include "thermo.h"

#include "recio/recio.h"

static void foldthermo() {
    thermo_run({false, 5000});
}

int main(int argc, char** argv) {
    return recio::recio_main(argc, argv, foldthermo);
}
