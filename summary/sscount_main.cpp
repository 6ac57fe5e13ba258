/*
 * Runs sscount through recio_main and returns its result as exit status.
 */
#include "recio/recio.h"
#include "summary/sscount.h"

int main(int argc, char** argv) {
    return recio::recio_main(argc, argv, sscount);
}
