// The sixteen extra fonts: the font records are generated from Debian's
// xfonts-base bitmap fonts into fonts/font*.cpp (see tools/fontgen/).
#include "extrafonts.h"

// Only declarations: each record must be defined once in another source file, or the link fails
// for the pointer below that takes its address.
extern gdFont vekfont10x20, vekfont12x24, vekfont5x8, vekfont6x10, vekfont6x12, vekfont6x13,
    vekfont6x13bold, vekfont6x9, vekfont7x13, vekfont7x13bold, vekfont7x14, vekfont8x13,
    vekfont8x13bold, vekfont8x16, vekfont9x15, vekfont9x15bold;

// These initialisers are address constants, so the pointers are set before any code runs. They
// refer to static records, which must not be freed.
gdFontPtr gdFont10x20 = &vekfont10x20;
gdFontPtr gdFont12x24 = &vekfont12x24;
gdFontPtr gdFont5x8 = &vekfont5x8;
gdFontPtr gdFont6x10 = &vekfont6x10;
gdFontPtr gdFont6x12 = &vekfont6x12;
gdFontPtr gdFont6x13 = &vekfont6x13;
gdFontPtr gdFont6x13bold = &vekfont6x13bold;
gdFontPtr gdFont6x9 = &vekfont6x9;
gdFontPtr gdFont7x13 = &vekfont7x13;
gdFontPtr gdFont7x13bold = &vekfont7x13bold;
gdFontPtr gdFont7x14 = &vekfont7x14;
gdFontPtr gdFont8x13 = &vekfont8x13;
gdFontPtr gdFont8x13bold = &vekfont8x13bold;
gdFontPtr gdFont8x16 = &vekfont8x16;
gdFontPtr gdFont9x15 = &vekfont9x15;
gdFontPtr gdFont9x15bold = &vekfont9x15bold;
