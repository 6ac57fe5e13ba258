/*
 * Forwards the command line to vekmain, which ends the process itself.
 */
#include "vekrun.h"

int main(int argc, char** argv) {
    return vekmain(argc, argv);
}
