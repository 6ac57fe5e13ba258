// Generates the vek benchmark: a script of BENCH_LINES lines drawing on one
// 800 x 800 image with six colours, and the same drawing as a table of
// operations for the direct program (direct.cpp includes it).
//
// Usage: benchgen SCRIPT OPS GIF
//   SCRIPT  the vek script to write; its last line writes the image to GIF
//   OPS     the operation table to write (included by direct.cpp)
//   GIF     the GIF path named in the script's gif line
//
// Mix of drawing lines: 45 % 4 x 4 filled rectangles, 30 % single pixels,
// 15 % lines up to 40 pixels long, 7 % short strings in gd's small font,
// 3 % getpixel. The numbers come from a fixed seed, so every run is the same.
#include "benchcolours.h"

#include <cstdio>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: benchgen SCRIPT OPS GIF\n");
        return 2;
    }
    FILE* script = std::fopen(argv[1], "w");
    FILE* ops = std::fopen(argv[2], "w");
    if (!script || !ops) {
        std::perror("benchgen");
        return 1;
    }
    std::mt19937 rng(4242);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    std::fprintf(script, "create img %d %d\n", BENCH_SIZE, BENCH_SIZE);
    for (const auto& c : BENCH_COLOURS)
        std::fprintf(script, "colorallocate img %s %d %d %d\n", c.name, c.r, c.g, c.b);
    const int header = 1 + 6, footer = 1;
    for (int i = 0; i < BENCH_LINES - header - footer; ++i) {
        const int kind = pick(100);
        const int ci = pick(6);
        const char* cn = BENCH_COLOURS[ci].name;
        if (kind < 45) {
            int x = pick(BENCH_SIZE - 3), y = pick(BENCH_SIZE - 3);
            std::fprintf(script, "filledrectangle img %d %d %d %d %s\n", x, y, x + 3, y + 3, cn);
            std::fprintf(ops, "{'r', %d, %d, %d, %d, %d, nullptr},\n", x, y, x + 3, y + 3, ci);
        } else if (kind < 75) {
            int x = pick(BENCH_SIZE), y = pick(BENCH_SIZE);
            std::fprintf(script, "setpixel img %d %d %s\n", x, y, cn);
            std::fprintf(ops, "{'p', %d, %d, 0, 0, %d, nullptr},\n", x, y, ci);
        } else if (kind < 90) {
            // |dx|, |dy| <= 28 keeps the length under 40 pixels.
            int x = pick(BENCH_SIZE), y = pick(BENCH_SIZE);
            int x2 = x + pick(57) - 28, y2 = y + pick(57) - 28;
            std::fprintf(script, "line img %d %d %d %d %s\n", x, y, x2, y2, cn);
            std::fprintf(ops, "{'l', %d, %d, %d, %d, %d, nullptr},\n", x, y, x2, y2, ci);
        } else if (kind < 97) {
            static const char letters[] =
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            std::string text;
            for (int n = 1 + pick(8); n > 0; --n)
                text += letters[pick(sizeof letters - 1)];
            int x = pick(BENCH_SIZE - 40), y = pick(BENCH_SIZE - 13);
            std::fprintf(script, "string img gdfontsmall %d %d %s %s\n", x, y, text.c_str(), cn);
            std::fprintf(ops, "{'s', %d, %d, 0, 0, %d, \"%s\"},\n", x, y, ci, text.c_str());
        } else {
            int x = pick(BENCH_SIZE), y = pick(BENCH_SIZE);
            std::fprintf(script, "getpixel img %d %d\n", x, y);
            std::fprintf(ops, "{'g', %d, %d, 0, 0, 0, nullptr},\n", x, y);
        }
    }
    std::fprintf(script, "gif img %s\n", argv[3]);
    if (std::fclose(script) != 0 || std::fclose(ops) != 0) {
        std::perror("benchgen");
        return 1;
    }
    return 0;
}
