// Reader and writer of gd's own image file format (palette images), used in
// place of the library's gd-format calls, which Debian's build leaves disabled.
#pragma once
#include <cstdio>
#include <gd.h>

// Largest image vek accepts: at most this many pixels in either direction...
constexpr long VEK_MAX_SIDE = 16384;
// ...and at most this many pixels in all.
constexpr long VEK_MAX_PIXELS = 64000000;
// Longest image file read: two bytes a pixel and 1 MiB more hold any image
// within the limits in every format read (gd 1 byte a pixel, XBM under 1,
// GIF at most 1.5, PNG of up to 256 colours or 16-bit grey under 2).
constexpr long VEK_MAX_FILE = 2 * VEK_MAX_PIXELS + (1L << 20);

// True when a w by h image is within the limits above (and not empty).
bool vekimagesizeok(long w, long h);
// True when no side and no pixel count is over the limits (sizes of 0 pass):
// the check of a size a file announces before gd reads it.
bool vekimagesizewithin(long w, long h);

// Writes a palette image in gd format; returns 0 on success, -1 on failure
// (a true-colour image, or a write error).
int vekgdwrite(gdImagePtr im, FILE* out);

// Reads a gd-format image (with or without the 65535 signature); returns null
// when the data is not a well-formed palette gd file.
gdImagePtr vekgdread(FILE* in);
