// vek's registries: the named images (kels) with their named colours, and the
// fonts by name.
#pragma once
#include <gd.h>

constexpr int VEK_MAXKELS = 64;     // named images
constexpr int VEK_MAXCOLOURS = 256; // named colours per kel
constexpr int VEK_NAMELEN = 100;    // name field, terminator included
constexpr int VEK_MAXFONTS = 132;   // font slots

// One named colour of a kel: a palette index (or a special drawing colour).
struct vekcolour {
    int id; // -1: entry free
    char name[VEK_NAMELEN];
};

// A named image slot.
struct vekkel {
    gdImagePtr im;          // null when the kel holds no image
    char name[VEK_NAMELEN]; // empty: kel free
    vekcolour colours[VEK_MAXCOLOURS];
    int top; // entries from here on have been free since the kel was cleared
};

struct vekfont {
    gdFontPtr font; // null: slot empty
    char name[VEK_NAMELEN];
};

extern vekkel Kel[VEK_MAXKELS];
extern vekfont Font[VEK_MAXFONTS];

// A free kel named NAME (dies on an empty, long or duplicate name, or a full table).
vekkel* kelopen(const char* name);
// The kel named NAME, or null.
vekkel* kelbyname(const char* name);
// Names the kel's palette entries #RRGGBB in palette order; returns their count.
int kelset(vekkel* kel);
// Destroys the kel's image (no other image keeps it as brush or tile) and frees its name.
void kelrelease(vekkel* kel);
// Empties every kel without destroying images: the state at program start.
void kelclearall();
// Releases every kel in use.
void kelreleaseall();

// gd's special colours first, then the kel's entries in order; null when none.
const vekcolour* colourbyname(const vekkel* kel, const char* name);
bool colourisspecial(const vekcolour* colour);
// The kel's first entry with palette index ID, or null.
const vekcolour* colourbyid(const vekkel* kel, int id);

// The font of that name in any case, or null (dies on a name over 100 characters).
const vekfont* fontbyname(const char* name);
void loadfonts();

// The kel named WORD; dies with WORD as the message when there is none.
vekkel* kelarg(const char* word);
