// Shared declarations of the vek drawing interpreter: the kel (named image)
// with its named colours, the word vector of one script line, the handler
// signature, and the routines that the three modules call in each other.
#pragma once
#include <cstdio>
#include <gd.h>

constexpr int VEK_MAXWORDS = 100;   // word slots of one tokenized line
constexpr int VEK_MAXKELS = 64;     // named images
constexpr int VEK_MAXCOLOURS = 256; // named colours per kel
constexpr int VEK_NAMELEN = 100;    // name field, terminator included
constexpr int VEK_MAXFONTS = 132;   // font slots
constexpr int VEK_LINEBUF = 5012;   // read buffer of one script line

// Largest image accepted: gd's fill recursion and memory use stay bounded.
constexpr int VEK_MAXSIDE = 16384;
constexpr long long VEK_MAXPIXELS = 64000000LL;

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

// The words of one line: slots 0..count-1 hold separate copies carved from one
// block that slot 0 owns (freed by vekargdestroy), the rest null.
using vekwords = char* [VEK_MAXWORDS];

// Every command handler: the whole word vector, word 0 the command word.
using vekhandler = void (*)(int count, char** words);

// Driver, output and errors (vek.cpp).
void init();
void vekgo(FILE* in);
void vekputs(const char* text);
void vekputerr(const char* text);
[[noreturn]] void die(const char* message);
void vekdebug(int count, char** words);
int vekmain(int argc, char** argv);
extern int N_line;
extern int Ldebug;
extern const char* Current_file;
extern FILE* Fp_out;
extern FILE* Fp_err;

// Tokenizer (vek.cpp).
int vektokenize(char* line, char** vector);
int vekargdestroy(int count, char** vector);
void vekshowvector(int count, char** vector);

// Integer words: atoi-style conversion that refuses values beyond an int.
int vekint(const char* word);

// Registries (vek.cpp).
extern vekkel Kel[VEK_MAXKELS];
extern vekfont Font[VEK_MAXFONTS];
vekkel* kelopen(const char* name);
vekkel* kelbyname(const char* name);
int kelset(vekkel* kel);
void kelrelease(vekkel* kel);
const vekcolour* colourbyname(const vekkel* kel, const char* name);
bool colourisspecial(const vekcolour* colour);
const vekcolour* colourbyid(const vekkel* kel, int id);
const vekfont* fontbyname(const char* name);
void loadfonts();
void unloadfonts();

// Stock images and centred strings (vek.cpp).
void vekstockimage(int count, char** words);
void vekstringcenter(int count, char** words);

// Command table and dispatch (vekcommand.cpp).
void vekcommand(int count, char** words);
int which_command(int count, char** words);
int vekargcheck(int id, int count, char** words);
bool veksyntaxonly();

// Command handlers (vekgd.cpp).
void imagearc(int, char**);
void imageblue(int, char**);
void imageboundssafe(int, char**);
void imagechar(int, char**);
void imagecharup(int, char**);
void imagecolorallocate(int, char**);
void imagecolorclosest(int, char**);
void imagecolordeallocate(int, char**);
void imagecolorexact(int, char**);
void imagecolortransparent(int, char**);
void imagecopy(int, char**);
void imagecopyresized(int, char**);
void imagecreate(int, char**);
void imagecreatefromgd(int, char**);
void imagecreatefromgif(int, char**);
void imagecreatefromxbm(int, char**);
void imagecolorstotal(int, char**);
void imagedashedline(int, char**);
void imagedestroy(int, char**);
void imagefill(int, char**);
void imagefilltoborder(int, char**);
void imagefilledrectangle(int, char**);
void imagegd(int, char**);
void imagegetinterlaced(int, char**);
void imagegetpixel(int, char**);
void imagegettransparent(int, char**);
void imagegif(int, char**);
void imagegreen(int, char**);
void imageinterlace(int, char**);
void imageline(int, char**);
void imagefilledpolygon(int, char**);
void imagepolygon(int, char**);
void imagerectangle(int, char**);
void imagered(int, char**);
void imagesx(int, char**);
void imagesy(int, char**);
void imagesetbrush(int, char**);
void imagesetpixel(int, char**);
void imagesetstyle(int, char**);
void imagesettile(int, char**);
void imagestring(int, char**);
void imagestringup(int, char**);
void imageboundssafe(int, char**);

// Silences libgd's own warnings so that standard error carries only vek's lines.
void veksilencegd();
