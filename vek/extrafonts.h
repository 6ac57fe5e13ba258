// The sixteen extra fixed-cell bitmap fonts of vek, in gd's font type.
#pragma once
#include <gd.h>

extern gdFontPtr gdFont10x20;
extern gdFontPtr gdFont12x24;
extern gdFontPtr gdFont5x8;
extern gdFontPtr gdFont6x10;
extern gdFontPtr gdFont6x12;
extern gdFontPtr gdFont6x13;
extern gdFontPtr gdFont6x13bold;
extern gdFontPtr gdFont6x9;
extern gdFontPtr gdFont7x13;
extern gdFontPtr gdFont7x13bold;
extern gdFontPtr gdFont7x14;
extern gdFontPtr gdFont8x13;
extern gdFontPtr gdFont8x13bold;
extern gdFontPtr gdFont8x16;
extern gdFontPtr gdFont9x15;
extern gdFontPtr gdFont9x15bold;
