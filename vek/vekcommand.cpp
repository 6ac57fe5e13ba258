// vek's command table, argument check and dispatch, and the stock images.
#include "vekcommand.h"
#include "vekerror.h"
#include "vektoken.h"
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

// The rows by name length, in table order.
struct vekcmdindex {
    const vekcmd* bylength[CMD_MAXLEN + 1][sizeof Command / sizeof Command[0]];
    int nbylength[CMD_MAXLEN + 1];
};

const vekcmdindex Index = [] {
    vekcmdindex x{};
    for (const vekcmd* c = Command; !c->name.empty(); c++) {
        size_t len = c->name.size();
        x.bylength[len][x.nbylength[len]++] = c;
    }
    return x;
}();

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

const vekcmd* which_command(int count, char** words) {
    if (count < 1) return nullptr;
    const char* word = words[0];
    size_t len = strlen(word);
    if (len > 8191) die("command name too long");
    if (len == 0 || word[0] == '#') return nullptr;
    if (len <= CMD_MAXLEN) {
        // Whole-name match, lower-cased, among the commands of this length.
        const char first = lower(word[0]);
        for (int i = 0; i < Index.nbylength[len]; i++) {
            const vekcmd* c = Index.bylength[len][i];
            if (c->name[0] != first) continue;
            size_t k = 1;
            while (k < len && c->name[k] == lower(word[k]))
                k++;
            if (k == len) return c;
        }
    }
    std::string message;
    for (size_t i = 0; i < len; i++)
        message += lower(word[i]);
    message += " is not a known command";
    die(message.c_str());
}

int vekargcheck(const vekcmd* command, int count, char** words) {
    const char* spec = command->spec;
    int i = 0;
    for (; spec[i]; i++) {
        if (i >= count) {
            vekputerr("not enough parameters");
            return -1;
        }
        if (spec[i] == '*') return 0;
        if (spec[i] == 'd') {
            const char* p = words[i];
            if (*p == '-' || *p == '+') p++;
            for (; *p; p++) {
                if (static_cast<unsigned char>(*p - '0') > 9) {
                    std::string message = words[i];
                    message += " is not an integer";
                    vekputerr(message.c_str());
                    return -1;
                }
            }
        }
    }
    if (count > i) {
        vekputerr("too many parameters");
        return -1;
    }
    return 0;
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
    int id = vekint(words[2]);
    if (id < 0 || id > 2) die("no such stock image id");
    stockline("create", words[1], Stock[id].size);
    for (int i = 0; i < Stock[id].colours; i++)
        stockline("colorallocate", words[1], Allcolours[i]);
    stockline("colortransparent", words[1], "grey");
    stockline("interlace", words[1], "1");
}
