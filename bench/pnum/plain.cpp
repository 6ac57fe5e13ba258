// The p-num program written the straightforward way, for the benchmark: reads
// the 16-bit save file with plain stdio, runs the helix filter in place along
// the diagonals and counts every pair from both of its bases. Takes the same
// answers on standard input as pnum16 (save file, p-num file, increment) and
// the minimum helix length as its argument; writes the same p-num file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::string line() {
    char buf[4096];
    if (!std::fgets(buf, sizeof buf, stdin)) std::exit(0);
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

static int32_t le32(const unsigned char* p) {
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int main(int argc, char** argv) {
    int m = argc > 1 ? std::atoi(argv[1]) : 1;
    if (m < 1) m = 1;
    std::string save = line();
    if (save.find_first_not_of(' ') == std::string::npos) save = "fold.sav";
    std::string out = line();
    float inc = std::strtof(line().c_str(), nullptr);
    int32_t delta = static_cast<int32_t>(static_cast<double>(inc) * 10.0);

    FILE* f = std::fopen(save.c_str(), "rb");
    if (!f) return 0;
    unsigned char len[4], head[24];
    if (std::fread(len, 1, 4, f) != 4) return 2;
    int32_t l1 = le32(len);
    if (std::fread(head, 1, 24, f) != 24) return 2;
    int n = le32(head), vmin = le32(head + 16);
    std::fseek(f, l1 - 24 + 4, SEEK_CUR);
    if (std::fread(len, 1, 4, f) != 4) return 2;
    std::fseek(f, le32(len) + 4, SEEK_CUR);
    if (std::fread(len, 1, 4, f) != 4) return 2;
    std::vector<int16_t> v(static_cast<size_t>(n) * n + 2, 0);
    if (std::fread(v.data() + 1, 2, static_cast<size_t>(n) * n, f) != static_cast<size_t>(n) * n)
        return 2;
    std::fclose(f);

    auto at = [&](int a, int b) -> int16_t& { return v[static_cast<size_t>(n - 1) * (a - 1) + b]; };
    auto e = [&](int i, int j) { return static_cast<int32_t>(at(i, j)) + at(j, i + n); };
    const int32_t lim = vmin + delta;
    for (int d = 2; d <= 2 * n - 2; ++d) {
        int i = d <= n ? 1 : d - n + 1, j = d <= n ? d : n, r = 0;
        for (; i < j; ++i, --j) {
            if (e(i, j) <= lim) {
                ++r;
                continue;
            }
            if (r >= 1 && r < m)
                for (int k = 1; k <= r; ++k)
                    if (e(i - k, j + k) > vmin) at(i - k, j + k) = at(j + k, i - k + n) = 16000;
            r = 0;
        }
    }
    FILE* o = std::fopen(out.c_str(), "w");
    if (!o) return 2;
    for (int i = 1; i <= n; ++i) {
        int c = 0;
        for (int j = 1; j <= n; ++j)
            if (j != i && (i < j ? e(i, j) : e(j, i)) <= lim) ++c;
        std::fprintf(o, " %d %d\n", i, c);
    }
    std::fclose(o);
    return 0;
}
