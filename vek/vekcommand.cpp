// vek command table, argument check and dispatch, with the syntax-only mode.
#include "vek.h"
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct vekcmd {
    std::string_view name; // empty in the end row
    int id;
    const char* spec; // one letter per word: s any, d integer, * rest unchecked
};

constexpr int ID_COMMENT = 51;
constexpr int ID_EMPTY = 53;
constexpr int ID_CHECKSYNTAX = 55;

const vekcmd Command[] = {
    {"arc", 5, "ssdddddds"},
    {"blue", 6, "sss"},
    {"boundssafe", 7, "ssdd"},
    {"char", 8, "sssddss"},
    {"charup", 9, "sssddss"},
    {"colorallocate", 10, "sssddd"},
    {"colorclosest", 11, "ssddd"},
    {"colordeallocate", 12, "sss"},
    {"colorexact", 13, "ssddd"},
    {"colortransparent", 14, "sss"},
    {"copy", 15, "sssdddddd"},
    {"copyresized", 16, "sssdddddddd"},
    {"create", 17, "ssdd"},
    {"createfromgd", 18, "sss"},
    {"createfromgif", 19, "sss"},
    {"createfromxbm", 20, "sss"},
    {"colorstotal", 58, "ss"},
    {"dashedline", 21, "ssdddds"},
    {"destroy", 22, "ss"},
    {"fill", 23, "ssdds"},
    {"filltoborder", 24, "ssddss"},
    {"filledrectangle", 25, "ssdddds"},
    {"gd", 26, "sss"},
    {"getinterlaced", 27, "ss"},
    {"getpixel", 28, "ssdd"},
    {"gettransparent", 29, "ss"},
    {"gif", 30, "sss"},
    {"green", 31, "sss"},
    {"interlace", 32, "ssd"},
    {"line", 33, "ssdddds"},
    {"filledpolygon", 34, "ssddddddd*"},
    {"polygon", 35, "ssddddddd*"},
    {"rectangle", 37, "ssdddds"},
    {"red", 38, "sss"},
    {"sx", 56, "ss"},
    {"sy", 57, "ss"},
    {"setbrush", 39, "sss"},
    {"setpixel", 40, "ssdds"},
    {"setstyle", 41, "ss*"},
    {"settile", 42, "sss"},
    {"string", 43, "sssddss"},
    {"stringup", 44, "sssddss"},
    {"debug", 52, "sd"},
    {"stockimage", 54, "ssd"},
    {"stringcenter", 59, "sssddss"},
    {"checksyntax", ID_CHECKSYNTAX, "s*"},
    {{}, -1, nullptr},
};

bool check_syntax_only = false;

constexpr size_t CMD_MAXLEN = 16; // longest command name
constexpr int CMD_MAXID = 64;     // ids lie below this

// The table indexed two ways: by name length (rows in table order) and by id.
struct vekcmdindex {
    const vekcmd* bylength[CMD_MAXLEN + 1][sizeof Command / sizeof Command[0]];
    int nbylength[CMD_MAXLEN + 1];
    const vekcmd* byid[CMD_MAXID];
};

const vekcmdindex& cmdindex() {
    static const vekcmdindex index = [] {
        vekcmdindex x{};
        for (const vekcmd* c = Command; !c->name.empty(); c++) {
            size_t len = c->name.size();
            if (len > CMD_MAXLEN || c->id < 0 || c->id >= CMD_MAXID) die("illegal command table");
            x.bylength[len][x.nbylength[len]++] = c;
            if (!x.byid[c->id]) x.byid[c->id] = c;
        }
        return x;
    }();
    return index;
}

const vekcmd* cmdbyid(int id) {
    if (id >= 0 && id < CMD_MAXID) {
        const vekcmd* c = cmdindex().byid[id];
        if (c) return c;
    }
    die("command not found");
}

} // namespace

bool veksyntaxonly() {
    return check_syntax_only;
}

int which_command(int count, char** words) {
    if (count < 1) return ID_EMPTY;
    const char* word = words[0];
    size_t len = strlen(word);
    if (len > 8191) die("command name too long");
    if (len == 0) return ID_EMPTY;
    if (word[0] == '#') return ID_COMMENT;
    if (len <= CMD_MAXLEN) {
        // Whole-name match, lower-cased, among the commands of this length.
        char lower[CMD_MAXLEN + 1];
        for (size_t i = 0; i < len; i++)
            lower[i] =
                word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
        const vekcmdindex& index = cmdindex();
        for (int i = 0; i < index.nbylength[len]; i++) {
            const vekcmd* c = index.bylength[len][i];
            if (c->name[0] == lower[0] && memcmp(c->name.data(), lower, len) == 0) return c->id;
        }
    }
    char lower[8192];
    for (size_t i = 0; i <= len; i++)
        lower[i] =
            word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    std::string message = lower;
    message += " is not a known command";
    die(message.c_str());
}

int vekargcheck(int id, int count, char** words) {
    const char* spec = cmdbyid(id)->spec;
    int i = 0;
    for (; spec[i]; i++) {
        if (i >= count) {
            vekputerr("not enough parameters");
            return -1;
        }
        switch (spec[i]) {
        case 'd': {
            const char* p = words[i];
            if (*p == '-' || *p == '+') p++;
            for (; *p; p++) {
                if (*p < '0' || *p > '9') {
                    std::string message = words[i];
                    message += " is not an integer";
                    vekputerr(message.c_str());
                    return -1;
                }
            }
            break;
        }
        case 's':
            break;
        case '*':
            return 0;
        default:
            die("illegal argcheck");
        }
    }
    if (count > i) {
        vekputerr("too many parameters");
        return -1;
    }
    return 0;
}

void vekcommand(int count, char** words) {
    int id = which_command(count, words);
    if (id == ID_EMPTY || id == ID_COMMENT) return;
    if (id == ID_CHECKSYNTAX) check_syntax_only = true;
    if (check_syntax_only) {
        vekargcheck(id, count, words);
        return;
    }
    if (vekargcheck(id, count, words) != 0) die("parameter syntax mistake");
    vekhandler handler = nullptr;
    switch (id) {
    case 5:
        handler = imagearc;
        break;
    case 6:
        handler = imageblue;
        break;
    case 7:
        handler = imageboundssafe;
        break;
    case 8:
        handler = imagechar;
        break;
    case 9:
        handler = imagecharup;
        break;
    case 10:
        handler = imagecolorallocate;
        break;
    case 11:
        handler = imagecolorclosest;
        break;
    case 12:
        handler = imagecolordeallocate;
        break;
    case 13:
        handler = imagecolorexact;
        break;
    case 14:
        handler = imagecolortransparent;
        break;
    case 15:
        handler = imagecopy;
        break;
    case 16:
        handler = imagecopyresized;
        break;
    case 17:
        handler = imagecreate;
        break;
    case 18:
        handler = imagecreatefromgd;
        break;
    case 19:
        handler = imagecreatefromgif;
        break;
    case 20:
        handler = imagecreatefromxbm;
        break;
    case 58:
        handler = imagecolorstotal;
        break;
    case 21:
        handler = imagedashedline;
        break;
    case 22:
        handler = imagedestroy;
        break;
    case 23:
        handler = imagefill;
        break;
    case 24:
        handler = imagefilltoborder;
        break;
    case 25:
        handler = imagefilledrectangle;
        break;
    case 26:
        handler = imagegd;
        break;
    case 27:
        handler = imagegetinterlaced;
        break;
    case 28:
        handler = imagegetpixel;
        break;
    case 29:
        handler = imagegettransparent;
        break;
    case 30:
        handler = imagegif;
        break;
    case 31:
        handler = imagegreen;
        break;
    case 32:
        handler = imageinterlace;
        break;
    case 33:
        handler = imageline;
        break;
    case 34:
        handler = imagefilledpolygon;
        break;
    case 35:
        handler = imagepolygon;
        break;
    case 37:
        handler = imagerectangle;
        break;
    case 38:
        handler = imagered;
        break;
    case 56:
        handler = imagesx;
        break;
    case 57:
        handler = imagesy;
        break;
    case 39:
        handler = imagesetbrush;
        break;
    case 40:
        handler = imagesetpixel;
        break;
    case 41:
        handler = imagesetstyle;
        break;
    case 42:
        handler = imagesettile;
        break;
    case 43:
        handler = imagestring;
        break;
    case 44:
        handler = imagestringup;
        break;
    case 52:
        handler = vekdebug;
        break;
    case 54:
        handler = vekstockimage;
        break;
    case 59:
        handler = vekstringcenter;
        break;
    default:
        break;
    }
    if (!handler) {
        std::string message = "Command ";
        message += words[0];
        message += " unrecognized, id = " + std::to_string(id) + ".";
        die(message.c_str());
    }
    handler(count, words);
}
