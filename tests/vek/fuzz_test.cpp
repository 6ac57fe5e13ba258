// Random scripts for the vek program: random bytes, random word mixes and
// well-formed commands with random or extreme numbers, plus image files of
// random or damaged bytes. Every run must end with status 0, or with status 1
// and an error line; never on a signal or a sanitizer report.
#include "testsupport.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gd.h>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the vek program as a child process on generated input and judges each run by its exit
// status and stderr text. A seeded generator supplies the script text and the bytes of the image
// files a script may open. The fixture owns a scratch folder: image files go there first, then the
// script is saved as s.vek and the child starts inside that folder. Files stay there between the
// runs of one test, so what one script saves a later one can load.
struct Outcome {
    bool exited = false;
    int status = -1;
    int signal = 0;
    std::string err;
};

constexpr auto spit = &testsupport::put;

// Runs the program on one script inside the scratch folder.
Outcome runvek(const fs::path& dir, const std::string& script) {
    spit(dir / "s.vek", script);
    testsupport::ChildResult c = testsupport::run_in_child([&] {
        // Changing folder first makes the relative paths in a script land in the scratch folder; a
        // relative VEK_PROGRAM would be looked up from there too. The codes 99 and 98 lie outside
        // the 0 or 1 the tests accept, so a failed chdir or execl shows as a test failure.
        if (chdir(dir.c_str()) != 0) _exit(99);
        execl(VEK_PROGRAM, "vek", "s.vek", static_cast<char*>(nullptr));
        _exit(98);
    });
    Outcome o;
    o.exited = c.exited;
    // A child ended by a signal has no exit status; -1 keeps it apart from a real 0 or 1.
    o.status = c.exited ? c.status : -1;
    o.signal = c.signal;
    o.err = c.err;
    return o;
}

// Drawn from by wordmix(), which ignores what arguments a command takes. The polygon commands and
// setstyle have no row in wellformed() because polygonline() and styleline() build them.
const char* const commands[] = {"arc",
                                "blue",
                                "boundssafe",
                                "char",
                                "charup",
                                "colorallocate",
                                "colorclosest",
                                "colordeallocate",
                                "colorexact",
                                "colortransparent",
                                "copy",
                                "copyresized",
                                "create",
                                "createfromgd",
                                "createfromgif",
                                "createfromxbm",
                                "createfrompng",
                                "colorstotal",
                                "dashedline",
                                "destroy",
                                "fill",
                                "filltoborder",
                                "filledrectangle",
                                "gd",
                                "getinterlaced",
                                "getpixel",
                                "gettransparent",
                                "gif",
                                "png",
                                "pngz",
                                "green",
                                "interlace",
                                "line",
                                "filledpolygon",
                                "polygon",
                                "rectangle",
                                "red",
                                "sx",
                                "sy",
                                "setbrush",
                                "setpixel",
                                "setstyle",
                                "settile",
                                "string",
                                "stringup",
                                "debug",
                                "stockimage",
                                "stringcenter",
                                "checksyntax",
                                "#",
                                "nosuch"};

// Words of each argument kind; the specs follow the command table.
const char* const kels[] = {"a", "b", "a", "b", "a", "b", "a", "c", "\"\"", "A"};
const char* const colours[] = {
    "black",     "red",      "black",           "red",     "black",         "white",  "#000000",
    "gdBrushed", "gdStyled", "gdStyledBrushed", "gdTiled", "gdTransparent", "nosuch", "\"\""};
const char* const fonts[] = {"gdfontsmall", "gdfontgiant", "gdfont10x20", "gdfont5x8",
                             "gdfonttiny",  "gdfont12x24", "nofont"};
const char* const files[] = {"f.gif", "f.gd",     "r.gif", "r.gd",       "r.xbm", "m.gif", "x.xbm",
                             "f.png", "none.gif", "sub",   "sub/in.gif", "r.png", "m.png"};
const char* const numbers[] = {
    "0",    "1",     "2",       "3",     "5",          "10",          "17",         "50",
    "100",  "255",   "256",     "300",   "360",        "-1",          "-5",         "-100",
    "-360", "16384", "16385",   "65535", "2147483647", "-2147483648", "2147483648", "-99999999999",
    "+7",   "-",     "1048576", "4000"};

// Words that usually work on the images a script starts with.
const char* const goodkels[] = {"a", "b"};
// Targets for new images, kept apart from a and b so that a create line replaces those two just
// when a wide draw names them.
const char* const newkels[] = {"c", "d", "e", "f", "g"};
const char* const palettecolours[] = {"black", "red"};
const char* const goodcolours[] = {"black",     "red",     "gdTransparent",  "gdStyled",
                                   "gdBrushed", "gdTiled", "gdStyledBrushed"};
const char* const goodfonts[] = {"gdfontsmall", "gdfontgiant", "gdfont10x20", "gdfont5x8",
                                 "gdfonttiny",  "gdfont12x24", "GDFONTLARGE"};

// Every choice comes from the one rng, so a seed fixes the whole run for a given build. Adding,
// dropping or reordering a draw changes what follows it, and a script that failed under some seed
// may not come back after such an edit.
struct Fuzzer {
    std::mt19937 rng;
    size_t noise = 10; // one word in this many is drawn from the wide lists
    explicit Fuzzer(unsigned seed) : rng(seed) {}
    // With noise at 2 this holds for half the words, at 100 for one in a hundred.
    bool wide() { return pick(noise) == 0; }
    // Returns 0 to n - 1. n must be at least 1: for 0 the upper bound wraps to the largest size_t
    // and the result would index past a list.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    template <size_t N> const char* from(const char* const (&list)[N]) { return list[pick(N)]; }
    std::string number() {
        if (pick(3) == 0) return std::to_string(static_cast<int>(pick(120)) - 20);
        return from(numbers);
    }
    std::string word() {
        switch (pick(6)) {
        case 0:
            return from(kels);
        case 1:
            return from(colours);
        case 2:
            return from(fonts);
        case 3:
            return from(files);
        case 4:
            return "\"a b\"";
        default:
            return number();
        }
    }
    // A command line whose words have the right kinds for the command.
    std::string wellformed() {
        // One letter per argument, in line order: copy with kknnnnnn becomes a line such as copy a
        // b 3 -4 10 10 8 8.
        static const struct {
            const char* name;
            // N, like G, D and X, is a path of one format, here PNG.
            const char* spec; // k kel, K new kel, c colour, P palette colour,
                              // f font, p path (G, D, X: of that format), n number,
                              // S stock id, t text
        } forms[] = {
            {"arc", "knnnnnnc"},
            {"blue", "kP"},
            {"boundssafe", "knn"},
            {"char", "kfnntc"},
            {"charup", "kfnntc"},
            {"colorallocate", "kcnnn"},
            {"colorclosest", "knnn"},
            {"colordeallocate", "kP"},
            {"colorexact", "knnn"},
            {"colortransparent", "kc"},
            {"copy", "kknnnnnn"},
            {"copyresized", "kknnnnnnnn"},
            {"create", "Knn"},
            {"createfromgd", "KD"},
            {"createfromgif", "KG"},
            {"createfromxbm", "KX"},
            {"createfrompng", "KN"},
            {"colorstotal", "k"},
            {"dashedline", "knnnnc"},
            {"destroy", "k"},
            {"fill", "knnc"},
            {"filltoborder", "knncc"},
            {"filledrectangle", "knnnnc"},
            {"gd", "kp"},
            {"getinterlaced", "k"},
            {"getpixel", "knn"},
            {"gettransparent", "k"},
            {"gif", "kp"},
            {"png", "kp"},
            {"pngz", "kpn"},
            {"green", "kP"},
            {"interlace", "kn"},
            {"line", "knnnnc"},
            {"rectangle", "knnnnc"},
            {"red", "kP"},
            {"sx", "k"},
            {"sy", "k"},
            {"setbrush", "kk"},
            {"setpixel", "knnc"},
            {"settile", "kk"},
            {"string", "kfnntc"},
            {"stringup", "kfnntc"},
            {"stockimage", "KS"},
            {"stringcenter", "kfnntc"},
        };
        const auto& form = forms[pick(sizeof forms / sizeof forms[0])];
        std::string line = form.name;
        for (const char* s = form.spec; *s; s++) {
            line += ' ';
            switch (*s) {
            case 'k':
                line += wide() ? from(kels) : from(goodkels);
                break;
            case 'c':
                line += wide() ? from(colours) : from(goodcolours);
                break;
            case 'K':
                line += wide() ? from(kels) : from(newkels);
                break;
            case 'P':
                line += wide() ? from(colours) : from(palettecolours);
                break;
            case 'S':
                line += wide() ? number() : std::to_string(pick(3));
                break;
            case 'f':
                line += wide() ? from(fonts) : from(goodfonts);
                break;
            case 'p':
                // This path is drawn from the full list whatever the noise, so a saving command
                // can overwrite an input file or aim at the folder sub.
                line += from(files);
                break;
            case 'G':
                line += wide() ? from(files) : pick(2) ? "sub/in.gif" : "m.gif";
                break;
            case 'D':
                line += wide() ? from(files) : "f.gd";
                break;
            case 'X':
                line += wide() ? from(files) : "x.xbm";
                break;
            case 'N':
                line += wide() ? from(files) : pick(2) ? "m.png" : "f.png";
                break;
            case 'n':
                line += wide() ? number() : std::to_string(static_cast<int>(pick(90)) - 15);
                break;
            // Of the letters in the table, t alone gets here; a new letter without its own case
            // would turn into text unnoticed.
            default:
                line += pick(4) == 0 ? "\"\"" : "Hi\xe9";
                break;
            }
        }
        return line;
    }
    std::string polygonline() {
        bool filled = pick(2);
        int n = 3 + static_cast<int>(pick(46));
        std::string line = filled ? "filledpolygon a" : "polygon a";
        for (int i = 0; i < 2 * n; i++)
            line += " " + (wide() ? number() : std::to_string(static_cast<int>(pick(90)) - 15));
        // The count follows the coordinates, and a wide draw can make it disagree with them: ten
        // points may be announced as 16385 or -1.
        line += " " + (wide() ? number() : std::to_string(n));
        return line + " " + (wide() ? from(colours) : from(goodcolours));
    }
    std::string styleline() {
        int n = 1 + static_cast<int>(pick(20));
        std::string line = "setstyle a";
        bool flags = pick(2);
        for (int i = 0; i < n; i++)
            line += flags ? (pick(2) ? " 1" : " 0")
                          : " " + std::string(wide() ? from(colours) : from(goodcolours));
        return line + " " + (wide() ? number() : std::to_string(n));
    }
    std::string randombytes() {
        std::string line;
        size_t n = pick(60);
        for (size_t i = 0; i < n; i++) {
            char c = static_cast<char>(pick(256));
            if (c == '/') c = '_'; // keep every path inside the scratch folder
            if (c == '\n') c = ' ';
            line += c;
        }
        return line;
    }
    std::string wordmix() {
        std::string line = from(commands);
        if (pick(3) == 0) line[0] = static_cast<char>(toupper(line[0]));
        size_t n = pick(14);
        for (size_t i = 0; i < n; i++)
            line += " " + word();
        return line;
    }
    std::string script() {
        std::string s;
        const size_t noises[] = {2, 8, 30, 100};
        // Chosen once per script and before the setup lines, because the wide draws there and the
        // mix of line kinds below both depend on it.
        noise = noises[pick(4)];
        // Usually start from images the random lines can work on.
        if (pick(8) != 0) {
            s += pick(2) ? "stockimage a 1\n"
                         : "create a " + (wide() ? number() : "64") + " " +
                               (wide() ? number() : "48") + "\n";
            s += "colorallocate a black 0 0 0\ncolorallocate a red 255 0 0\n";
            s += "create b 20 20\ncolorallocate b black 0 0 0\ncolorallocate b red 255 0 0\n";
            if (pick(2)) s += "debug -1\n";
        }
        size_t lines = 5 + pick(60);
        for (size_t i = 0; i < lines; i++) {
            // Cases 0 to 3 are the special lines. With noise at 2 or 8 they take 4 of 16 draws,
            // with 30 or 100 just 4 of 60, and wellformed() gets the rest.
            switch (pick(noise < 20 ? 16 : 60)) {
            case 0:
                s += randombytes();
                break;
            case 1:
                s += wordmix();
                break;
            case 2:
                s += polygonline();
                break;
            case 3:
                s += styleline();
                break;
            default:
                s += wellformed();
                break;
            }
            s += '\n';
        }
        return s;
    }
    std::string bytes(size_t n) {
        std::string b;
        for (size_t i = 0; i < n; i++)
            b += static_cast<char>(pick(256));
        return b;
    }
    // A valid GIF with some bytes changed, or cut short.
    std::string damaged(const std::string& good) {
        std::string g = good;
        // A third of the results take this path. The length runs from 0 to the full size, so an
        // empty file and an uncut one can both come out.
        if (pick(3) == 0) return g.substr(0, pick(g.size() + 1));
        // One to six bytes are overwritten. Places may repeat and a new value may equal the old
        // one, so the result can still be intact. good must not be empty, since pick() needs a
        // range of at least 1.
        size_t flips = 1 + pick(6);
        for (size_t i = 0; i < flips; i++)
            g[pick(g.size())] = static_cast<char>(pick(256));
        return g;
    }
    // The bitmap holds three bytes whatever size the header states. A 24 by 1 picture fits
    // exactly, while 17 by 5 needs three bytes per row, 15 in all, and runs out of data.
    std::string xbm() {
        return "#define t_width " + number() + "\n#define t_height " + number() +
               "\nstatic unsigned char t_bits[] = {\n0x01, 0x80, 0xff };\n";
    }
};

// A small image with a transparent colour, as GIF or as PNG.
std::string sampleimage(bool png) {
    gdImagePtr im = gdImageCreate(23, 17);
    for (int i = 0; i < 5; i++)
        gdImageColorAllocate(im, 50 * i, 255 - 40 * i, 7 * i);
    gdImageLine(im, 0, 0, 22, 16, 3);
    gdImageFilledRectangle(im, 3, 3, 9, 12, 4);
    gdImageColorTransparent(im, 1);
    int size = 0;
    void* data = png ? gdImagePngPtr(im, &size) : gdImageGifPtr(im, &size);
    // The size is passed along because image data can contain zero bytes, and the copy has to be
    // made before gdFree releases the buffer.
    std::string gif(static_cast<const char*>(data), static_cast<size_t>(size));
    gdFree(data);
    gdImageDestroy(im);
    return gif;
}

class RandomScripts : public testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array,
        // not a pointer to a literal.
        char tmpl[] = "/tmp/vekfuzzXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "sub");
    }
    void TearDown() override { fs::remove_all(dir); }

    // In each round the files are drawn before the script, and this order is part of what the seed
    // reproduces. The ASSERT checks leave this function at the first bad ending, while the EXPECT
    // checks let the later runs go on.
    void runmany(unsigned seed, int runs) {
        Fuzzer f(seed);
        std::string good = sampleimage(false), goodpng = sampleimage(true);
        spit(dir / "sub" / "in.gif", good);
        int errors = 0;
        for (int run = 0; run < runs; run++) {
            spit(dir / "r.gif", "GIF89a" + f.bytes(f.pick(80)));
            spit(dir / "r.gd", f.bytes(f.pick(80)));
            spit(dir / "r.xbm", f.bytes(f.pick(80)));
            spit(dir / "m.gif", f.damaged(good));
            spit(dir / "x.xbm", f.xbm());
            spit(dir / "m.png", f.damaged(goodpng));
            spit(dir / "f.png", goodpng);
            spit(dir / "r.png", f.bytes(f.pick(80)));
            std::string script = f.script();
            Outcome o = runvek(dir, script);
            ASSERT_TRUE(o.exited) << "signal " << o.signal << " on script:\n" << script;
            ASSERT_TRUE(o.status == 0 || o.status == 1) << "status " << o.status << ":\n" << script;
            // The status alone is not enough: AddressSanitizer by default exits with 1, the same
            // as an ordinary script error, and UndefinedBehaviorSanitizer by default prints its
            // report and lets the program go on.
            EXPECT_EQ(o.err.find("ERROR: AddressSanitizer"), std::string::npos) << script;
            EXPECT_EQ(o.err.find("runtime error:"), std::string::npos) << script;
            EXPECT_EQ(o.err.find("GD Warning"), std::string::npos) << script;
            if (o.status == 1) {
                errors++;
                EXPECT_NE(o.err.find("vek error is ["), std::string::npos) << o.err << script;
                // Guards the subtraction below: with fewer than two characters size() - 2 would
                // wrap and substr would throw.
                ASSERT_GE(o.err.size(), 2u);
                EXPECT_EQ(o.err.substr(o.err.size() - 2), "\n\n") << script;
            }
        }
        // The mix must reach both endings, or it tests nothing.
        EXPECT_GT(errors, 0);
        // Holds when at least one script ended with status 0.
        EXPECT_LT(errors, runs);
    }
};

TEST_F(RandomScripts, EndWithStatusOrErrorLine) {
    runmany(20261218u, 250);
}

TEST_F(RandomScripts, ReadRandomAndDamagedImageFiles) {
    Fuzzer f(7u);
    std::string good = sampleimage(false), goodpng = sampleimage(true);
    for (int run = 0; run < 60; run++) {
        spit(dir / "m.gif", f.damaged(good));
        // Half of the files open with ff ff, the signature of the current gd layout. Up to 1099
        // random bytes follow, which can reach past the 1037 bytes of header and palette into the
        // pixels.
        spit(dir / "r.gd",
             (f.pick(2) ? std::string("\xff\xff", 2) : std::string()) + f.bytes(f.pick(1100)));
        spit(dir / "r.xbm", f.xbm());
        // The lines after the three loads read, fill and save image a, so data decoded from a
        // damaged file is also used, not just loaded.
        Outcome o =
            runvek(dir, "createfromgif a m.gif\ncreatefromgd b r.gd\ncreatefromxbm c r.xbm\n"
                        "getpixel a 1 1\ncolorstotal a\nfill a 2 2 #000000\ngif a o.gif\n");
        ASSERT_TRUE(o.exited) << "signal " << o.signal << " at run " << run;
        ASSERT_TRUE(o.status == 0 || o.status == 1);
        if (o.status == 1) {
            EXPECT_NE(o.err.find("vek error is ["), std::string::npos) << o.err;
        }
        spit(dir / "m.png", f.damaged(goodpng));
        o = runvek(dir, "createfrompng a m.png\ngetpixel a 1 1\nfill a 2 2 #000000\npng a o.png\n");
        ASSERT_TRUE(o.exited) << "signal " << o.signal << " at png run " << run;
        ASSERT_TRUE(o.status == 0 || o.status == 1);
        // The default handlers of libpng print to stderr under this name, so such text would mean
        // a message bypassed the program's own error line.
        EXPECT_EQ(o.err.find("libpng"), std::string::npos) << o.err;
        if (o.status == 1) {
            EXPECT_NE(o.err.find("vek error is ["), std::string::npos) << o.err;
        }
    }
}

} // namespace
