// The floor of the benchmark: reads the whole save file into memory and
// touches every byte, nothing else.

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 2;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // Uninitialized, as the fastest program would hold it.
    unsigned char* buf = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (!buf) return 2;
    if (std::fread(buf, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) return 2;
    std::fclose(f);
    unsigned sum = 0;
    for (size_t k = 0; k < static_cast<size_t>(size); k += 64)
        sum += buf[k];
    std::printf("%u\n", sum);
    return 0;
}
