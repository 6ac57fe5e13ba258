// Placeholder until the gd-format layer lands.
#include "gdformat.h"

int vekgdwrite(gdImagePtr, FILE*) { return -1; }
gdImagePtr vekgdread(FILE*) { return nullptr; }
