/*
 * Hands both command-line arguments unchanged to FoldevalMain, which does the work.
 */
#include "fold.h"

int main(int argc, char** argv) {
    FoldevalMain(argc, argv);
}
