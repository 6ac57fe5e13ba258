// The dispatcher's fast path against the general way: every line gives the
// same results, image and messages whichever way it runs.
#include "vekcommand.h"
#include "vekerror.h"
#include "vekregistry.h"
#include "vekrun.h"
#include "vektoken.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The two ways to run a line: vekrunline chooses for itself, while the other branch tokenizes and
// dispatches by hand and so cannot take the fast path. Each call gets its own writable copy of the
// text.
void runline(const std::string& text, bool fast) {
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    if (fast) {
        vekrunline(line.data());
    } else {
        vekwords words = {};
        int count = vektokenize(line.data(), words);
        vekcommand(count, words);
    }
}

// The result lines, then the GIF bytes of every image named.
std::string run(const std::vector<std::string>& lines, bool fast) {
    init();
    FILE* out = tmpfile();
    Fp_out = out;
    for (const std::string& line : lines)
        runline(line, fast);
    std::string text;
    // rewind also flushes what was written and lets the stream change from writing to reading.
    rewind(out);
    for (int c; (c = fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    fclose(out);
    // Reset at once, so that later output does not go to the closed file.
    Fp_out = stdout;
    for (const char* name : {"img", "s"}) {
        const vekkel* kel = kelbyname(name);
        // The images are read before the last init(), which starts them afresh. A missing one adds
        // nothing, so the text differs if only one way made it.
        if (!kel) continue;
        int size = 0;
        void* gif = gdImageGifPtr(kel->im, &size);
        text += std::string(static_cast<const char*>(gif), static_cast<size_t>(size));
        gdFree(gif);
    }
    init();
    return text;
}

TEST(FastPath, SameResultsAsTheGeneralWay) {
    const std::vector<std::string> lines = {
        "create img 40 30",
        "colorallocate img white 255 255 255",
        "colorallocate img black 0 0 0",
        "colorallocate img c 1 2 3",
        "setpixel img 5 7 black",
        "SETPIXEL img 6 7 black",
        "setpixel img -1 -0 black",
        "setpixel img 007 0008 black",
        "setpixel img +3 4 black",
        "setpixel img 3\t4 black",
        "setpixel  img 8 4 black",
        "setpixel img 9 4 black ",
        "setpixel img 10 4 black\r",
        "line img 0 0 39 29 black",
        "line img 123456789 -123456789 0 0 black",
        "line img 1234567890 0 -0000000001 0 black",
        "filledrectangle img 2 2 6 6 c",
        "rectangle img 1 1 38 28 \"black\"",
        "getpixel img 5 7",
        "getpixel img 3 4",
        "getpixel img 0 0",
        "colorexact img 1 2 3",
        "sx img",
        "string img gdfontsmall 3 3 Hi black",
        "string img gdfontsmall 3 12 \"a b\" black",
        "string img gdfontsmall 3 20 a\"b black",
        "char img gdfonttiny 20 20 x# black",
        "interlace img 1",
        "getinterlaced img",
        "# comment img",
        "#",
        "",
        "   ",
        "debug 0",
        "boundssafe img 39 29",
        "boundssafe img 40 29",
        "red img c",
        "stockimage s 2",
        "sx s",
        "colorstotal s",
    };
    std::string fast = run(lines, true);
    EXPECT_EQ(fast, run(lines, false));
    // Two runs that broke off at the same place would compare equal. Stock image 2 is 35 wide and
    // has 10 colours, the results of the last two queries.
    EXPECT_NE(fast.find("35\n10\n"), std::string::npos); // the run got to its last lines
}

// Status, results and messages of a line run after a small set-up, in a child.
std::string failure(const char* line, bool fast) {
    // A line in error ends the process, hence the child. The returned text is the exit status, a
    // blank and the output; a child ended by a signal gives -1.
    int pipefd[2];
    if (pipe(pipefd) != 0) return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        init();
        // The set-up takes the general way in both cases, so only the line under test differs.
        runline("create img 4 4", false);
        runline("colorallocate img black 0 0 0", false);
        // Results and messages share one stream, which keeps their order comparable.
        Fp_err = Fp_out = fdopen(pipefd[1], "w");
        runline(line, fast);
        // exit flushes that stream, which _exit would not do.
        exit(0);
    }
    // While the parent holds the writing end open, read never reports the end.
    close(pipefd[1]);
    std::string text;
    char buf[256];
    // Read to the end before waiting, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " " + text;
}

TEST(FastPath, SameMessagesAsTheGeneralWay) {
    // 2147483648 is one more than a 32-bit int holds, and img already exists from the set-up when
    // create asks for it.
    const char* const lines[] = {
        "setpixel img 1 2 black extra",    "setpixel img 1 black",      "setpixel img 1x 2 black",
        "setpixel img 1 2 nosuch",         "setpixel nosuch 1 2 black", "setpixel img - 2 nosuch",
        "setpixel img 1 2147483648 black", "setpxel img 1 2 black",     "create img 1 1",
        "setpixel img 1 \"2 black",
    };
    for (const char* line : lines) {
        std::string fast = failure(line, true);
        EXPECT_EQ(fast, failure(line, false)) << line;
        // Equal texts could also mean that both ways accepted the line, so status 1 is required
        // too.
        EXPECT_EQ(fast.substr(0, 2), "1 ") << line;
    }
}

// Random lines near the fast path's edges: both ways end alike.
TEST(FastPath, RandomLinesEndAlike) {
    const char* const commands[] = {"setpixel",   "SetPixel",   "line", "getpixel", "sx",
                                    "colorexact", "boundssafe", "sy",   "#x",       "stringcenter"};
    // The numbers sit around the limits of 9 and 10 digits and of a 32-bit int; "1\t2" becomes two
    // words.
    const char* const words[] = {
        "img",       "black",      "0",          "3",           "-2",          "+1",
        "-",         "",           "007",        "x",           "\"a b\"",     "1\t2",
        "999999999", "1234567890", "2147483648", "-2147483648", "gdfontsmall", "#"};
    const char* const gaps[] = {" ", " ", " ", " ", "  ", "\t"};
    std::mt19937 rng(1218u);
    // The numbers from mt19937 are fixed by the standard while those of the distributions are not,
    // so the remainder draws alike with every library.
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    for (int n = 0; n < 150; n++) {
        std::string line = commands[pick(std::size(commands))];
        // Adds 0 to 6 words, so lines with too few and too many arguments occur.
        for (size_t k = pick(7); k > 0; k--)
            line += std::string(gaps[pick(std::size(gaps))]) + words[pick(std::size(words))];
        if (pick(8) == 0) line += " ";
        // Both calls start new children, so no line sees what an earlier one drew.
        EXPECT_EQ(failure(line.c_str(), true), failure(line.c_str(), false)) << line;
    }
}

} // namespace
