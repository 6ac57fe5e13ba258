// vek's command table, argument check and dispatch, and the stock images.
#include "vekcommand.h"
#include "vekerror.h"
#include "vektoken.h"
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void checksyntax(int, char**) {}

const vekcmd Command[] = {
    {"arc", "ssdddddds", imagearc},
    {"blue", "sss", imageblue},
    {"boundssafe", "ssdd", imageboundssafe},
    {"char", "sssddss", imagechar},
    {"charup", "sssddss", imagecharup},
    {"colorallocate", "sssddd", imagecolorallocate},
    {"colorclosest", "ssddd", imagecolorclosest},
    {"colordeallocate", "sss", imagecolordeallocate},
    {"colorexact", "ssddd", imagecolorexact},
    {"colortransparent", "sss", imagecolortransparent},
    {"copy", "sssdddddd", imagecopy},
    {"copyresized", "sssdddddddd", imagecopyresized},
    {"create", "ssdd", imagecreate},
    {"createfromgd", "sss", imagecreatefromgd},
    {"createfromgif", "sss", imagecreatefromgif},
    {"createfromxbm", "sss", imagecreatefromxbm},
    {"createfrompng", "sss", imagecreatefrompng},
    {"colorstotal", "ss", imagecolorstotal},
    {"dashedline", "ssdddds", imagedashedline},
    {"destroy", "ss", imagedestroy},
    {"fill", "ssdds", imagefill},
    {"filltoborder", "ssddss", imagefilltoborder},
    {"filledrectangle", "ssdddds", imagefilledrectangle},
    {"gd", "sss", imagegd},
    {"getinterlaced", "ss", imagegetinterlaced},
    {"getpixel", "ssdd", imagegetpixel},
    {"gettransparent", "ss", imagegettransparent},
    {"gif", "sss", imagegif},
    {"png", "sss", imagepng},
    {"pngz", "sssd", imagepngz},
    {"green", "sss", imagegreen},
    {"interlace", "ssd", imageinterlace},
    {"line", "ssdddds", imageline},
    {"filledpolygon", "ssddddddd*", imagefilledpolygon},
    {"polygon", "ssddddddd*", imagepolygon},
    {"rectangle", "ssdddds", imagerectangle},
    {"red", "sss", imagered},
    {"sx", "ss", imagesx},
    {"sy", "ss", imagesy},
    {"setbrush", "sss", imagesetbrush},
    {"setpixel", "ssdds", imagesetpixel},
    {"setstyle", "ss*", imagesetstyle},
    {"settile", "sss", imagesettile},
    {"string", "sssddss", imagestring},
    {"stringup", "sssddss", imagestringup},
    {"debug", "sd", vekdebug},
    {"stockimage", "ssd", vekstockimage},
    {"stringcenter", "sssddss", vekstringcenter},
    // From this line on lines are only checked: the handler never runs.
    {"checksyntax", "s*", checksyntax},
    {{}, nullptr, nullptr},
};

bool check_syntax_only = false;

constexpr size_t CMD_MAXLEN = 16; // longest command name
constexpr size_t NROWS = sizeof Command / sizeof Command[0] - 1;

// What lookup and argument check need of a row, worked out from it once.
struct rowfacts {
    uint64_t head, tail; // first and last eight bytes of a name of eight or more
    int words;           // words before a '*' or the end of the argument list
    bool rest;           // a '*' follows them
    uint32_t integers;   // bit i: word i is an integer ('d')
};

// The rows by name length and first letter, in table order.
struct vekcmdindex {
    rowfacts facts[NROWS];
    const vekcmd* rows[NROWS];
    uint8_t start[CMD_MAXLEN + 1][27], count[CMD_MAXLEN + 1][27];
};

uint64_t eightbytes(const char* p) {
    uint64_t x;
    memcpy(&x, p, 8);
    return x;
}

const vekcmdindex Index = [] {
    vekcmdindex x{};
    size_t n = 0;
    for (size_t len = 1; len <= CMD_MAXLEN; len++)
        for (int letter = 0; letter < 26; letter++) {
            x.start[len][letter] = static_cast<uint8_t>(n);
            for (const vekcmd* c = Command; !c->name.empty(); c++)
                if (c->name.size() == len && c->name[0] == 'a' + letter) x.rows[n++] = c;
            x.count[len][letter] = static_cast<uint8_t>(n - x.start[len][letter]);
        }
    for (size_t i = 0; i < NROWS; i++) {
        const vekcmd& c = Command[i];
        rowfacts& f = x.facts[i];
        if (c.name.size() >= 8) {
            f.head = eightbytes(c.name.data());
            f.tail = eightbytes(c.name.data() + c.name.size() - 8);
        }
        for (; c.spec[f.words] && c.spec[f.words] != '*'; f.words++)
            if (c.spec[f.words] == 'd') f.integers |= 1u << f.words;
        f.rest = c.spec[f.words] == '*';
    }
    return x;
}();

// Bit 0x20 set in every byte: the command names are lower-case letters only,
// so a word matches a name with it set exactly when it is the name in any case.
constexpr uint64_t CASEBITS = 0x2020202020202020u;

bool isname(const vekcmd* c, const char* word, size_t len) {
    const char* name = c->name.data();
    if (len >= 8) {
        const rowfacts& f = Index.facts[c - Command];
        return (eightbytes(word) | CASEBITS) == f.head &&
               (eightbytes(word + len - 8) | CASEBITS) == f.tail;
    }
    for (size_t k = 0; k < len; k++)
        if ((word[k] | 0x20) != name[k]) return false;
    return true;
}

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool integerword(const char* p) {
    if (*p == '-' || *p == '+') p++;
    for (; *p; p++)
        if (static_cast<unsigned char>(*p - '0') > 9) return false;
    return true;
}

} // namespace

namespace {

// The row named by the LEN bytes at WORD in any case, or null.
const vekcmd* findcommand(const char* word, size_t len) {
    unsigned letter = static_cast<unsigned>((word[0] | 0x20) - 'a');
    if (len > CMD_MAXLEN || letter >= 26) return nullptr;
    const vekcmd* const* rows = Index.rows + Index.start[len][letter];
    for (int i = 0; i < Index.count[len][letter]; i++)
        if (isname(rows[i], word, len)) return rows[i];
    return nullptr;
}

} // namespace

const vekcmd* which_command(int count, char** words) {
    if (count < 1) return nullptr;
    const char* word = words[0];
    size_t len = strlen(word);
    if (len > 8191) die("command name too long");
    if (len == 0 || word[0] == '#') return nullptr;
    if (const vekcmd* c = findcommand(word, len)) return c;
    std::string message;
    for (size_t i = 0; i < len; i++)
        message += lower(word[i]);
    message += " is not a known command";
    die(message.c_str());
}

int vekargcheck(const vekcmd* command, int count, char** words) {
    // The first mistake in word order: a word that is no integer, a missing
    // word, then a word too many.
    const rowfacts& f = Index.facts[command - Command];
    const int given = count < f.words ? count : f.words;
    for (uint32_t bits = f.integers; bits; bits &= bits - 1) {
        int i = std::countr_zero(bits);
        if (i >= given) break;
        if (!integerword(words[i])) {
            std::string message = words[i];
            message += " is not an integer";
            vekputerr(message.c_str());
            return -1;
        }
    }
    if (count < f.words + (f.rest ? 1 : 0)) {
        vekputerr("not enough parameters");
        return -1;
    }
    if (count > f.words && !f.rest) {
        vekputerr("too many parameters");
        return -1;
    }
    return 0;
}

namespace {

// Fast path, for the lines that make most of a drawing script: words of bytes
// above the blanks split by single spaces, as many as the command takes, no
// quote, integers of at most nine digits with an optional minus. Any other
// line, and every line in syntax-only or echo mode, goes the general way
// (tokenize, look up, check, run) with its messages; a line the fast path
// takes gives the general way's words, command and integers.

// Bytes of a word in a plain line: all above the blanks.
constexpr auto Plain = [] {
    std::array<bool, 256> table{};
    for (int c = 0x21; c < 256; c++)
        table[static_cast<size_t>(c)] = true;
    return table;
}();

bool quickline(char* line) {
    if (check_syntax_only || Ldebug > 90) return false;
    char* p = line;
    while (Plain[static_cast<unsigned char>(*p)])
        p++;
    if (p == line || line[0] == '#' || line[0] == '"') return false;
    const vekcmd* command = findcommand(line, static_cast<size_t>(p - line));
    if (!command) return false;
    const rowfacts& f = Index.facts[command - Command];
    if (f.rest) return false;
    vekwords words;
    words[0] = line;
    veklineints& ints = Vekints;
    ints.valid = 0;
    int ended = 1; // words ended in place so far
    auto giveup = [&] {
        // Back to the line as read, for the general way.
        for (int i = 1; i < ended; i++)
            words[i][-1] = ' ';
        ints.valid = 0;
        return false;
    };
    for (int i = 1; i < f.words; i++) {
        if (*p != ' ') return giveup();
        *p = '\0';
        ended = i + 1;
        char* word = ++p;
        words[i] = word;
        if (f.integers >> i & 1) {
            // At most nine digits: no int overflows.
            bool negative = *p == '-';
            if (negative) p++;
            const char* digits = p;
            unsigned value = 0;
            for (unsigned d; (d = static_cast<unsigned char>(*p) - '0') <= 9; p++)
                value = value * 10 + d;
            if (p == digits || p - digits > 9) return giveup();
            ints.value[i] = negative ? -static_cast<int>(value) : static_cast<int>(value);
        } else {
            if (*p == '"') return giveup();
            while (Plain[static_cast<unsigned char>(*p)])
                p++;
            if (p == word) return giveup();
        }
    }
    if (*p != '\0') return giveup();
    // The words are those the general way would split the line into.
    ints.words = words;
    ints.valid = f.integers;
    command->handler(f.words, words);
    ints.words = nullptr;
    ints.valid = 0;
    return true;
}

} // namespace

void vekrunline(char* line) {
    if (quickline(line)) return;
    vekwords words;
    int count = vektokenize(line, words);
    if (Ldebug > 90) vekshowvector(count, words);
    vekcommand(count, words);
}

void vekcommand(int count, char** words) {
    const vekcmd* command = which_command(count, words);
    if (!command) return;
    if (command->handler == checksyntax) check_syntax_only = true;
    if (check_syntax_only) {
        vekargcheck(command, count, words);
        return;
    }
    if (vekargcheck(command, count, words) != 0) die("parameter syntax mistake");
    command->handler(count, words);
}

// ---------------------------------------------------------------- stock images

namespace {

// Each stock image: its size, then its colours allocated in order; the first
// (grey) is made transparent and the image interlaced.
const char* const Allcolours[] = {
    "grey    192 192 192", "white   255 255 255", "black     0   0   0", "red     255   0   0",
    "orange  255 127   0", "yellow  255 255   0", "green     0 255   0", "blue      0   0 255",
    "indigo  127   0 255", "violet  255   0 255",
};

const struct {
    const char* size;
    int colours; // the first this many of Allcolours
} Stock[] = {{"350 250", 3}, {"350 250", 10}, {"35 25", 10}};

} // namespace

namespace {

// Runs one line of a stock image's script for kel NAME.
void stockline(const char* command, const char* name, const char* rest) {
    std::string line = std::string(command) + ' ' + name + ' ' + rest;
    vekwords words = {};
    int count = vektokenize(line.data(), words);
    vekcommand(count, words);
    vekargdestroy(count, words);
}

} // namespace

void vekstockimage(int, char** words) {
    int id = vekintword(words, 2);
    if (id < 0 || id > 2) die("no such stock image id");
    stockline("create", words[1], Stock[id].size);
    for (int i = 0; i < Stock[id].colours; i++)
        stockline("colorallocate", words[1], Allcolours[i]);
    stockline("colortransparent", words[1], "grey");
    stockline("interlace", words[1], "1");
}
