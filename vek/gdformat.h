// Reader and writer of gd's own image file format (palette images), used in
// place of the library's gd-format calls, which Debian's build leaves disabled.
#pragma once
#include <cstdio>
#include <gd.h>

// Writes a palette image in gd format; returns 0 on success, -1 on failure.
int vekgdwrite(gdImagePtr im, FILE* out);

// Reads a gd-format image (with or without the 65535 signature); returns null
// when the data is not a well-formed palette gd file.
gdImagePtr vekgdread(FILE* in);
