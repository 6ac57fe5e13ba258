// Decodes a GIF or PNG file (told apart by its first bytes) with libgd and
// prints its size, so that shell tests can check pictures. "gifsize FILE" prints "W H"; "gifsize
// FILE R G B" prints "W H COUNT", COUNT being the number of pixels of that colour; "gifsize FILE at
// X Y" prints the colour "R G B" of that pixel. Exits 0, or names the problem on standard error and
// exits 1 (2 for a bad command line).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gd.h>

int main(int argc, char** argv) {
    bool at = argc == 5 && std::strcmp(argv[2], "at") == 0;
    if (argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: gifsize FILE [R G B | at X Y]\n");
        return 2;
    }
    std::FILE* fp = std::fopen(argv[1], "rb");
    if (!fp) {
        std::perror(argv[1]);
        return 1;
    }
    unsigned char magic[8] = {0};
    const bool png =
        std::fread(magic, 1, 8, fp) == 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0;
    std::rewind(fp);
    gdImagePtr im = png ? gdImageCreateFromPng(fp) : gdImageCreateFromGif(fp);
    std::fclose(fp);
    if (!im) {
        std::fprintf(stderr, "%s: not a %s that gd can decode\n", argv[1], png ? "PNG" : "GIF");
        return 1;
    }
    if (argc == 2) {
        std::printf("%d %d\n", gdImageSX(im), gdImageSY(im));
    } else if (at) {
        int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
        if (!gdImageBoundsSafe(im, x, y)) {
            std::fprintf(stderr, "%s: %d %d lies outside the picture\n", argv[1], x, y);
            gdImageDestroy(im);
            return 1;
        }
        int c = gdImageGetPixel(im, x, y);
        std::printf("%d %d %d\n", gdImageRed(im, c), gdImageGreen(im, c), gdImageBlue(im, c));
    } else {
        int r = std::atoi(argv[2]), g = std::atoi(argv[3]), b = std::atoi(argv[4]);
        long count = 0;
        for (int y = 0; y < gdImageSY(im); y++)
            for (int x = 0; x < gdImageSX(im); x++) {
                int c = gdImageGetPixel(im, x, y);
                if (gdImageRed(im, c) == r && gdImageGreen(im, c) == g && gdImageBlue(im, c) == b)
                    count++;
            }
        std::printf("%d %d %ld\n", gdImageSX(im), gdImageSY(im), count);
    }
    gdImageDestroy(im);
    return 0;
}
