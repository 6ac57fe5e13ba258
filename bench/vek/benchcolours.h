// The six colours of the vek benchmark image, shared by the script generator
// and the direct program so both allocate them in the same order.
#pragma once

struct BenchColour {
    const char* name;
    int r, g, b;
};

constexpr BenchColour BENCH_COLOURS[6] = {
    {"white", 255, 255, 255}, {"black", 0, 0, 0},  {"red", 255, 0, 0},
    {"green", 0, 160, 0},     {"blue", 0, 0, 255}, {"yellow", 255, 220, 0},
};

constexpr int BENCH_SIZE = 800;     // the image is BENCH_SIZE x BENCH_SIZE
constexpr int BENCH_LINES = 100000; // script lines in all
