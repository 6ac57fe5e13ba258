// savewrite: writes a save file (header, table and matrix records) for tests,
// examples and benchmarks, well-formed or deliberately malformed.
//
// Usage: savewrite [options] FILE
//
//   -n N              number of bases (default 0; may be negative)
//   -first F          first-base number (default 1)
//   -vmin V           vmin in matrix units (default 0)
//   -width 2|4        matrix entry width in bytes (default 4)
//   -fill X           every matrix entry (default 0)
//   -pair I J E       pair energy E(I,J) = E: V(I,J) = E and V(J,I+N) = 0
//   -v A B X          V(A,B) = X (row A, column B, A <= B <= A+N-1)
//   -entry K X        entry number K (from 1, file order) = X
//   -matrix FILE      the N*N entries as whitespace-separated integers ('-': stdin)
//   -landscape SEED   helices along anti-diagonals near vmin, every other pair far above
//
//   Malformed files:
//   -header-bytes B   data bytes of the header record (default 79; fewer cut it
//                     short, more add zero bytes)
//   -table-bytes B    data bytes of the table record (default 2821700; 2821696
//                     stops after the fifteenth array)
//   -matrix-entries K entries written into the matrix record (default N*N;
//                     entries past the matrix are written as 0)
//   -surplus B        B extra zero bytes after the matrix entries
//   -len R L          leading length of record R (1 to 3) written as L
//   -trail R L        trailing length of record R written as L
//   -records K        write only the first K records
//   -truncate B       cut the file after its first B bytes
//   -garble SEED K    overwrite K bytes at pseudo-random places (half of them
//                     in the first 100 bytes) with pseudo-random values
//   -random SEED LEN  write LEN pseudo-random bytes and nothing else
//   -sparse           leave the matrix entries as a hole of zero bytes in the
//                     file (a large matrix without its disk space)
//
// Options are applied in order, so a -pair after -landscape overrides it.
// All integers in the file are little-endian.

#include "savetools/savelayout.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int64_t TABLE_BYTES = static_cast<int64_t>(savetools::table_bytes);

[[noreturn]] void fail(const std::string& msg) {
    std::fprintf(stderr, "savewrite: %s\n", msg.c_str());
    std::exit(2);
}

int64_t to_int(const char* s, const char* what) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0')
        fail(std::string("bad number for ") + what + ": " + s);
    return v;
}

struct Options {
    int64_t n = 0, first = 1, vmin = 0, width = 4;
    int64_t header_bytes = static_cast<int64_t>(savetools::header_bytes), table_bytes = TABLE_BYTES,
            matrix_entries = -1, surplus = 0;
    int64_t len[4] = {-1, -1, -1, -1};
    bool len_set[4] = {false, false, false, false};
    int64_t trail[4] = {0, 0, 0, 0};
    bool trail_set[4] = {false, false, false, false};
    int64_t records = 3, truncate = -1;
    bool sparse = false;
    int64_t garble_seed = 0, garble = 0, random_seed = 0, random_len = -1;
    std::string out;
};

// The matrix as 64-bit values, checked against the entry width when written.
std::vector<int64_t> M;
int64_t Nn = 0;

int64_t entry_of(int64_t a, int64_t b) {
    return (Nn - 1) * (a - 1) + b;
}

void set_entry(int64_t k, int64_t x) {
    if (k < 1 || k > static_cast<int64_t>(M.size()))
        fail("entry " + std::to_string(k) + " outside the matrix");
    M[k - 1] = x;
}

void set_v(int64_t a, int64_t b, int64_t x) {
    if (a < 1 || a > Nn || b < a || b > a + Nn - 1)
        fail("V(" + std::to_string(a) + "," + std::to_string(b) + ") outside the matrix");
    set_entry(entry_of(a, b), x);
}

void set_pair(int64_t i, int64_t j, int64_t e) {
    if (i < 1 || j > Nn || i > j) fail("pair outside 1 <= I <= J <= N");
    set_v(i, j, e);
    if (i < j) set_v(j, i + Nn, 0);
}

uint64_t Rng = 1;
uint32_t next_rand() {
    Rng = Rng * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(Rng >> 33);
}
int64_t rand_below(int64_t n) {
    return n <= 0 ? 0 : static_cast<int64_t>(next_rand() % n);
}

// Splits a pair energy over the pair's two entries.
void put_pair_energy(int64_t i, int64_t j, int64_t e) {
    int64_t lo = e / 2;
    M[entry_of(i, j) - 1] = lo;
    M[entry_of(j, i + Nn) - 1] = e - lo;
}

// A plausible energy landscape: every pair lies 10 to 60 energy units above
// vmin, except the pairs of about N/2 helices (stacks along anti-diagonals)
// which lie within 6 units of it; one helix of up to 8 pairs is at vmin.
void landscape(uint64_t seed, int64_t vmin, int64_t width) {
    if (Nn <= 1) return;
    Rng = seed * 2654435761ULL + 12345;
    const int64_t unit = width == 4 ? 100 : 10; // matrix units per energy unit
    for (int64_t a = 1; a <= Nn; ++a)
        for (int64_t b = a; b <= a + Nn - 1; ++b)
            M[entry_of(a, b) - 1] = (vmin + unit * 10 + rand_below(unit * 50)) / 2;
    int64_t helices = Nn / 2 + 1;
    for (int64_t h = 0; h < helices; ++h) {
        if (Nn < 6) break;
        // The last helix, placed over the others, is the best structure's.
        bool best = h == helices - 1;
        int64_t i = best ? Nn / 3 : 1 + rand_below(Nn - 5);
        int64_t j = best ? 2 * Nn / 3 : i + 4 + rand_below(Nn - i - 3);
        int64_t len = best ? std::min<int64_t>(8, Nn / 3) : 1 + rand_below(10);
        int64_t base = best ? 0 : rand_below(unit * 6);
        for (int64_t k = 0; k < len && i - k >= 1 && j + k <= Nn; ++k) {
            int64_t noise = (best || k == 0) ? 0 : rand_below(unit / 2 + 1);
            put_pair_energy(i - k, j + k, vmin + base + noise);
        }
    }
}

void read_matrix_file(const char* name) {
    FILE* f = std::strcmp(name, "-") == 0 ? stdin : std::fopen(name, "r");
    if (!f) fail(std::string("cannot open ") + name);
    for (size_t k = 0; k < M.size(); ++k) {
        long long v;
        if (std::fscanf(f, "%lld", &v) != 1) fail(std::string("too few entries in ") + name);
        M[k] = v;
    }
    if (f != stdin) std::fclose(f);
}

std::vector<unsigned char> Bytes;

void put_le(int64_t v, int w) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int k = 0; k < w; ++k)
        Bytes.push_back(static_cast<unsigned char>(u >> (8 * k)));
}

void check_fits(int64_t v, int w, const char* what) {
    int64_t lo = w == 2 ? INT16_MIN : INT32_MIN, hi = w == 2 ? INT16_MAX : INT32_MAX;
    if (v < lo || v > hi) fail(std::string(what) + " " + std::to_string(v) + " does not fit");
}

// Frames the data bytes data[from..] as record r.
void frame(const Options& o, int r, size_t from) {
    int64_t size = static_cast<int64_t>(Bytes.size() - from);
    int64_t lead = o.len_set[r] ? o.len[r] : size;
    int64_t tail = o.trail_set[r] ? o.trail[r] : lead;
    std::vector<unsigned char> data(Bytes.begin() + from, Bytes.end());
    Bytes.resize(from);
    put_le(lead, 4);
    Bytes.insert(Bytes.end(), data.begin(), data.end());
    put_le(tail, 4);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    struct Op {
        std::string name;
        std::vector<const char*> args;
    };
    std::vector<Op> ops; // matrix operations, applied in order once N is known
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        auto need = [&](int c) {
            if (k + c >= argc) fail("option " + a + " needs " + std::to_string(c) + " value(s)");
        };
        auto num = [&](int off) { return to_int(argv[k + off], a.c_str()); };
        if (a == "-n")
            need(1), o.n = num(1), k += 1;
        else if (a == "-first")
            need(1), o.first = num(1), k += 1;
        else if (a == "-vmin")
            need(1), o.vmin = num(1), k += 1;
        else if (a == "-width")
            need(1), o.width = num(1), k += 1;
        else if (a == "-header-bytes")
            need(1), o.header_bytes = num(1), k += 1;
        else if (a == "-table-bytes")
            need(1), o.table_bytes = num(1), k += 1;
        else if (a == "-matrix-entries")
            need(1), o.matrix_entries = num(1), k += 1;
        else if (a == "-surplus")
            need(1), o.surplus = num(1), k += 1;
        else if (a == "-records")
            need(1), o.records = num(1), k += 1;
        else if (a == "-truncate")
            need(1), o.truncate = num(1), k += 1;
        else if (a == "-sparse")
            o.sparse = true;
        else if (a == "-garble")
            need(2), o.garble_seed = num(1), o.garble = num(2), k += 2;
        else if (a == "-random")
            need(2), o.random_seed = num(1), o.random_len = num(2), k += 2;
        else if (a == "-len" || a == "-trail") {
            need(2);
            int64_t r = num(1);
            if (r < 1 || r > 3) fail("record number must be 1 to 3");
            if (a == "-len")
                o.len[r] = num(2), o.len_set[r] = true;
            else
                o.trail[r] = num(2), o.trail_set[r] = true;
            k += 2;
        } else if (a == "-fill" || a == "-matrix" || a == "-landscape") {
            need(1), ops.push_back({a, {argv[k + 1]}}), k += 1;
        } else if (a == "-entry") {
            need(2), ops.push_back({a, {argv[k + 1], argv[k + 2]}}), k += 2;
        } else if (a == "-pair" || a == "-v") {
            need(3), ops.push_back({a, {argv[k + 1], argv[k + 2], argv[k + 3]}}), k += 3;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            fail("unknown option " + a);
        } else {
            if (!o.out.empty()) fail("more than one output file");
            o.out = a;
        }
    }
    if (o.out.empty()) fail("usage: savewrite [options] FILE");
    if (o.width != 2 && o.width != 4) fail("width must be 2 or 4");
    bool random_only = false;
    if (o.random_len >= 0) {
        if (o.random_len > 100'000'000) fail("too many random bytes");
        Rng = static_cast<uint64_t>(o.random_seed) * 7919 + 17;
        for (int64_t k = 0; k < o.random_len; ++k)
            Bytes.push_back(static_cast<unsigned char>(next_rand() >> 7));
        o.records = 3, o.truncate = -1;
        random_only = true;
    }
    size_t after_table = 0;
    if (!random_only) {
        Nn = o.n;
        int64_t nn = o.n * o.n;
        // The matrix is held only when something is put into it; without that
        // its entries are 0, so huge N with few entries written needs no memory.
        if (!ops.empty()) {
            if (nn > 400'000'000 || o.sparse) fail("matrix too large to fill");
            M.assign(static_cast<size_t>(nn), 0);
        }
        for (const Op& op : ops) {
            const char* w = op.name.c_str();
            if (op.name == "-fill") {
                int64_t x = to_int(op.args[0], w);
                std::fill(M.begin(), M.end(), x);
            } else if (op.name == "-matrix") {
                read_matrix_file(op.args[0]);
            } else if (op.name == "-landscape") {
                landscape(static_cast<uint64_t>(to_int(op.args[0], w)), o.vmin, o.width);
            } else if (op.name == "-entry") {
                set_entry(to_int(op.args[0], w), to_int(op.args[1], w));
            } else if (op.name == "-pair") {
                set_pair(to_int(op.args[0], w), to_int(op.args[1], w), to_int(op.args[2], w));
            } else if (op.name == "-v") {
                set_v(to_int(op.args[0], w), to_int(op.args[1], w), to_int(op.args[2], w));
            }
        }

        // Header record: N, unused, first-base number, unused, vmin, unused, text, byte, unused.
        size_t from = Bytes.size();
        put_le(o.n, 4), put_le(0, 4), put_le(o.first, 4), put_le(0, 4), put_le(o.vmin, 4),
            put_le(0, 4);
        const char* text = "written by savewrite";
        for (int k = 0; k < static_cast<int>(savetools::header_text_bytes); ++k)
            Bytes.push_back(k < static_cast<int>(std::strlen(text)) ? text[k] : ' ');
        Bytes.push_back(0);
        put_le(0, 4);
        if (o.header_bytes < 0) fail("negative header size");
        Bytes.resize(from + static_cast<size_t>(o.header_bytes), 0);
        frame(o, 1, from);

        // Table record: contents the tools never look at, so a recognisable pattern.
        if (o.table_bytes < 0 || o.table_bytes > 100'000'000) fail("bad table size");
        from = Bytes.size();
        for (int64_t k = 0; k < o.table_bytes; ++k)
            Bytes.push_back(static_cast<unsigned char>(k * 7 + 3));
        frame(o, 2, from);
        after_table = Bytes.size();

        // Matrix record.
        int64_t count = o.matrix_entries >= 0 ? o.matrix_entries : (nn > 0 ? nn : 0);
        if ((count > 400'000'000 && !o.sparse) || o.surplus < 0 || o.surplus > 100'000'000)
            fail("bad matrix size");
        if (o.sparse) {
            // Header and table, the matrix record's length, a hole, the trailing length.
            if (o.records < 3 || o.truncate >= 0 || o.surplus != 0)
                fail("-sparse writes whole files only");
            int64_t size = count * o.width;
            if (size > INT64_C(1) << 40) fail("sparse matrix too large");
            int64_t lead = o.len_set[3] ? o.len[3] : size;
            put_le(lead, 4);
            FILE* f = std::fopen(o.out.c_str(), "wb");
            if (!f) fail("cannot create " + o.out + ": " + std::strerror(errno));
            if (std::fwrite(Bytes.data(), 1, Bytes.size(), f) != Bytes.size()) fail("write failed");
            if (std::fflush(f) != 0 ||
                ftruncate(fileno(f), static_cast<off_t>(Bytes.size() + size)) != 0 ||
                std::fseek(f, 0, SEEK_END) != 0)
                fail("write failed");
            Bytes.clear();
            put_le(o.trail_set[3] ? o.trail[3] : lead, 4);
            if (std::fwrite(Bytes.data(), 1, 4, f) != 4 || std::fclose(f) != 0)
                fail("write failed");
            return 0;
        }
        from = Bytes.size();
        Bytes.reserve(Bytes.size() + static_cast<size_t>(count * o.width + o.surplus + 8));
        for (int64_t k = 0; k < count; ++k) {
            int64_t x = k < static_cast<int64_t>(M.size()) ? M[k] : 0;
            check_fits(x, static_cast<int>(o.width), "entry");
            put_le(x, static_cast<int>(o.width));
        }
        Bytes.resize(Bytes.size() + static_cast<size_t>(o.surplus), 0);
        frame(o, 3, from);

        if (o.garble > 0 && !Bytes.empty()) {
            Rng = static_cast<uint64_t>(o.garble_seed) * 104729 + 3;
            for (int64_t k = 0; k < o.garble; ++k) {
                size_t span = k % 2 == 0 ? std::min<size_t>(100, Bytes.size()) : Bytes.size();
                size_t at = next_rand() % span;
                Bytes[at] = static_cast<unsigned char>(next_rand() >> 5);
            }
        }
    }
    size_t keep = Bytes.size();
    if (o.records <= 0)
        keep = 0;
    else if (o.records == 1)
        keep = after_table - (static_cast<size_t>(o.table_bytes) + 8);
    else if (o.records == 2)
        keep = after_table;
    if (o.truncate >= 0 && static_cast<size_t>(o.truncate) < keep)
        keep = static_cast<size_t>(o.truncate);

    FILE* f = std::fopen(o.out.c_str(), "wb");
    if (!f) fail("cannot create " + o.out + ": " + std::strerror(errno));
    if (keep > 0 && std::fwrite(Bytes.data(), 1, keep, f) != keep) fail("write failed");
    if (std::fclose(f) != 0) fail("write failed");
    return 0;
}
