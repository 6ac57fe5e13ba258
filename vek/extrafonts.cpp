// Placeholder until the generated font data lands: every extra font points at
// a standard gd font so that the names resolve.
#include "extrafonts.h"
#include <gdfontl.h>
#include <gdfonts.h>

gdFontPtr gdFont10x20 = gdFontLarge;
gdFontPtr gdFont12x24 = gdFontLarge;
gdFontPtr gdFont5x8 = gdFontSmall;
gdFontPtr gdFont6x10 = gdFontSmall;
gdFontPtr gdFont6x12 = gdFontSmall;
gdFontPtr gdFont6x13 = gdFontSmall;
gdFontPtr gdFont6x13bold = gdFontSmall;
gdFontPtr gdFont6x9 = gdFontSmall;
gdFontPtr gdFont7x13 = gdFontSmall;
gdFontPtr gdFont7x13bold = gdFontSmall;
gdFontPtr gdFont7x14 = gdFontSmall;
gdFontPtr gdFont8x13 = gdFontLarge;
gdFontPtr gdFont8x13bold = gdFontLarge;
gdFontPtr gdFont8x16 = gdFontLarge;
gdFontPtr gdFont9x15 = gdFontLarge;
gdFontPtr gdFont9x15bold = gdFontLarge;
