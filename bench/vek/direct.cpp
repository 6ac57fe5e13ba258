// The floor of the vek benchmark: the same gd calls as the generated script,
// with every value compiled in (ops.inc comes from benchgen).
//
// Usage: direct GIF   (getpixel answers go to standard output, as vek's do)
#include "benchcolours.h"

#include <cstdio>
#include <gd.h>
#include <gdfonts.h>

namespace {

struct Op {
    char kind; // r filled rectangle, p pixel, l line, s string, g getpixel
    int a, b, c, d;
    int colour; // index into BENCH_COLOURS
    const char* text;
};

const Op Ops[] = {
#include "ops.inc"
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: direct GIF\n");
        return 2;
    }
    gdImagePtr im = gdImageCreate(BENCH_SIZE, BENCH_SIZE);
    if (!im) return 1;
    int ids[6];
    for (int i = 0; i < 6; ++i)
        ids[i] =
            gdImageColorAllocate(im, BENCH_COLOURS[i].r, BENCH_COLOURS[i].g, BENCH_COLOURS[i].b);
    for (const Op& op : Ops) {
        const int col = ids[op.colour];
        switch (op.kind) {
        case 'r':
            gdImageFilledRectangle(im, op.a, op.b, op.c, op.d, col);
            break;
        case 'p':
            gdImageSetPixel(im, op.a, op.b, col);
            break;
        case 'l':
            gdImageLine(im, op.a, op.b, op.c, op.d, col);
            break;
        case 's':
            gdImageString(im, gdFontSmall, op.a, op.b,
                          reinterpret_cast<unsigned char*>(const_cast<char*>(op.text)), col);
            break;
        case 'g': {
            const int px = gdImageGetPixel(im, op.a, op.b);
            for (int i = 0; i < 6; ++i)
                if (ids[i] == px) {
                    std::printf("%s\n", BENCH_COLOURS[i].name);
                    break;
                }
            break;
        }
        }
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    gdImageGif(im, out);
    std::fclose(out);
    gdImageDestroy(im);
    return 0;
}
