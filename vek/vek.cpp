// vek driver: program entry, per-script reset, read loop, output and error
// routines, the line tokenizer, the kel/colour/font registries and the stock
// images.
#include "vek.h"
#include "extrafonts.h"
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <gdfontg.h>
#include <gdfontl.h>
#include <gdfontmb.h>
#include <gdfonts.h>
#include <gdfontt.h>
#include <string>

// vekgo counts each line here before running it, so die reports lines from 1; init sets it back to
// 0 for the next script.
int N_line = 0;
// A negative value silences vekputs, and a value above 90 makes vekgo echo the words of each line
// before running it.
int Ldebug = 0;
// Borrowed, never freed: it points at a literal or at an argv string.
const char* Current_file = "STDIN";
FILE* Fp_out = stdout;
FILE* Fp_err = stderr;

static vekwords argv_words;  // words of the current script line
// A separate vector is needed because vekstockimage runs its lines while the calling command still
// reads its own words. Sharing argv_words would overwrite the kel name after the first stock line.
static vekwords anotherargv; // words of the current stock-script line

// A slot is free when its name is empty. Slots are reused in place, so a vekkel pointer may come
// to mean another image after kelrelease and a later kelopen.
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

// ---------------------------------------------------------------- output

void vekputs(const char* text) {
    // Only normal output depends on the debug level; vekputerr writes regardless of it.
    if (Ldebug >= 0) {
        fputs(text, Fp_out);
        putc('\n', Fp_out);
    }
}

void vekputerr(const char* text) {
    fprintf(Fp_err, "%s\n", text);
}

// Never returns, and callers rely on that: they use a looked-up pointer straight after the null
// check that calls this. The format ends in a newline and vekputerr adds another, so a blank line
// follows the message, as in the fallback text.
void die(const char* message) {
    // The message may be as long as a script line: size the buffer to it.
    static const char format[] = "vek error is [%s]. Near line %d in file %s.\n";
    int n = snprintf(nullptr, 0, format, message, N_line, Current_file);
    char* line = n >= 0 ? static_cast<char*>(malloc(static_cast<size_t>(n) + 1)) : nullptr;
    if (line) {
        snprintf(line, static_cast<size_t>(n) + 1, format, message, N_line, Current_file);
        vekputerr(line);
    } else {
        // No memory for the buffer: write the same text in pieces.
        fprintf(Fp_err, "vek error is [%s]. Near line %d in file %s.\n\n", message, N_line,
                Current_file);
    }
    exit(1);
}

void vekdebug(int, char** words) {
    Ldebug = vekint(words[1]);
}

// ---------------------------------------------------------------- integers

int vekint(const char* word) {
    // Reads like atoi but with a range check: leading blanks are skipped, one sign is accepted and
    // reading stops at the first other character. So "12abc" gives 12, and a word without digits
    // gives 0 rather than an error.
    const char* p = word;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        value = value * 10 + (*p - '0');
        // One more than INT_MAX must pass here, since "-2147483648" is collected as 2147483648
        // before it is negated. Stopping at anything larger keeps value far from the limit of long
        // long however many digits follow.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    // Without a minus sign 2147483648 is caught here; with one it equals INT_MIN and is accepted.
    if (value > INT_MAX || value < INT_MIN) {
        std::string message = word;
        message += " is out of range";
        die(message.c_str());
    }
    return static_cast<int>(value);
}

// ---------------------------------------------------------------- tokenizer

// Blanks between words: space and \t \n \v \f \r.
static constexpr bool vekspace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Bytes that end an unquoted word: the blanks and the line's terminator.
static constexpr auto Wordend = [] {
    // Built at compile time. The terminator is in the table too, so the copying loop in
    // vektokenize needs one lookup for each byte; the index must be an unsigned char, or bytes
    // above 127 could become negative.
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; c++)
        table[static_cast<size_t>(c)] = c == 0 || vekspace(static_cast<char>(c));
    return table;
}();

// Word blocks start with their capacity; the last one released is kept for
// the next line.
static char* Spare = nullptr;

// Returns the address just after the stored capacity; need does not count that header. A Spare
// that is too small stays where it is and a new block is allocated beside it.
static char* vekblock(size_t need) {
    if (Spare) {
        size_t have;
        memcpy(&have, Spare - sizeof have, sizeof have);
        if (have >= need) {
            char* block = Spare;
            Spare = nullptr;
            return block;
        }
    }
    // The minimum size lets a block made for a short line serve ordinary longer ones later.
    if (need < VEK_LINEBUF + VEK_MAXWORDS) need = VEK_LINEBUF + VEK_MAXWORDS;
    char* base = static_cast<char*>(malloc(sizeof need + need));
    if (!base) die("out of memory");
    memcpy(base, &need, sizeof need);
    return base + sizeof need;
}

// At most one block is kept. During a stock image the outer line holds its block, so the first
// inner line allocates a second, which then becomes Spare and serves the remaining inner lines.
// When the outer line ends, Spare is occupied and the outer block is freed.
static void vekblockfree(char* block) {
    if (!Spare) {
        Spare = block;
        return;
    }
    // malloc returned the address of the capacity header, so that is what must be passed to free.
    free(block - sizeof(size_t));
}

// Splits line, which it modifies, into words stored one after another in a single block, and
// returns their count. A quote counts only at the start of a word: "a b" in quotes is one word
// without its quotes, while x"a b" gives the two words x"a and b". An empty or blank line gives
// one empty word, so the count is at least 1.
int vektokenize(char* line, char** vector) {
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
    while (len > 0 && vekspace(line[len - 1]))
        line[--len] = '\0';
    // Every word is copied with its terminator into one block for the line:
    // the words hold at most len bytes and there are at most VEK_MAXWORDS.
    char* next = vekblock(len + 1 + VEK_MAXWORDS);
    size_t pos = 0;
    int count = 0;
    for (;;) {
        // No terminator lies before len, and the terminator is no blank.
        while (vekspace(line[pos]))
            pos++;
        char* word = next;
        if (line[pos] == '"') {
            // line[len] is the terminator, so an opening quote lies before len.
            const char* start = line + pos + 1;
            const char* close = static_cast<const char*>(memchr(start, '"', len - pos - 1));
            if (!close) die("Unterminated string");
            size_t n = static_cast<size_t>(close - start);
            // Checked before the word is stored, which protects both the vector and the space
            // reserved for one terminator per word.
            if (count == VEK_MAXWORDS) die("too many words");
            memcpy(word, start, n);
            next += n;
            pos = static_cast<size_t>(close - line) + 1;
        } else {
            if (count == VEK_MAXWORDS) die("too many words");
            // Copied while scanned.
            for (char c; !Wordend[static_cast<unsigned char>(c = line[pos])]; pos++)
                *next++ = c;
        }
        *next++ = '\0';
        vector[count++] = word;
        // Trailing blanks were cut off above, so a position before len means that another word
        // follows; otherwise a line ending in blanks would yield an extra empty word.
        if (pos >= len) break;
    }
    return count;
}

// The first word starts at the beginning of the block, so releasing vector[0] releases every word
// of the line. Entry 0 must therefore still be what vektokenize stored, and no pointer to a word
// may be used afterwards.
int vekargdestroy(int count, char** vector) {
    if (count > 0) vekblockfree(vector[0]);
    for (int i = 0; i < count; i++)
        vector[i] = nullptr;
    return count;
}

// Shows word boundaries, so that empty words and blanks inside quotes are visible: create and a b
// appear as <create><a b>.
void vekshowvector(int count, char** vector) {
    std::string echo;
    for (int i = 0; i < count; i++) {
        echo += '<';
        echo += vector[i];
        echo += '>';
    }
    vekputerr(echo.c_str());
}

// ---------------------------------------------------------------- registries

static void kelclear(vekkel* kel) {
    // Drops the image pointer without destroying the image; kelrelease does that first.
    kel->im = nullptr;
    kel->name[0] = '\0';
    for (vekcolour& c : kel->colours) {
        // An id of -1 marks the entry as free, and colourbyname skips it.
        c.id = -1;
        c.name[0] = '\0';
    }
    kel->top = 0;
}

// Kels from here on have never been opened: lookups stop here.
static int Kel_top = 0;

// Kel_top never goes down, so released slots may lie below it. Their names are empty and cannot
// match, because an empty name was refused first.
vekkel* kelbyname(const char* name) {
    if (!name[0]) return nullptr;
    for (int i = 0; i < Kel_top; i++)
        if (Kel[i].name[0] == name[0] && strcmp(Kel[i].name, name) == 0) return &Kel[i];
    return nullptr;
}

// Claims the first free slot and returns it with no image attached; the caller has to set im. An
// empty, overlong or duplicate name, or a full table, ends the program.
vekkel* kelopen(const char* name) {
    if (!name[0]) die("empty name");
    // Limits the strcpy below to VEK_NAMELEN bytes including the terminator.
    if (strlen(name) >= VEK_NAMELEN) die("name too long");
    if (kelbyname(name)) die("Duplicate handle in kelopen.");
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
    if (im) {
        // No other image may keep drawing with this one as brush or tile.
        for (vekkel& other : Kel) {
            // gd keeps brush and tile as plain pointers to another image, so they would dangle
            // once that image is destroyed.
            if (!other.im || other.im == im) continue;
            if (other.im->brush == im) other.im->brush = nullptr;
            if (other.im->tile == im) other.im->tile = nullptr;
        }
        gdImageDestroy(im);
    }
    // Emptying the name is what makes the slot available to kelopen again.
    kelclear(kel);
}

// Enters the image's palette into the kel's colour table, each entry named after its components:
// 192, 192, 192 becomes #C0C0C0. Existing names at those indexes are replaced. The kel must
// already have an image.
int kelset(vekkel* kel) {
    int n = gdImageColorsTotal(kel->im);
    if (n > VEK_MAXCOLOURS) n = VEK_MAXCOLOURS;
    for (int i = 0; i < n; i++) {
        kel->colours[i].id = i;
        snprintf(kel->colours[i].name, VEK_NAMELEN, "#%02X%02X%02X", gdImageRed(kel->im, i) & 0xff,
                 gdImageGreen(kel->im, i) & 0xff, gdImageBlue(kel->im, i) & 0xff);
    }
    // Only raised, so that entries above the palette count can still be found: with 3 palette
    // colours and a top of 5, top stays 5.
    if (kel->top < n) kel->top = n;
    return n;
}

// Special names win over a kel's own colour of the same name, and case matters apart from the two
// spellings listed for each. The result points into the special table or into the kel, so it must
// not be freed or kept past the kel's release.
const vekcolour* colourbyname(const vekkel* kel, const char* name) {
    if (!name[0]) return nullptr;
    // Every special name starts "gd".
    if (name[0] == 'g' && name[1] == 'd')
        for (const vekcolour* s = special; s->id != 91119; s++)
            if (strcmp(s->name, name) == 0) return s;
    // First match in entry order; entries from top on are free.
    const int top = kel->top < VEK_MAXCOLOURS ? kel->top : VEK_MAXCOLOURS;
    for (int i = 0; i < top; i++) {
        const vekcolour& c = kel->colours[i];
        if (c.id != -1 && c.name[0] == name[0] && strcmp(c.name, name) == 0) return &c;
    }
    return nullptr;
}

// Decides by address, not by id or name, so it must be given the pointer from a lookup and not a
// copy of the entry.
bool colourisspecial(const vekcolour* colour) {
    return colour >= special && colour < special + sizeof special / sizeof special[0];
}

// Searches the whole table without regard to top. Asking for -1 finds the first free entry, if
// there is one.
const vekcolour* colourbyid(const vekkel* kel, int id) {
    for (const vekcolour& c : kel->colours)
        if (c.id == id) return &c;
    return nullptr;
}

// Only the letters A to Z are folded, and the registered names are all lower case, so gdFontSmall
// finds gdfontsmall. Returns null for an empty or unknown name.
const vekfont* fontbyname(const char* name) {
    size_t len = strlen(name);
    if (len > 100) die("Font name too long.");
    char lower[VEK_NAMELEN + 1];
    for (size_t i = 0; i <= len; i++)
        lower[i] =
            name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (!lower[0]) return nullptr;
    for (const vekfont& f : Font)
        if (f.font && f.name[0] == lower[0] && strcmp(f.name, lower) == 0) return &f;
    return nullptr;
}

// Fills the table from slot 0 and empties the slots after the list, which must not hold more than
// VEK_MAXFONTS fonts. New names must be lower case, or fontbyname cannot match them.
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
    for (; slot < VEK_MAXFONTS; slot++) {
        Font[slot].font = nullptr;
        Font[slot].name[0] = '\0';
    }
}

// Nothing to release: Font only points at static font records.
void unloadfonts() {}

// ---------------------------------------------------------------- driver

void init() {
    // Gives each script a fresh start: counters, streams and fonts are reset and images left by
    // the previous script are destroyed. Current_file is not touched; vekmain sets it afterwards.
    N_line = 0;
    Ldebug = 0;
    Fp_out = stdout;
    Fp_err = stderr;
    unloadfonts();
    loadfonts();
    for (vekkel& kel : Kel)
        if (kel.name[0] || kel.im) kelrelease(&kel);
}

// Runs one script to the end of its input. Words are copies in their own block, so the line buffer
// can be static, and they stay valid until vekargdestroy at the end of each round.
void vekgo(FILE* in) {
    static char line[VEK_LINEBUF];
    while (fgets(line, sizeof line, in)) {
        N_line++;
        int count = vektokenize(line, argv_words);
        if (Ldebug > 90) vekshowvector(count, argv_words);
        vekcommand(count, argv_words);
        vekargdestroy(count, argv_words);
    }
}

// Runs standard input, or each named file in turn as an independent script, and ends the process
// instead of returning.
int vekmain(int argc, char** argv) {
    veksilencegd();
    for (vekkel& kel : Kel)
        kelclear(&kel);
    if (argc < 2) {
        init();
        Current_file = "STDIN";
        vekgo(stdin);
    } else {
        for (int i = 1; i < argc; i++) {
            FILE* in = fopen(argv[i], "r");
            // Files are opened one at a time, so scripts before the missing one have already run
            // when this stops with status 1.
            if (!in) {
                perror(argv[i]);
                exit(1);
            }
            init();
            Current_file = argv[i];
            vekgo(in);
            fclose(in);
        }
    }
    // exit also flushes the open stdio streams.
    exit(0);
}

// ---------------------------------------------------------------- stock images

static const char* const vekstock0[] = {
    "create %s 350 250",
    "colorallocate %s grey    192 192 192",
    "colorallocate %s white   255 255 255",
    "colorallocate %s black     0   0   0",
    "colortransparent %s grey",
    "interlace %s 1",
    nullptr,
};

// The seven colours from red to violet are added to the three of stock image 0.
static const char* const vekstock1[] = {
    "create %s 350 250",
    "colorallocate %s grey    192 192 192",
    "colorallocate %s white   255 255 255",
    "colorallocate %s black     0   0   0",
    "colorallocate %s red     255   0   0",
    "colorallocate %s orange  255 127   0",
    "colorallocate %s yellow  255 255   0",
    "colorallocate %s green     0 255   0",
    "colorallocate %s blue      0   0 255",
    "colorallocate %s indigo  127   0 255",
    "colorallocate %s violet  255   0 255",
    "colortransparent %s grey",
    "interlace %s 1",
    nullptr,
};

// Same colours as stock image 1, with each side a tenth as long.
static const char* const vekstock2[] = {
    "create %s 35 25",
    "colorallocate %s grey    192 192 192",
    "colorallocate %s white   255 255 255",
    "colorallocate %s black     0   0   0",
    "colorallocate %s red     255   0   0",
    "colorallocate %s orange  255 127   0",
    "colorallocate %s yellow  255 255   0",
    "colorallocate %s green     0 255   0",
    "colorallocate %s blue      0   0 255",
    "colorallocate %s indigo  127   0 255",
    "colorallocate %s violet  255   0 255",
    "colortransparent %s grey",
    "interlace %s 1",
    nullptr,
};

// Builds a stock image by running script lines: each template has one %s, which is replaced by the
// kel name and then goes through the tokenizer and vekcommand like typed input. N_line does not
// move, so an error inside is reported at the calling line.
void vekstockimage(int, char** words) {
    const char* const* script;
    switch (vekint(words[2])) {
    case 0:
        script = vekstock0;
        break;
    case 1:
        script = vekstock1;
        break;
    case 2:
        script = vekstock2;
        break;
    default:
        die("no such stock image id");
    }
    for (; *script; script++) {
        // The kel name is a word of at most one script line.
        int n = snprintf(nullptr, 0, *script, words[1]);
        // The extra byte takes the terminator. The line has to be a writable copy because
        // vektokenize cuts its end in place.
        std::string line(static_cast<size_t>(n) + 1, '\0');
        snprintf(line.data(), line.size(), *script, words[1]);
        int count = vektokenize(line.data(), anotherargv);
        vekcommand(count, anotherargv);
        vekargdestroy(count, anotherargv);
    }
}

// Centres the text on the given point by shifting it half its width and height. With a 6 by 13
// font, "abcd" at 100, 50 starts at 100 - 24 / 2 = 88 and 50 - 13 / 2 = 44.
void vekstringcenter(int, char** words) {
    vekkel* kel = kelbyname(words[1]);
    if (!kel) die(words[1]);
    const vekfont* font = fontbyname(words[2]);
    if (!font) die(words[2]);
    // Held as long long so that the subtraction below cannot overflow near the int limits before
    // the range check.
    long long x = vekint(words[3]);
    long long y = vekint(words[4]);
    const char* text = words[5];
    const vekcolour* colour = colourbyname(kel, words[6]);
    if (!colour) die("Unallocated color for kel.");
    long long n = static_cast<long long>(strlen(text));
    long long x0 = x - (font->font->w * n) / 2;
    long long y0 = y - font->font->h / 2;
    if (x0 < INT_MIN || x0 > INT_MAX || y0 < INT_MIN || y0 > INT_MAX) die("size out of range");
    gdImageString(kel->im, font->font, static_cast<int>(x0), static_cast<int>(y0),
                  reinterpret_cast<unsigned char*>(const_cast<char*>(text)), colour->id);
}

#ifndef VEK_NO_MAIN
// Left out when VEK_NO_MAIN is defined, as is needed when linking with another file that defines
// main.
int main(int argc, char** argv) {
    return vekmain(argc, argv);
}
#endif
