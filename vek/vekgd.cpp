// vek command handlers: each turns its words into a kel, font, integers and
// colours through the registries and makes one gd call.
#include "gdformat.h"
#include "vek.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace {

// Longest run that gd walks point by point without clipping (dashed lines).
constexpr long long VEK_MAXSPAN = 1LL << 20;

// Takes gd's message arguments and drops them. A gd call that fails still shows in its return
// value, which the handlers test where they need it.
void veknoerror(int, const char*, va_list) {}

// Ends the run on an unknown name, with the word itself as the error text, so callers use the
// result without a null test.
vekkel* kelarg(const char* word) {
    vekkel* kel = kelbyname(word);
    if (!kel) die(word);
    return kel;
}

// Returns the colour's id, which may be one of gd's special drawing constants rather than a
// palette index; where a real index is needed, palettearg takes its place. Without a MESSAGE the
// unknown word is the error text.
int colourarg(const vekkel* kel, const char* word, const char* message = nullptr) {
    const vekcolour* colour = colourbyname(kel, word);
    if (!colour) die(message ? message : word);
    return colour->id;
}

// A colour whose palette entry is read or freed: special colours are refused.
const vekcolour* palettearg(const vekkel* kel, const char* word) {
    const vekcolour* colour = colourbyname(kel, word);
    if (!colour) die(word);
    // The id goes on to index gd's palette arrays (gdImageRed and its like) or to be freed there,
    // and a special colour's id lies outside them.
    if (colourisspecial(colour)) die("not a palette color");
    return colour;
}

const vekfont* fontarg(const char* word) {
    const vekfont* font = fontbyname(word);
    if (!font) die(word);
    return font;
}

// Both limits are needed: two sides of 16384 would give 268435456 pixels. 8000 by 8000 is exactly
// 64000000 and passes, while 16384 by 3907 is 64012288 and is refused. The long long parameters
// keep the product from overflowing.
bool sizeok(long long w, long long h) {
    return w > 0 && h > 0 && w <= VEK_MAXSIDE && h <= VEK_MAXSIDE && w * h <= VEK_MAXPIXELS;
}

// Callers must add in long long before asking, since a sum made in int would already have
// overflowed.
bool intfits(long long v) {
    return v >= INT_MIN && v <= INT_MAX;
}

void printint(long long value) {
    vekputs(std::to_string(value).c_str());
}

// Turns a palette index back into the script's name for it. An index that has no named entry in
// the kel ends the run with MESSAGE.
void printname(const vekkel* kel, int index, const char* message) {
    const vekcolour* colour = colourbyid(kel, index);
    if (!colour) die(message);
    vekputs(colour->name);
}

// ------------------------------------------------------------ reading images

enum class Format { Gd, Gif, Xbm };

// Stops at the first fread that yields nothing. The growing vector may throw bad_alloc, which
// imageread turns into an error exit.
std::vector<unsigned char> readall(FILE* in) {
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    return data;
}

// The image size a file announces, checked before gd allocates the image.
bool announcedsizeok(Format format, const std::vector<unsigned char>& d) {
    // High byte first: 0x01 0x5e is 350. Past the end of the data it gives 0, so a file cut short
    // passes the size test here and is left for the reader to refuse.
    auto word16 = [&](size_t at) { return d.size() >= at + 2 ? d[at] << 8 | d[at + 1] : 0; };
    switch (format) {
    case Format::Gif:
        // Logical screen: every frame gd accepts lies inside it.
        if (d.size() < 10) return true;
        // GIF stores its sizes low byte first: 0x5e 0x01 is 94 + 256 = 350. A file too short to
        // hold them has passed just above, and gifcomplete then refuses it.
        return d[6] + (d[7] << 8) <= VEK_MAXSIDE && d[8] + (d[9] << 8) <= VEK_MAXSIDE &&
               static_cast<long long>(d[6] + (d[7] << 8)) * (d[8] + (d[9] << 8)) <= VEK_MAXPIXELS;
    case Format::Gd: {
        // A leading 0xffff is a marker and not a width, so the size then starts two bytes further
        // on.
        size_t at = word16(0) == 0xffff ? 2 : 0;
        long long w = word16(at), h = word16(at + 2);
        return w <= VEK_MAXSIDE && h <= VEK_MAXSIDE && w * h <= VEK_MAXPIXELS;
    }
    case Format::Xbm: {
        // Every "#define NAME_width N" / "_height N" line, as gd's reader parses them.
        long long w = 0, h = 0;
        size_t start = 0;
        while (start < d.size()) {
            size_t end = start;
            while (end < d.size() && d[end] != '\n')
                end++;
            std::string line(d.begin() + static_cast<long>(start),
                             d.begin() + static_cast<long>(end));
            // As long as the whole line plus a terminator, so the unbounded %s below cannot write
            // past it.
            std::string name(line.size() + 1, '\0');
            int value = 0;
            if (line.compare(0, 7, "#define") == 0 &&
                sscanf(line.c_str(), "#define %s %d", name.data(), &value) == 2) {
                // Cut back to what sscanf stored; otherwise the zero padding would stay in the
                // last part of the name and the comparisons with "width" and "height" would fail.
                name.resize(strlen(name.c_str()));
                size_t us = name.rfind('_');
                // The part after the last underscore: "my_icon_width" gives "width". A name
                // without an underscore is compared whole.
                std::string type = us == std::string::npos ? name : name.substr(us + 1);
                // The largest value of each kind is kept, so with repeated defines the test covers
                // whichever one the reader ends up using.
                if (type == "width" && value > w) w = value;
                if (type == "height" && value > h) h = value;
            }
            start = end + 1;
        }
        return w <= VEK_MAXSIDE && h <= VEK_MAXSIDE && w * h <= VEK_MAXPIXELS;
    }
    }
    return false;
}

// Walks the blocks of a GIF up to the end of its first image's data: gd
// itself accepts a file cut short there and returns a partly blank image.
bool gifcomplete(const std::vector<unsigned char>& d) {
    // The first block follows the 6-byte signature and the 7-byte screen descriptor.
    size_t size = d.size(), p = 13;
    if (size < 13) return false;
    // The top bit announces a global colour table of 3 bytes per entry, with 2 to 256 entries: low
    // bits 7 give 2 << 7 = 256 entries, 768 bytes, so p becomes 781. The jump may pass the end;
    // each later read tests p first.
    if (d[10] & 0x80) p += 3 * (2u << (d[10] & 7));
    // Skips a chain of length-prefixed blocks and leaves p just after the zero length that ends
    // it. False means the data ran out before that zero.
    auto subblocks = [&]() {
        for (;;) {
            if (p >= size) return false;
            unsigned n = d[p++];
            if (n == 0) return true;
            p += n;
        }
    };
    for (;;) {
        if (p >= size) return false;
        unsigned char b = d[p++];
        if (b == 0x21) {
            p++; // extension label
            if (!subblocks()) return false;
        } else if (b == 0x2c) {
            // Nine descriptor bytes follow the separator, the flags last, so this test must come
            // before d[p + 8] is read.
            if (p + 9 > size) return false;
            unsigned char flags = d[p + 8];
            p += 9;
            if (flags & 0x80) p += 3 * (2u << (flags & 7));
            p++; // LZW minimum code size
            // The answer rests on the first image alone; whatever follows it in the file is not
            // looked at.
            return subblocks();
        } else if (b == 0x3b) {
            return false; // trailer before any image
        }
        // gd skips any other byte between blocks
    }
}

// Reads the whole file into memory first, so that its announced size and, for a GIF, its
// completeness are tested before gd sees a byte. Each failure ends the run, so the kel receives an
// image only once all tests have passed.
void imageread(char** words, Format format, const char* openmessage, const char* readmessage) {
    vekkel* kel = kelopen(words[1]);
    FILE* in = fopen(words[2], "rb");
    if (!in) {
        perror(words[1]);
        die(openmessage);
    }
    std::vector<unsigned char> data;
    try {
        data = readall(in);
    } catch (const std::bad_alloc&) {
        die("out of memory");
    }
    fclose(in);
    if (data.empty() || !announcedsizeok(format, data)) die(readmessage);
    if (format == Format::Gif && !gifcomplete(data)) die(readmessage);
    gdImagePtr im = nullptr;
    if (format == Format::Gif) {
        // gd takes the length as an int, so a larger file is offered up to INT_MAX bytes.
        im = gdImageCreateFromGifPtr(
            static_cast<int>(data.size() > INT_MAX ? INT_MAX : data.size()), data.data());
    } else {
        // These two readers want a FILE, so the buffer is wrapped as one. The stream reads
        // straight from data, which therefore has to stay alive and unchanged until the fclose.
        FILE* mem = fmemopen(data.data(), data.size(), "rb");
        if (!mem) die("out of memory");
        im = format == Format::Gd ? vekgdread(mem) : gdImageCreateFromXbm(mem);
        fclose(mem);
    }
    if (!im) die(readmessage);
    // The announced size is not the last word: the image gd really built is measured again, which
    // also refuses a zero side. Truecolour images are refused because a kel's colours are palette
    // indexes.
    if (gdImageTrueColor(im) || !sizeok(gdImageSX(im), gdImageSY(im))) {
        gdImageDestroy(im);
        die(readmessage);
    }
    // The image must be in place before kelset, which is handed nothing but the kel.
    kel->im = im;
    kelset(kel);
}

// ------------------------------------------------------------ writing images

void imagewrite(char** words, bool gif) {
    // The word "stdout" selects Fp_out, and fd then stays -1, which the later steps read as "no
    // file of our own to cut, wrap or close".
    const char* path = words[2];
    int fd = -1;
    if (strcmp(path, "stdout") != 0) {
        // Opened without truncation: an existing file survives an unknown kel.
        fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            perror(path);
            die("Can't open output file.");
        }
    }
    // Looked up after the open, so an output file that cannot be opened is reported before an
    // unknown kel, and before the ftruncate, so that an unknown kel ends the run with the file's
    // contents intact.
    vekkel* kel = kelarg(words[1]);
    FILE* out = Fp_out;
    if (fd >= 0) {
        if (ftruncate(fd, 0) != 0) { /* a device or pipe: nothing to cut */
        }
        // fdopen does not truncate, even in mode "wb"; the ftruncate above is what removes old
        // contents that a shorter image would leave behind.
        out = fdopen(fd, "wb");
        if (!out) die("out of memory");
    }
    if (gif)
        gdImageGif(kel->im, out);
    else
        vekgdwrite(kel->im, out);
    // Flushes and closes fd along with the stream. Fp_out stays open, as later commands still
    // print to it.
    if (fd >= 0) fclose(out);
}

// ------------------------------------------------------------ fill to border

// gd fills to a border recursively, one level per span; on a large image a
// winding region would exhaust the normal stack, so the call runs on a stack
// sized to the image.
struct {
    // Arguments of the one fill in progress. They travel through this variable because makecontext
    // portably passes int arguments alone, and a pointer may not fit in one.
    gdImagePtr im;
    int x, y, border, colour;
} fillcall;
ucontext_t fillreturn, fillcontext;

// Runs on the mapped stack. Returning from it resumes uc_link, which is fillreturn, and so the
// code after swapcontext.
void fillentry() {
    gdImageFillToBorder(fillcall.im, fillcall.x, fillcall.y, fillcall.border, fillcall.colour);
}

void filltoborder(gdImagePtr im, int x, int y, int border, int colour) {
    long long pixels = static_cast<long long>(gdImageSX(im)) * gdImageSY(im);
    // Up to 16384 pixels, such as 128 by 128, the recursion is shallow enough for the normal stack
    // and the mapping is spared.
    if (pixels <= 16384) {
        gdImageFillToBorder(im, x, y, border, colour);
        return;
    }
    // 160 bytes per pixel plus 1 MiB: a 1000 by 1000 image gets 161048576 bytes. At the pixel
    // limit that is over 10 GB of address space, hence MAP_NORESERVE below: memory is used as
    // pages are touched.
    size_t size = static_cast<size_t>(pixels) * 160 + (1u << 20);
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) die("out of memory");
    fillcall = {im, x, y, border, colour};
    // makecontext needs a context that getcontext has filled in, with the stack and the link set
    // between the two calls.
    getcontext(&fillcontext);
    fillcontext.uc_stack.ss_sp = stack;
    fillcontext.uc_stack.ss_size = size;
    fillcontext.uc_link = &fillreturn;
    makecontext(&fillcontext, fillentry, 0);
    // Saves this point in fillreturn and starts fillentry; control comes back here when the fill
    // is done, and then nothing runs on the stack any more, so it can be unmapped.
    swapcontext(&fillreturn, &fillcontext);
    munmap(stack, size);
}

} // namespace

void veksilencegd() {
    // The error method is global to the library, so this call covers every image, but just the gd
    // calls made after it.
    gdSetErrorMethod(veknoerror);
}

// ------------------------------------------------------------ lifecycle and files

void imagecreate(int, char** words) {
    vekkel* kel = kelopen(words[1]);
    int w = vekint(words[2]);
    int h = vekint(words[3]);
    // A refused size becomes a null image, so it ends in the same error text as a failure inside
    // gd.
    gdImagePtr im = sizeok(w, h) ? gdImageCreate(w, h) : nullptr;
    if (!im) die("gdImageCreate");
    kel->im = im;
}

void imagecreatefromgd(int, char** words) {
    imageread(words, Format::Gd, "Can't open gd file.", "gdImageCreateFromGd");
}

void imagecreatefromgif(int, char** words) {
    imageread(words, Format::Gif, "Can't open gif file.", "gdImageCreateFromGif");
}

void imagecreatefromxbm(int, char** words) {
    imageread(words, Format::Xbm, "Can't open xbm file.", "gdImageCreateFromXbm");
}

void imagedestroy(int, char** words) {
    // Not through kelarg, because this command reports a fixed text instead of the unknown name.
    vekkel* kel = kelbyname(words[1]);
    if (!kel) die("No such kel.");
    kelrelease(kel);
}

void imagegd(int, char** words) {
    imagewrite(words, false);
}

void imagegif(int, char** words) {
    imagewrite(words, true);
}

void imageinterlace(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    // Any nonzero number counts as on: 5 and -1 both become 1.
    gdImageInterlace(kel->im, vekint(words[2]) != 0 ? 1 : 0);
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

// ------------------------------------------------------------ drawing

void imageline(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x1 = vekint(words[2]), y1 = vekint(words[3]), x2 = vekint(words[4]), y2 = vekint(words[5]);
    // The colour may be a special one, which draws with the brush or style that imagesetbrush or
    // imagesetstyle put on this kel.
    gdImageLine(kel->im, x1, y1, x2, y2, colourarg(kel, words[6]));
}

void imagedashedline(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x1 = vekint(words[2]), y1 = vekint(words[3]), x2 = vekint(words[4]), y2 = vekint(words[5]);
    // The distances below are taken in long long because x2 - x1 can exceed an int. The limit is
    // 1048576 in each direction: a line from x 0 to 1048576 is drawn, one to 1048577 ends the run.
    int colour = colourarg(kel, words[6]);
    // gd walks every point of a dashed line, inside the image or not.
    if (llabs(static_cast<long long>(x2) - x1) > VEK_MAXSPAN ||
        llabs(static_cast<long long>(y2) - y1) > VEK_MAXSPAN)
        die("size out of range");
    gdImageDashedLine(kel->im, x1, y1, x2, y2, colour);
}

void imagerectangle(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x1 = vekint(words[2]), y1 = vekint(words[3]), x2 = vekint(words[4]), y2 = vekint(words[5]);
    gdImageRectangle(kel->im, x1, y1, x2, y2, colourarg(kel, words[6]));
}

void imagefilledrectangle(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x1 = vekint(words[2]), y1 = vekint(words[3]), x2 = vekint(words[4]), y2 = vekint(words[5]);
    gdImageFilledRectangle(kel->im, x1, y1, x2, y2, colourarg(kel, words[6]));
}

void imagearc(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int cx = vekint(words[2]), cy = vekint(words[3]), w = vekint(words[4]), h = vekint(words[5]);
    int s = vekint(words[6]), e = vekint(words[7]);
    // w and h are the full width and height of the ellipse, not radii, so a circle of radius 10
    // takes 20 and 20; s and e are angles in degrees.
    gdImageArc(kel->im, cx, cy, w, h, s, e, colourarg(kel, words[8]));
}

void imagefill(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekint(words[2]), y = vekint(words[3]);
    int colour = colourarg(kel, words[4]);
    // gd's flood fill stops only where its drawing changes pixels; a brush or
    // style may leave them as they were, and the fill then never ends.
    if (colour == gdBrushed || colour == gdStyled || colour == gdStyledBrushed)
        die("not a fill color");
    gdImageFill(kel->im, x, y, colour);
}

void imagefilltoborder(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekint(words[2]), y = vekint(words[3]);
    int border = colourarg(kel, words[4]);
    int colour = colourarg(kel, words[5]);
    // Goes through the wrapper above and not straight to gd, whose recursion could overrun the
    // normal stack on a large image.
    filltoborder(kel->im, x, y, border, colour);
}

void imagesetpixel(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekint(words[2]), y = vekint(words[3]);
    gdImageSetPixel(kel->im, x, y, colourarg(kel, words[4], "Unallocated color for kel."));
}

void imagechar(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    const vekfont* font = fontarg(words[2]);
    int x = vekint(words[3]), y = vekint(words[4]);
    // Just the first byte of the word is drawn. The cast fixes its sign whatever plain char is on
    // the platform: byte 0xE9 gives -23.
    int c = static_cast<signed char>(words[5][0]);
    gdImageChar(kel->im, font->font, x, y, c, colourarg(kel, words[6]));
}

void imagecharup(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    const vekfont* font = fontarg(words[2]);
    int x = vekint(words[3]), y = vekint(words[4]);
    int c = static_cast<signed char>(words[5][0]);
    gdImageCharUp(kel->im, font->font, x, y, c, colourarg(kel, words[6]));
}

void imagestring(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    const vekfont* font = fontarg(words[2]);
    int x = vekint(words[3]), y = vekint(words[4]);
    int colour = colourarg(kel, words[6], "Unallocated color for kel.");
    // gd takes unsigned bytes and reads up to the terminating zero, so the word is passed in place
    // without a copy.
    gdImageString(kel->im, font->font, x, y, reinterpret_cast<unsigned char*>(words[5]), colour);
}

void imagestringup(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    const vekfont* font = fontarg(words[2]);
    int x = vekint(words[3]), y = vekint(words[4]);
    int colour = colourarg(kel, words[6], "Unallocated color for kel.");
    gdImageStringUp(kel->im, font->font, x, y, reinterpret_cast<unsigned char*>(words[5]), colour);
}

void imagecopy(int, char** words) {
    vekkel* dst = kelarg(words[1]);
    vekkel* src = kelarg(words[2]);
    // Held in long long so that the sums and the product below are exact: dx 2147483000 with w
    // 1000 gives 2147484000, which no longer fits an int and is refused. A width or height of zero
    // or less skips the tests, as it leaves gd no position to visit.
    long long dx = vekint(words[3]), dy = vekint(words[4]), sx = vekint(words[5]),
              sy = vekint(words[6]), w = vekint(words[7]), h = vekint(words[8]);
    // gd visits every position of the rectangle, inside the images or not.
    if (w > 0 && h > 0 &&
        (w * h > VEK_MAXPIXELS || !intfits(dx + w) || !intfits(dy + h) || !intfits(sx + w) ||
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
        v[i] = vekint(words[3 + i]);
    // The word order is both corners, then the destination size, then the source size. Sizes
    // multiply as well as add here: dw and sw of 50000 with heights of 1 cover few pixels, yet dw
    // * sw is 2500000000 and overflows an int, so the run ends. llabs applies the limits to
    // negative destination sizes too.
    long long dx = v[0], dy = v[1], sx = v[2], sy = v[3], dw = v[4], dh = v[5], sw = v[6],
              sh = v[7];
    // gd walks every source position and repeats each over its share of the
    // destination; the shares are computed as dw * sw in an int.
    if (sw > 0 && sh > 0 &&
        (sw * sh > VEK_MAXPIXELS || llabs(dw) * sh > VEK_MAXPIXELS ||
         llabs(dh) * sw > VEK_MAXPIXELS || llabs(dw) * sw > INT_MAX || llabs(dh) * sh > INT_MAX ||
         llabs(dw * dh) > VEK_MAXPIXELS || !intfits(dx + dw) || !intfits(dy + dh) ||
         !intfits(sx + sw) || !intfits(sy + sh)))
        die("size out of range");
    gdImageCopyResized(dst->im, src->im, static_cast<int>(dx), static_cast<int>(dy),
                       static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(dw),
                       static_cast<int>(dh), static_cast<int>(sw), static_cast<int>(sh));
}

void imagesetbrush(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    vekkel* brush = kelarg(words[2]);
    // gd keeps the pointer and does not copy the pixels, so the brush image has to outlive later
    // brushed drawing on this kel. gd also matches the brush's palette to the kel's at this call,
    // which may add palette entries that get no name here.
    gdImageSetBrush(kel->im, brush->im);
}

void imagesettile(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    vekkel* tile = kelarg(words[2]);
    // As with a brush, gd keeps a pointer to the tile image, which has to stay alive while the kel
    // draws with it.
    gdImageSetTile(kel->im, tile->im);
}

static void polygon(int count, char** words, bool filled, const char* message) {
    vekkel* kel = kelarg(words[1]);
    // The point count stands second to last, after the coordinates, and the colour last. With the
    // command word and the kel that makes 2n + 4 words: a triangle has 10. The command table asks
    // for at least 10, so n is 3 or more once the test below passes. long long keeps 2 * n from
    // overflowing on a wild count.
    long long n = vekint(words[count - 2]);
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

void imagepolygon(int count, char** words) {
    polygon(count, words, false, "Mistake in points specification");
}

void imagefilledpolygon(int count, char** words) {
    polygon(count, words, true, "Too many points or wrongly specifed");
}

void imagesetstyle(int count, char** words) {
    vekkel* kel = kelarg(words[1]);
    // The last word tells how many style entries stand between the kel and itself, so three
    // entries make a line of 6 words.
    long long n = vekint(words[count - 1]);
    if (count != n + 3) die("parameter disagreement");
    // gd frees the old style before it refuses an empty one, then frees it again.
    if (n < 1) die("too few colors");
    // Must come before the loop, which fills an array of this size.
    if (n > 256) die("too many colors");
    int style[256];
    // The first entry decides how all are read. A list that starts with 0 or 1 holds on and off
    // flags, the form gd uses with a styled brush, and any other word in it ends the run;
    // otherwise every entry is a colour name.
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
    // gd copies the entries, so the local array may go out of scope afterwards.
    gdImageSetStyle(kel->im, style, static_cast<int>(n));
}

// ------------------------------------------------------------ colours and queries

void imagecolorallocate(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    const char* name = words[2];
    // Guards the strcpy below: at most 99 characters fit beside the terminator.
    if (strlen(name) >= VEK_NAMELEN) die("name too long");
    int r = vekint(words[3]), g = vekint(words[4]), b = vekint(words[5]);
    int id = gdImageColorAllocate(kel->im, r, g, b);
    if (id == -1) die("Couldn't allocate color.");
    // Takes the first free entry, so holes left by imagecolordeallocate are filled first. With
    // entries 0 to 4 in use and 2 freed, the new colour goes to 2 and top stays 5; the next one
    // goes to 5 and top becomes 6. Names are not compared, so a repeated name gets a second entry.
    for (int i = 0; i < VEK_MAXCOLOURS; i++) {
        vekcolour& c = kel->colours[i];
        if (c.id != -1) continue;
        c.id = id;
        strcpy(c.name, name);
        if (kel->top <= i) kel->top = i + 1;
        return;
    }
    die("can't find space for color");
}

void imagecolordeallocate(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    const vekcolour* colour = palettearg(kel, words[2]);
    // The lookup yields a pointer to const; its distance from the start of the array gives the
    // same entry in writable form.
    vekcolour* entry = &kel->colours[colour - kel->colours];
    // gd needs the id, so the palette entry is freed before the name entry is wiped. top is left
    // alone: it may have free entries below it, and imagecolorallocate looks there first.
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
    int r = vekint(words[2]), g = vekint(words[3]), b = vekint(words[4]);
    // gd answers with a palette index, but the script gets the colour's name.
    printname(kel, gdImageColorClosest(kel->im, r, g, b), "imagecolorclosest");
}

void imagecolorexact(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int r = vekint(words[2]), g = vekint(words[3]), b = vekint(words[4]);
    int index = gdImageColorExact(kel->im, r, g, b);
    // No exact match is a normal answer, printed as -1, whereas a match without a name in the kel
    // ends the run.
    if (index == -1)
        vekputs("-1");
    else
        printname(kel, index, "imagecolorexact ");
}

void imagegetpixel(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekint(words[2]), y = vekint(words[3]);
    printname(kel, gdImageGetPixel(kel->im, x, y), "bad pixel, out of bounds?");
}

void imagegettransparent(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int index = gdImageGetTransparent(kel->im);
    // -1 means that no transparent colour is set, and is printed as the result.
    if (index == -1)
        vekputs("-1");
    else
        printname(kel, index, "color mixup");
}

void imagered(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    printint(gdImageRed(kel->im, palettearg(kel, words[2])->id));
}

void imagegreen(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    printint(gdImageGreen(kel->im, palettearg(kel, words[2])->id));
}

void imageblue(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    printint(gdImageBlue(kel->im, palettearg(kel, words[2])->id));
}

void imagecolorstotal(int, char** words) {
    // gd's total is the extent of the palette in use, so an index freed by imagecolordeallocate
    // still counts.
    printint(gdImageColorsTotal(kelarg(words[1])->im));
}

void imageboundssafe(int, char** words) {
    vekkel* kel = kelarg(words[1]);
    int x = vekint(words[2]), y = vekint(words[3]);
    // Positions count from 0: on a 35 by 25 kel, 34 24 prints 1 and 35 24 prints 0.
    vekputs(gdImageBoundsSafe(kel->im, x, y) ? "1" : "0");
}
