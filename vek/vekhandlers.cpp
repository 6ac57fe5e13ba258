// vek's drawing, colour and query handlers.
#include "vekhandlers.h"
#include "gdformat.h"
#include "vekerror.h"
#include "vekregistry.h"
#include "vektoken.h"
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <ucontext.h>

namespace {

// Longest run that gd walks point by point without clipping (dashed lines).
constexpr long long VEK_MAXSPAN = 1LL << 20;

// Its empty body is the point: once veksilencegd installs it, gd's messages are dropped.
void veknoerror(int, const char*, va_list) {}

// Turns a colour word into the gd index that the drawing calls take. The error text is the word
// itself unless the caller supplies a message. The dereference after the check relies on die not
// returning, as do the other lookups here.
int colourarg(const vekkel* kel, const char* word, const char* message = nullptr) {
    const vekcolour* colour = colourbyname(kel, word);
    if (!colour) die(message ? message : word);
    return colour->id;
}

// A colour whose palette entry is read or freed: special colours are refused.
const vekcolour* palettearg(const vekkel* kel, const char* word) {
    const vekcolour* colour = colourbyname(kel, word);
    if (!colour) die(word);
    if (colourisspecial(colour)) die("not a palette color");
    // Returns the entry rather than its id, because imagecolordeallocate works out the slot from
    // the pointer.
    return colour;
}

const vekfont* fontarg(const char* word) {
    const vekfont* font = fontbyname(word);
    if (!font) die(word);
    return font;
}

// Takes long long so that a sum of two ints can be tested before it is narrowed: 2147483647 + 1
// arrives as 2147483648 and is refused instead of wrapping.
bool intfits(long long v) {
    return v >= INT_MIN && v <= INT_MAX;
}

void printint(long long value) {
    vekputs(std::to_string(value).c_str());
}

// The reverse of colourarg: maps an index that gd returned to the name held in the kel's own
// colour table. An index gd knows but the table doesn't ends in die with the caller's message.
void printname(const vekkel* kel, int index, const char* message) {
    const vekcolour* colour = colourbyid(kel, index);
    if (!colour) die(message);
    vekputs(colour->name);
}

// ------------------------------------------------------------ fill to border

// gd fills to a border recursively, one level per span; on a large image a
// winding region would exhaust the normal stack, so the call runs on a stack
// sized to the image.
struct {
    // makecontext passes only int arguments portably, and im is a pointer, so the arguments travel
    // through this one shared record. It holds a single pending call, so fills can't overlap.
    gdImagePtr im;
    int x, y, border, colour;
} fillcall;
ucontext_t fillreturn, fillcontext;

void fillentry() {
    gdImageFillToBorder(fillcall.im, fillcall.x, fillcall.y, fillcall.border, fillcall.colour);
}

// Small images are filled directly on the normal stack. Larger ones get a temporary mapping, and
// control switches to fillentry and comes back here when the fill is done.
void filltoborder(gdImagePtr im, int x, int y, int border, int colour) {
    // One side is widened before the multiplication so that the product is computed in 64 bits.
    // The 16384 limit below equals a 128 by 128 image.
    long long pixels = static_cast<long long>(gdImageSX(im)) * gdImageSY(im);
    if (pixels <= 16384) {
        gdImageFillToBorder(im, x, y, border, colour);
        return;
    }
    // 160 bytes per pixel plus 1 MiB: a 1000 by 1000 image asks for 160000000 + 1048576 =
    // 161048576 bytes. With MAP_NORESERVE that is mainly address space, since pages get memory
    // only when the recursion touches them.
    size_t size = static_cast<size_t>(pixels) * 160 + (1u << 20);
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) die("out of memory");
    fillcall = {im, x, y, border, colour};
    // makecontext needs a context that getcontext has already initialised, and the stack and link
    // must be set between the two calls.
    getcontext(&fillcontext);
    fillcontext.uc_stack.ss_sp = stack;
    fillcontext.uc_stack.ss_size = size;
    // Where control goes when fillentry returns. With a null link the thread would exit at that
    // point instead of resuming below.
    fillcontext.uc_link = &fillreturn;
    makecontext(&fillcontext, fillentry, 0);
    // Saves the current position in fillreturn and starts fillentry on the new stack. It comes
    // back only after the fill has finished, so the stack is no longer in use when it is unmapped.
    swapcontext(&fillreturn, &fillcontext);
    munmap(stack, size);
}

} // namespace

void veksilencegd() {
    gdSetErrorMethod(veknoerror);
}

// ------------------------------------------------------------ drawing

namespace {

// IMAGE X1 Y1 X2 Y2 COLOUR: lines and rectangles.
void twopoints(char** words, void (*draw)(gdImagePtr, int, int, int, int, int)) {
    vekkel* kel = kelarg(words[1]);
    // Each declarator is finished before the next begins, so the words are converted from left to
    // right. Written as arguments of the draw call, their order would be unspecified.
    int x1 = vekintword(words, 2), y1 = vekintword(words, 3), x2 = vekintword(words, 4),
        y2 = vekintword(words, 5);
    draw(kel->im, x1, y1, x2, y2, colourarg(kel, words[6]));
}

// IMAGE FONT X Y CH COLOUR: the first byte of CH.
void glyph(char** words, void (*draw)(gdImagePtr, gdFontPtr, int, int, int, int)) {
    vekkel* kel = kelarg(words[1]);
    const vekfont* font = fontarg(words[2]);
    int x = vekintword(words, 3), y = vekintword(words, 4);
    // The cast fixes the sign whatever plain char is on the platform: byte 200 becomes -56, and an
    // empty word gives 0. gd draws nothing for a code outside the font's range.
    int c = static_cast<signed char>(words[5][0]);
    draw(kel->im, font->font, x, y, c, colourarg(kel, words[6]));
}

// IMAGE FONT X Y TEXT COLOUR.
void text(char** words, void (*draw)(gdImagePtr, gdFontPtr, int, int, unsigned char*, int)) {
    vekkel* kel = kelarg(words[1]);
    const vekfont* font = fontarg(words[2]);
    int x = vekintword(words, 3), y = vekintword(words, 4);
    // The message replaces the default, so an unknown colour is not echoed here as it is in
    // twopoints and glyph.
    int colour = colourarg(kel, words[6], "Unallocated color for kel.");
    draw(kel->im, font->font, x, y, reinterpret_cast<unsigned char*>(words[5]), colour);
}

// IMAGE COLOUR: one component of a palette entry.
void component(char** words, int (*value)(gdImagePtr, int)) {
    vekkel* kel = kelarg(words[1]);
    // The value functions index gd's palette arrays directly, and gd's special colours are
    // negative numbers, so palettearg must refuse them before the id is used.
    printint(value(kel->im, palettearg(kel, words[2])->id));
}

} // namespace

void imageline(int, char** words) {
    twopoints(words, gdImageLine);
}

void imagedashedline(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x1 = vekintword(words, 2), y1 = vekintword(words, 3), x2 = vekintword(words, 4),
        y2 = vekintword(words, 5);
    // The colour is looked up before the spans are checked, so an unknown colour is reported
    // first. A span of 1048576 still passes and 1048577 is refused, for x and y separately.
    int colour = colourarg(kel, words[6]);
    // gd walks every point of a dashed line, inside the image or not.
    if (llabs(static_cast<long long>(x2) - x1) > VEK_MAXSPAN ||
        llabs(static_cast<long long>(y2) - y1) > VEK_MAXSPAN)
        die("size out of range");
    gdImageDashedLine(kel->im, x1, y1, x2, y2, colour);
}

void imagerectangle(int, char** words) {
    twopoints(words, gdImageRectangle);
}

void imagefilledrectangle(int, char** words) {
    twopoints(words, gdImageFilledRectangle);
}

void imagearc(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int cx = vekintword(words, 2), cy = vekintword(words, 3), w = vekintword(words, 4),
        h = vekintword(words, 5);
    int s = vekintword(words, 6), e = vekintword(words, 7);
    // gd takes w and h as full diameters around the centre, and s and e as angles in degrees.
    gdImageArc(kel->im, cx, cy, w, h, s, e, colourarg(kel, words[8]));
}

void imagefill(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekintword(words, 2), y = vekintword(words, 3);
    int colour = colourarg(kel, words[4]);
    // gd's flood fill stops only where its drawing changes pixels; a brush or
    // style may leave them as they were, and the fill then never ends.
    if (colour == gdBrushed || colour == gdStyled || colour == gdStyledBrushed)
        die("not a fill color");
    gdImageFill(kel->im, x, y, colour);
}

void imagefilltoborder(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekintword(words, 2), y = vekintword(words, 3);
    int border = colourarg(kel, words[4]);
    // Both colours are resolved before filltoborder maps its stack, so a refused word leaves
    // nothing mapped.
    int colour = colourarg(kel, words[5]);
    filltoborder(kel->im, x, y, border, colour);
}

void imagesetpixel(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekintword(words, 2), y = vekintword(words, 3);
    gdImageSetPixel(kel->im, x, y, colourarg(kel, words[4], "Unallocated color for kel."));
}

void imagechar(int, char** words) {
    glyph(words, gdImageChar);
}

void imagecharup(int, char** words) {
    glyph(words, gdImageCharUp);
}

void imagestring(int, char** words) {
    text(words, gdImageString);
}

void imagestringup(int, char** words) {
    text(words, gdImageStringUp);
}

void imagecopy(int, char** words) {
    vekkel* dst = kelarg(words[1]);
    vekkel* src = kelarg(words[2]);
    // Held as long long so that the checks can't overflow: the product of two ints is at most
    // 2^62. The casts in the gd call come after the range tests.
    long long dx = vekintword(words, 3), dy = vekintword(words, 4), sx = vekintword(words, 5),
              sy = vekintword(words, 6), w = vekintword(words, 7), h = vekintword(words, 8);
    // gd visits every position of the rectangle, inside the images or not.
    if (w > 0 && h > 0 &&
        (w * h > VEK_MAX_PIXELS || !intfits(dx + w) || !intfits(dy + h) || !intfits(sx + w) ||
         !intfits(sy + h)))
        die("size out of range");
    gdImageCopy(dst->im, src->im, static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(sx),
                static_cast<int>(sy), static_cast<int>(w), static_cast<int>(h));
}

void imagecopyresized(int, char** words) {
    vekkel* dst = kelarg(words[1]);
    vekkel* src = kelarg(words[2]);
    long long v[8];
    for (int i = 0; i < 8; i++)
        v[i] = vekintword(words, 3 + i);
    // The words follow gd's own argument order. dw and dh may be negative, hence llabs in the
    // tests. As an example of the int limit, dw = 50000 with sw = 50000 gives 2500000000, above
    // INT_MAX, and is refused.
    long long dx = v[0], dy = v[1], sx = v[2], sy = v[3], dw = v[4], dh = v[5], sw = v[6],
              sh = v[7];
    // gd walks every source position and repeats each over its share of the
    // destination; the shares are computed as dw * sw in an int.
    if (sw > 0 && sh > 0 &&
        (sw * sh > VEK_MAX_PIXELS || llabs(dw) * sh > VEK_MAX_PIXELS ||
         llabs(dh) * sw > VEK_MAX_PIXELS || llabs(dw) * sw > INT_MAX || llabs(dh) * sh > INT_MAX ||
         llabs(dw * dh) > VEK_MAX_PIXELS || !intfits(dx + dw) || !intfits(dy + dh) ||
         !intfits(sx + sw) || !intfits(sy + sh)))
        die("size out of range");
    gdImageCopyResized(dst->im, src->im, static_cast<int>(dx), static_cast<int>(dy),
                       static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(dw),
                       static_cast<int>(dh), static_cast<int>(sw), static_cast<int>(sh));
}

void imagesetbrush(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    vekkel* brush = kelarg(words[2]);
    // gd stores a pointer to the brush image, not a copy, so the brush must stay alive while kel
    // draws with it. gd also matches the brush's colours into kel's palette and may add entries
    // there that have no name in kel's table.
    gdImageSetBrush(kel->im, brush->im);
}

void imagesettile(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    vekkel* tile = kelarg(words[2]);
    // As with a brush, gd keeps only the pointer, so the tile image has to outlive its use in
    // fills.
    gdImageSetTile(kel->im, tile->im);
}

namespace {

void polygon(int count, char** words, bool filled, const char* message) {
    vekkel* kel = kelarg(words[1]);
    // The point count is the second word from the end, after the coordinates and before the
    // colour.
    long long n = vekint(words[count - 2]);
    // The total covers the command, image, count and colour words plus two per point. A triangle
    // has n = 3 and 10 words: coordinates in words 2 to 7, n in word 8, colour in word 9. The
    // upper bound keeps the loop inside points.
    if (n > 256 || count != 2 * n + 4) die(message);
    gdPoint points[256];
    for (int i = 0; i < n; i++) {
        points[i].x = vekint(words[2 + 2 * i]);
        points[i].y = vekint(words[3 + 2 * i]);
    }
    int colour = colourarg(kel, words[count - 1]);
    if (filled)
        gdImageFilledPolygon(kel->im, points, static_cast<int>(n), colour);
    else
        gdImagePolygon(kel->im, points, static_cast<int>(n), colour);
}

} // namespace

void imagepolygon(int count, char** words) {
    polygon(count, words, false, "Mistake in points specification");
}

void imagefilledpolygon(int count, char** words) {
    polygon(count, words, true, "Too many points or wrongly specifed");
}

void imagesetstyle(int count, char** words) {
    vekkel* kel = kelarg(words[1]);
    // The length comes last, after the colours. Four entries make 7 words: colours in words 2 to 5
    // and the length in word 6.
    long long n = vekint(words[count - 1]);
    if (count != n + 3) die("parameter disagreement");
    // gd frees the old style before it refuses an empty one, then frees it again.
    if (n < 1) die("too few colors");
    if (n > 256) die("too many colors");
    int style[256];
    // The first entry decides how the whole list is read. After "0" or "1" each entry must be one
    // of those two, so "1 0 red" dies on red; otherwise each is looked up as a colour name. gd
    // uses such flags with a styled brush, to say where the brush is stamped.
    bool flags = strcmp(words[2], "0") == 0 || strcmp(words[2], "1") == 0;
    for (int i = 0; i < n; i++) {
        const char* word = words[2 + i];
        if (flags) {
            if (strcmp(word, "0") != 0 && strcmp(word, "1") != 0) die(word);
            style[i] = word[0] - '0';
        } else {
            style[i] = colourarg(kel, word);
        }
    }
    // gd copies the array into its own memory, so a local one is enough.
    gdImageSetStyle(kel->im, style, static_cast<int>(n));
}

void imageinterlace(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    // Any nonzero number switches interlacing on, so -5 is passed as 1.
    gdImageInterlace(kel->im, vekintword(words, 2) != 0 ? 1 : 0);
}

void imagegetinterlaced(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    vekputs(gdImageGetInterlaced(kel->im) ? "1" : "0");
}

void imagesx(int, char** words) {
    printint(gdImageSX(kelarg(words[1])->im));
}

void imagesy(int, char** words) {
    printint(gdImageSY(kelarg(words[1])->im));
}

// ------------------------------------------------------------ colours and queries

void imagecolorallocate(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    const char* name = words[2];
    // The test is >= because the terminating zero needs a byte too, which the strcpy below relies
    // on. It comes before gd allocates, so a refused name leaves the palette unchanged.
    if (strlen(name) >= VEK_NAMELEN) die("name too long");
    int r = vekintword(words, 3), g = vekintword(words, 4), b = vekintword(words, 5);
    int id = gdImageColorAllocate(kel->im, r, g, b);
    if (id == -1) die("Couldn't allocate color.");
    for (int i = 0; i < VEK_MAXCOLOURS; i++) {
        vekcolour& c = kel->colours[i];
        // An id of -1 marks a free slot, so the first one released by imagecolordeallocate is used
        // again.
        if (c.id != -1) continue;
        c.id = id;
        strcpy(c.name, name);
        // top is one past the highest slot filled so far. With top at 5, filling slot 5 raises it
        // to 6, while reusing slot 2 leaves it alone. Deallocating does not lower it.
        if (kel->top <= i) kel->top = i + 1;
        return;
    }
    die("can't find space for color");
}

void imagecolordeallocate(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    const vekcolour* colour = palettearg(kel, words[2]);
    // palettearg returns a const pointer into kel->colours. Subtracting the array start gives the
    // slot number, through which the entry can be changed.
    vekcolour* entry = &kel->colours[colour - kel->colours];
    // gd must be given the id before the next line overwrites it with the free marker.
    gdImageColorDeallocate(kel->im, entry->id);
    entry->id = -1;
    entry->name[0] = '\0';
}

void imagecolortransparent(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    gdImageColorTransparent(kel->im, colourarg(kel, words[2]));
}

void imagecolorclosest(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int r = vekintword(words, 2), g = vekintword(words, 3), b = vekintword(words, 4);
    printname(kel, gdImageColorClosest(kel->im, r, g, b), "imagecolorclosest");
}

void imagecolorexact(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int r = vekintword(words, 2), g = vekintword(words, 3), b = vekintword(words, 4);
    // No exact match is an ordinary answer here, so -1 is printed rather than treated as an error.
    // A match still has to have a name in kel's table.
    int index = gdImageColorExact(kel->im, r, g, b);
    if (index == -1)
        vekputs("-1");
    else
        printname(kel, index, "imagecolorexact ");
}

void imagegetpixel(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekintword(words, 2), y = vekintword(words, 3);
    printname(kel, gdImageGetPixel(kel->im, x, y), "bad pixel, out of bounds?");
}

void imagegettransparent(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    // gd reports -1 when no transparent colour is set, and that is printed as it is.
    int index = gdImageGetTransparent(kel->im);
    if (index == -1)
        vekputs("-1");
    else
        printname(kel, index, "color mixup");
}

void imagered(int, char** words) {
    // gdImageRed is a macro in gd's header and has no address to pass, so a lambda wraps it; green
    // and blue do the same.
    component(words, [](gdImagePtr im, int c) { return gdImageRed(im, c); });
}

void imagegreen(int, char** words) {
    component(words, [](gdImagePtr im, int c) { return gdImageGreen(im, c); });
}

void imageblue(int, char** words) {
    component(words, [](gdImagePtr im, int c) { return gdImageBlue(im, c); });
}

void imagecolorstotal(int, char** words) {
    printint(gdImageColorsTotal(kelarg(words[1])->im));
}

void imageboundssafe(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekintword(words, 2), y = vekintword(words, 3);
    vekputs(gdImageBoundsSafe(kel->im, x, y) ? "1" : "0");
}

void vekdebug(int, char** words) {
    Ldebug = vekintword(words, 1);
}

void vekstringcenter(int, char** words) {
    vekkel* kel = kelbyname(words[1]);
    if (!kel) die(words[1]);
    const vekfont* font = fontbyname(words[2]);
    if (!font) die(words[2]);
    long long x = vekintword(words, 3);
    long long y = vekintword(words, 4);
    const char* text = words[5];
    const vekcolour* colour = colourbyname(kel, words[6]);
    if (!colour) die("Unallocated color for kel.");
    long long n = static_cast<long long>(strlen(text));
    // Half the text width is taken off x, and below half the font height off y. Five characters in
    // a 6 by 13 font centred on 100, 50 start at 100 - 15 = 85 and 50 - 6 = 44. Long text can push
    // x0 far below zero, hence the long long and the range test.
    long long x0 = x - (font->font->w * n) / 2;
    long long y0 = y - font->font->h / 2;
    if (x0 < INT_MIN || x0 > INT_MAX || y0 < INT_MIN || y0 > INT_MAX) die("size out of range");
    gdImageString(kel->im, font->font, static_cast<int>(x0), static_cast<int>(y0),
                  reinterpret_cast<unsigned char*>(const_cast<char*>(text)), colour->id);
}
