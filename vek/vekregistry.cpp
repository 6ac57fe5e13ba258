// vek's registries: kels, their colours, and the fonts.
#include "vekregistry.h"
#include "extrafonts.h"
#include "vekerror.h"
#include <cstdio>
#include <cstring>
#include <gdfontg.h>
#include <gdfontl.h>
#include <gdfontmb.h>
#include <gdfonts.h>
#include <gdfontt.h>

// Keeps fixed tables of image slots and fonts, and finds their entries by name. A slot counts as
// taken while its name is non-empty: kelopen claims one, the caller attaches a gd image, kelset
// names its palette, and kelrelease destroys the image and frees the slot. Lookups return pointers
// into these tables, so a slot's pointer outlives its contents and may later denote another image.
// loadfonts must run before fontbyname can find anything.
vekkel Kel[VEK_MAXKELS];
vekfont Font[VEK_MAXFONTS];

// gd's special drawing colours, searched before a kel's own colours.
static const vekcolour special[] = {
    {gdBrushed, "gdBrushed"},
    {gdBrushed, "gdbrushed"},
    {gdStyled, "gdStyled"},
    {gdStyled, "gdstyled"},
    {gdStyledBrushed, "gdStyledBrushed"},
    {gdStyledBrushed, "gdstyledbrushed"},
    {gdTiled, "gdTiled"},
    {gdTiled, "gdtiled"},
    {gdTransparent, "gdTransparent"},
    {gdTransparent, "gdtransparent"},
    {91119, ""},
};

// Names are short: compared in line, byte by byte, not through a library call.
static bool samename(const char* a, const char* b) {
    // When one name is a prefix of the other, the terminator meets an ordinary byte, the loop ends
    // and the names differ.
    while (*a == *b) {
        if (!*a) return true;
        a++, b++;
    }
    return false;
}

// Only forgets the image pointer, so an owned image must be destroyed first, as kelrelease does.
// Free colours get id -1 because 0 is a valid palette index that colourbyid would match.
static void kelclear(vekkel* kel) {
    kel->im = nullptr;
    kel->name[0] = '\0';
    for (vekcolour& c : kel->colours) {
        c.id = -1;
        c.name[0] = '\0';
    }
    kel->top = 0;
}

// Kels from here on have never been opened: lookups stop here.
static int Kel_top = 0;

vekkel* kelbyname(const char* name) {
    if (!name[0]) return nullptr;
    for (int i = 0; i < Kel_top; i++)
        if (samename(Kel[i].name, name)) return &Kel[i];
    return nullptr;
}

vekkel* kelopen(const char* name) {
    if (!name[0]) die("empty name");
    if (strlen(name) >= VEK_NAMELEN) die("name too long");
    if (kelbyname(name)) die("Duplicate handle in kelopen.");
    // The lowest free slot wins. With slots 0 to 2 used and 1 released, the next open takes slot 1
    // and Kel_top stays 3.
    for (int i = 0; i < VEK_MAXKELS; i++) {
        vekkel& kel = Kel[i];
        if (kel.name[0]) continue;
        kelclear(&kel);
        strcpy(kel.name, name);
        if (Kel_top <= i) Kel_top = i + 1;
        return &kel;
    }
    die("too many images");
}

void kelrelease(vekkel* kel) {
    gdImagePtr im = kel->im;
    // gd images hold brush and tile as bare pointers, which would dangle after the destroy below,
    // so they are cut first.
    if (im) {
        // No other image may keep drawing with this one as brush or tile.
        for (vekkel& other : Kel) {
            if (!other.im || other.im == im) continue;
            if (other.im->brush == im) other.im->brush = nullptr;
            if (other.im->tile == im) other.im->tile = nullptr;
        }
        gdImageDestroy(im);
    }
    kelclear(kel);
}

int kelset(vekkel* kel) {
    int n = gdImageColorsTotal(kel->im);
    if (n > VEK_MAXCOLOURS) n = VEK_MAXCOLOURS;
    for (int i = 0; i < n; i++) {
        kel->colours[i].id = i;
        // Red 255, green 128, blue 0 becomes #FF8000; the masks hold each part to two digits.
        snprintf(kel->colours[i].name, VEK_NAMELEN, "#%02X%02X%02X", gdImageRed(kel->im, i) & 0xff,
                 gdImageGreen(kel->im, i) & 0xff, gdImageBlue(kel->im, i) & 0xff);
    }
    // Only ever raised, so entries already named beyond the palette count stay searchable.
    if (kel->top < n) kel->top = n;
    return n;
}

const vekcolour* colourbyname(const vekkel* kel, const char* name) {
    if (!name[0]) return nullptr;
    // Every special name starts "gd".
    if (name[0] == 'g' && name[1] == 'd')
        for (const vekcolour* s = special; s->id != 91119; s++)
            if (strcmp(s->name, name) == 0) return s;
    // First match in entry order; entries from top on are free.
    const int top = kel->top < VEK_MAXCOLOURS ? kel->top : VEK_MAXCOLOURS;
    // Palette entries of equal colour share a #RRGGBB name, and the lowest index is returned.
    for (int i = 0; i < top; i++) {
        const vekcolour& c = kel->colours[i];
        // A free entry has an empty name, and NAME is not empty.
        if (samename(c.name, name)) return &c;
    }
    return nullptr;
}

// Tests the address, not the id: a copy of a special entry does not count.
bool colourisspecial(const vekcolour* colour) {
    return colour >= special && colour < special + sizeof special / sizeof special[0];
}

const vekcolour* colourbyid(const vekkel* kel, int id) {
    for (const vekcolour& c : kel->colours)
        if (c.id == id) return &c;
    return nullptr;
}

const vekfont* fontbyname(const char* name) {
    size_t len = strlen(name);
    if (len > 100) die("Font name too long.");
    if (!name[0]) return nullptr;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const vekfont& f : Font) {
        if (!f.font) break; // the fonts fill the first slots
        size_t i = 0;
        // Only the argument is lowered, so the names in loadfonts must be lower case. For
        // "gdFont6x13" against "gdfont6x13bold" the loop stops at index 10, where the terminator
        // differs from 'b'.
        while (f.name[i] == lower(name[i]) && name[i])
            i++;
        if (f.name[i] == lower(name[i])) return &f;
    }
    return nullptr;
}

void loadfonts() {
    const struct {
        const char* name;
        gdFontPtr font;
    } fonts[] = {
        {"gdfontsmall", gdFontGetSmall()},  {"gdfontlarge", gdFontGetLarge()},
        {"gdfont10x20", gdFont10x20},       {"gdfont12x24", gdFont12x24},
        {"gdfont5x8", gdFont5x8},           {"gdfont6x10", gdFont6x10},
        {"gdfont6x12", gdFont6x12},         {"gdfont6x13", gdFont6x13},
        {"gdfont6x13bold", gdFont6x13bold}, {"gdfont6x9", gdFont6x9},
        {"gdfont7x13", gdFont7x13},         {"gdfont7x13bold", gdFont7x13bold},
        {"gdfont7x14", gdFont7x14},         {"gdfont8x13", gdFont8x13},
        {"gdfont8x13bold", gdFont8x13bold}, {"gdfont8x16", gdFont8x16},
        {"gdfont9x15", gdFont9x15},         {"gdfont9x15bold", gdFont9x15bold},
        {"gdfontgiant", gdFontGetGiant()},  {"gdfontmediumbold", gdFontGetMediumBold()},
        {"gdfonttiny", gdFontGetTiny()},
    };
    int slot = 0;
    for (const auto& f : fonts) {
        Font[slot].font = f.font;
        snprintf(Font[slot].name, VEK_NAMELEN, "%s", f.name);
        slot++;
    }
    // The 21 fonts fill slots 0 to 20; the null in slot 21 ends fontbyname's search.
    for (; slot < VEK_MAXFONTS; slot++) {
        Font[slot].font = nullptr;
        Font[slot].name[0] = '\0';
    }
}

void kelclearall() {
    for (vekkel& kel : Kel)
        kelclear(&kel);
}

// A kel can have a name but no image, so either one marks it for release.
void kelreleaseall() {
    for (vekkel& kel : Kel)
        if (kel.name[0] || kel.im) kelrelease(&kel);
}

vekkel* kelarg(const char* word) {
    vekkel* kel = kelbyname(word);
    if (!kel) die(word);
    return kel;
}
