/*
 * Passes the command line to the library; its result becomes the exit status.
 */
#include "foldsave.h"

int main(int argc, char** argv) {
    return foldsave::run(argc, argv);
}
