// The short cut of sscount (base lines read where they lie, integers taken
// by read_plain_ints) against the general reads it stands for: on tables of
// awkward ct files and on random ones, the run with the short paths on and
// the run with them off must give the same output, diagnostic and status.

#include "recio/recio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The tool itself, built into this test without its main program.
void sscount();

using namespace recio;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& r) {
    return os << "status " << r.status << "\nstdout [" << r.out << "]\nstderr [" << r.err << "]";
}

std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One folder for the files of the runs, removed by the test process (not
// by the children, which end through exit_run) when it ends.
struct TempDir {
    std::string path = "/tmp";
    pid_t owner = ::getpid();
    TempDir() {
        char tmpl[] = "/tmp/sscount-short-XXXXXX";
        if (const char* d = mkdtemp(tmpl)) path = d;
    }
    ~TempDir() {
        if (::getpid() != owner || path == "/tmp") return;
        for (const char* f : {"/in", "/out", "/err"})
            ::unlink((path + f).c_str());
        ::rmdir(path.c_str());
    }
};

std::string temp_dir() {
    static TempDir dir;
    return dir.path;
}

// Runs sscount in a child process on the given standard input.
Outcome run_sscount(const std::string& input, bool short_paths) {
    const std::string dir = temp_dir();
    const std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
    {
        std::ofstream f(in, std::ios::binary);
        f << input;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        int i = ::open(in.c_str(), O_RDONLY);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (i < 0 || o < 0 || e < 0) ::_exit(99);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        static char a0[] = "sscount";
        static char* argv[] = {a0, nullptr};
        recio_init(1, argv);
        use_short_paths(short_paths);
        sscount();
        ::_exit(98); // sscount ends the run itself
    }
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    Outcome r;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 100 + WTERMSIG(ws);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// The two runs agree; returns the run for further checks.
Outcome same_both_ways(const std::string& input) {
    Outcome fast = run_sscount(input, true);
    Outcome general = run_sscount(input, false);
    EXPECT_EQ(fast, general) << "input [" << input << "]";
    return fast;
}

// Base lines of every shape the free format and the 80 columns allow or
// refuse; each is tried alone in a one-base ct file.
const char* const Tricky_lines[] = {
    "    1 G       0    2    0    1",
    "    1 G       0    2    5    1",
    "    1 G       0    2    0    1   99  100 extra words",
    "    1 G0 2 0 1",
    "    1 G 0 2 0 1",
    "    1 G 0000000 0000002 0000000 0000007",
    "    1 G 1234567 7654321 1000000 9999999",
    "    1 G 12345678 87654321 2 3",
    "    1 G 2147483647 2147483647 0 2147483647",
    "    1 G 2147483648 1 0 1",
    "    1 G -2147483648 1 0 -1",
    "    1 G 99999999999 1 0 1",
    "    1 G 00000000000000000000042 1 0 4",
    "    1 G       +0   -2    0    1",
    "    1 G       0    2   -0    1",
    "    1 G        0        2        0        1",
    "    1 G\t0\t2\t0\t1",
    "    1 G 0 \t 2\t\t0 \t1",
    "    1 G 0,2,0,1",
    "    1 G 0 , 2 ,0 ,1",
    "    1 G 0,,0,1",
    "    1 G ,2,0,1",
    "    1 G 0 2 /",
    "    1 G 0 2 0/",
    "    1 G 0 2 0 1/",
    "    1 G / 0 2 0 1",
    "    1 G 0 2 x 1",
    "    1 G 0 2 0x 1",
    "    1 G 0 2 0 1x",
    "    1 G 0 2 1.5 1",
    "    1 G 0 2 0\r1",
    "    1 G 0 2 0 1\r",
    "    1 G 0 2 0",
    "    1 G 0 2",
    "    1 G",
    "    1 ",
    "    1",
    "",
    "G",
    // The fourth integer across column 80: only its columns up to 80 count.
    "    1 G                                                           0    2    0 12345",
    "    1 G                                                              0    2    0 1",
    "    1 G                                                                 0    2    0",
    "    1 G 0 2 0 1                                                                        9",
    "    1 G 0 2 0                                                                  1",
    "    1 G 0 2 0                                                                 12",
    "    1 G 0 2 0                                                               1234567",
    "    1 G 0 2 0                                                              12345678",
};

TEST(SscountShortcut, TrickyBaseLinesAgreeWithTheGeneralReads) {
    int run_errors = 0, counted = 0;
    for (const char* line : Tricky_lines) {
        for (const char* end : {"\n", ""}) {
            Outcome r = same_both_ways(std::string("    1 title\n") + line + end);
            if (r.status == 2) ++run_errors;
            if (r.status == 0) ++counted;
        }
    }
    // A last integer starting at each column around 80, the columns past 80
    // holding more digits or other characters.
    for (std::size_t col = 70; col <= 82; ++col) {
        for (const char* rest : {"12345", "1x", "9,", "1\t"}) {
            std::string line = "    1 G 0 2 0";
            line.resize(col - 1, ' ');
            Outcome r = same_both_ways("    1\n" + line + rest + "\n");
            if (r.status == 0) ++counted;
        }
    }
    // Both outcomes occur, so the table reaches the short cut and the
    // general reads alike.
    EXPECT_GT(run_errors, 10);
    EXPECT_GT(counted, 10);
}

TEST(SscountShortcut, ResultsOfPlainAndOddLines) {
    // A plain line and the same values through commas and tabs.
    const std::string ct = "    2 s1\n"
                           "    1 G       0    2    0    7\n"
                           "    2 C       1    3    0    8\n"
                           "    2 s2\n"
                           "    1 A 0,2,2,17\n"
                           "    2 U\t1\t3\t0\t18\r\n";
    Outcome r = same_both_ways(ct);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " 2\n 17 1 A\n 18 2 U\n");
    // Fewer than four integers ends the run with the diagnostic of the
    // free-format read, naming the 73 columns read.
    Outcome e = same_both_ways("    1\n    1 G 0 2 0\n");
    EXPECT_EQ(e.status, 2);
    EXPECT_NE(e.err.find("sscount: run error: read_free_text"), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("end of text"), std::string::npos) << e.err;
    Outcome m = same_both_ways("    1\n    1 G 0 2 0 99999999999\n");
    EXPECT_EQ(m.status, 2);
    EXPECT_NE(m.err.find("malformed number"), std::string::npos) << m.err;
    // The messages of the tool itself.
    EXPECT_EQ(same_both_ways("").out, " STOP: No structures.\n");
    EXPECT_EQ(same_both_ways("    2\n    1 G 0 2 0 1\n").out, " STOP: Truncated .ct file.\n");
    EXPECT_EQ(same_both_ways("    1\n    1 G 0 2 0 1\n\n").out,
              " STOP: Incorrect header in ct file.\n");
}

// Random ct files of a few structures whose base lines mix plain values
// with every odd piece the format knows.
std::string random_line(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    static const char* const odd[] = {"\t", ",", " , ", "/", "-", "+", "x", "1.5", "\r", ",,"};
    std::string s = "    1 ";
    s += "ACGU"[pick(4)];
    const int values = 2 + pick(5);
    for (int v = 0; v < values; ++v) {
        s.append(static_cast<std::size_t>(pick(10) == 0 ? 8 + pick(60) : pick(8)), ' ');
        if (pick(12) == 0) s += odd[pick(10)];
        const int digits = pick(15) == 0 ? 8 + pick(6) : 1 + pick(7);
        for (int d = 0; d < digits; ++d)
            s += static_cast<char>('0' + pick(10));
        if (pick(20) == 0) s += odd[pick(10)];
    }
    if (pick(6) == 0) s.resize(static_cast<std::size_t>(pick(static_cast<int>(s.size()) + 1)));
    if (pick(8) == 0) s.append(static_cast<std::size_t>(pick(90)), ' ');
    if (pick(8) == 0) s += " 123";
    return s;
}

TEST(SscountShortcut, RandomCtFilesAgreeWithTheGeneralReads) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        for (int file = 0; file < 40; ++file) {
            const int bases = 1 + static_cast<int>(rng() % 4);
            const int structures = 1 + static_cast<int>(rng() % 3);
            std::string ct;
            for (int s = 0; s < structures; ++s) {
                ct += "    " + std::to_string(bases) + " structure\n";
                for (int b = 0; b < bases; ++b) {
                    // Mostly plain lines, so that files also get through.
                    if (rng() % 3 != 0) {
                        const unsigned p = rng() % 4;
                        ct += "    1 G       0    2 " + std::to_string(p) + "    " +
                              std::to_string(b + 1) + "\n";
                    } else {
                        ct += random_line(rng) + "\n";
                    }
                }
            }
            if (rng() % 4 == 0 && !ct.empty()) ct.pop_back(); // no final line feed
            same_both_ways(ct);
        }
    }
}

// read_plain_ints against read_free_text of the 73 padded columns: when it
// takes a text, its values are those of the general read.
TEST(SscountShortcut, PlainIntsAreTheValuesOfTheFreeFormatRead) {
    std::mt19937 rng(7);
    int taken = 0;
    for (int t = 0; t < 3000; ++t) {
        std::string line = random_line(rng);
        if (t % 2 == 0)
            line = "    1 G " + std::to_string(rng() % 10000000) + " 2 0    " +
                   std::to_string(rng() % 1000);
        const std::string_view cols =
            line.size() > 7 ? std::string_view(line).substr(7, 73) : std::string_view();
        std::int32_t fast[4];
        if (!read_plain_ints(cols, fast, 4)) continue;
        ++taken;
        PaddedText field(73, cols);
        std::int32_t general[4] = {-1, -1, -1, -1};
        use_short_paths(false);
        read_free_text(field, {general[0], general[1], general[2], general[3]});
        use_short_paths(true);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(fast[k], general[k]) << "line [" << line << "] value " << k;
    }
    EXPECT_GT(taken, 1500);
    // Off with the short paths, and never past the end of a short text.
    std::int32_t v[4];
    use_short_paths(false);
    EXPECT_FALSE(read_plain_ints("0 2 0 1", v, 4));
    use_short_paths(true);
    EXPECT_TRUE(read_plain_ints("0 2 0 1", v, 4));
    EXPECT_EQ(v[3], 1);
    EXPECT_FALSE(read_plain_ints("0 2 0", v, 4));
    EXPECT_FALSE(read_plain_ints(std::string_view("0 2 0 1", 6), v, 4));
}

} // namespace
