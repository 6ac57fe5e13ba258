// duplexthermo: dH, dS and Tm of two-strand structures from a dG and a dh file.
#include "thermo.h"

#include "recio/recio.h"

static void duplexthermo() {
    thermo_run({true, 500});
}

int main(int argc, char** argv) {
    return recio::recio_main(argc, argv, duplexthermo);
}
