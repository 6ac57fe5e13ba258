// Fuzzing wrapper of vek's image readers: the input is written to fuzz.img and
// a fixed script reads it with createfromgif, createfromgd, createfrompng or
// createfromxbm (the wrapper's first argument), queries it and copies part of
// it into a small image written as GIF and PNG.
#include "fuzzinput.h"
#include "vekrun.h"

#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "gif") != 0 && std::strcmp(argv[1], "gd") != 0 &&
                     std::strcmp(argv[1], "png") != 0 && std::strcmp(argv[1], "xbm") != 0)) {
        std::fprintf(stderr, "usage: %s gif|gd|png|xbm [INPUT]\n", argv[0]);
        return 99;
    }
    std::string data = fuzzinput::read_input(argc - 1, argv + 1);
    fuzzinput::write_file("fuzz.img", data);
    std::string script = std::string("createfrom") + argv[1] + " im fuzz.img\n" +
                         "sx im\n"
                         "sy im\n"
                         "getinterlaced im\n"
                         "create small 8 8\n"
                         "copy small im 0 0 0 0 8 8\n"
                         "copyresized small im 0 0 0 0 8 8 16 16\n"
                         "gif small fuzz.gif\n"
                         "png small fuzz.png\n"
                         "gd im fuzz.gd\n";
    fuzzinput::write_file("fuzz.vek", script);
    char prog[] = "vek", name[] = "fuzz.vek";
    char* args[] = {prog, name, nullptr};
    return vekmain(2, args);
}
