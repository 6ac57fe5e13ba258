// Fuzzing wrapper of the plot programs: the input is written to fuzz.in and
// drawn by helixplot, pnumplot or ctplot (the wrapper's first argument) into
// fuzz.png; a ct input of odd length asks for its second structure.
#include "fuzzinput.h"
#include "plotmain.h"

#include <cstring>

int main(int argc, char** argv) {
    const char* kind = argc > 1 ? argv[1] : "";
    plot::Kind k;
    if (std::strcmp(kind, "helix") == 0)
        k = plot::Kind::helix;
    else if (std::strcmp(kind, "pnum") == 0)
        k = plot::Kind::pnum;
    else if (std::strcmp(kind, "ct") == 0)
        k = plot::Kind::ct;
    else {
        std::fprintf(stderr, "usage: %s helix|pnum|ct [INPUT]\n", argv[0]);
        return 99;
    }
    const std::string data = fuzzinput::read_input(argc - 1, argv + 1);
    fuzzinput::write_file("fuzz.in", data);
    char prog[] = "plot", n[] = "-n", two[] = "2", in[] = "fuzz.in", out[] = "fuzz.png";
    char* args_one[] = {prog, in, out, nullptr};
    char* args_two[] = {prog, n, two, in, out, nullptr};
    if (k == plot::Kind::ct && data.size() % 2 == 1) return plot::plot_main(k, 5, args_two);
    return plot::plot_main(k, 3, args_one);
}
