// Untrusted input: random bytes, damaged files and very long lines given to
// duplexthermo, foldthermo, sscount and hnum. Every run must end with one of
// the tools' own outcomes (status 0, 1 or a run error with status 2 and one
// diagnostic line), never with a signal. Seeds are fixed.

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Bin = SUMMARY_BIN_DIR;

using testsupport::put;

// status has two meanings: the exit status when exited is true, otherwise the number of the signal
// that ended the program.
struct Outcome {
    bool exited;
    int status;
    std::string err;
};

// Runs the program in dir with stdin from the file "stdin" when it exists.
Outcome run(const fs::path& dir, const std::string& prog, std::vector<std::string> args) {
    testsupport::ChildResult c = testsupport::run_in_child([&] {
        // 120 here and 121 below lie outside the accepted 0 to 2, so a failed chdir or execv shows
        // up as a bad status and not as an outcome of the tool.
        if (chdir(dir.c_str()) != 0) _exit(120);
        // Opened after the chdir because the name is relative. Without such a file the program
        // keeps the empty standard input that run_in_child set up.
        int in = open("stdin", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        std::string path = Bin + "/" + prog;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. The pointers before it refer
        // to path and args, which live until the program is replaced.
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(121);
    });
    return {c.exited, c.exited ? c.status : c.signal, c.err};
}

// A fatal assertion leaves only this function, so after a signal the status checks are skipped,
// and the calling loop still goes on to its next input.
void expect_sound(const Outcome& o, const std::string& prog, const std::string& what) {
    ASSERT_TRUE(o.exited) << prog << " ended on signal " << o.status << " with " << what;
    EXPECT_TRUE(o.status == 0 || o.status == 1 || o.status == 2)
        << prog << " status " << o.status << " with " << what;
    if (o.status == 2) {
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(o.err.rfind(prog + ": run error: ", 0), 0u) << o.err;
        // The first newline must also be the last character, so a second diagnostic line fails.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    }
    // Searched at any status, because a sanitizer may end the program with 1, which the check
    // above accepts.
    EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << o.err;
}

// Inputs: pure noise, a valid sample with damaged bytes, long lines.
std::string make_input(std::mt19937& rng, const std::string& sample, int kind) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s;
    switch (kind) {
    case 0: {
        // Length 0 is possible, so the noise includes the empty file, and the bytes include NUL.
        std::uniform_int_distribution<int> len(0, 2000);
        int n = len(rng);
        for (int k = 0; k < n; ++k)
            s += static_cast<char>(byte(rng));
        break;
    }
    case 1: {
        s = sample;
        // The upper bound needs a sample that is not empty; with size 0 it would wrap around.
        std::uniform_int_distribution<std::size_t> pos(0, s.size() - 1);
        std::uniform_int_distribution<int> count(1, 8);
        const char alphabet[] = " 0123456789-+.=,/\t\r\nE";
        // sizeof counts the terminating NUL: 21 characters give 22, so the last index to pick is
        // 20.
        std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
        for (int k = count(rng); k > 0; --k) {
            std::size_t p = pos(rng);
            // About half the changes use characters that occur in numbers and line ends, which
            // keeps the file close to valid. Positions may repeat, so up to 8 bytes change.
            s[p] = (byte(rng) & 1) ? alphabet[pick(rng)] : static_cast<char>(byte(rng));
        }
        break;
    }
    default: {
        std::uniform_int_distribution<int> len(10000, 300000);
        // The cut ignores line ends, so the long run continues whatever line it falls in. A run of
        // 7s makes a number far beyond any built-in type, and the whole sample follows to be read
        // afterwards.
        s = sample.substr(0, sample.size() / 2);
        s += std::string(static_cast<std::size_t>(len(rng)), (byte(rng) & 1) ? ' ' : '7');
        s += " dG = -1 Computed = 2\n";
        s += sample;
        break;
    }
    }
    return s;
}

// Two structures of three bases: in the first, bases 1 and 3 name each other in the fifth column,
// in the second that column holds only zeros.
const char* const Ct_sample = "    3 title\n    1 G       0    2    3    1\n"
                              "    2 A       1    3    0    2\n    3 C       2    0    1    3\n"
                              "    3 again\n    1 G       0    2    0    1\n"
                              "    2 A       1    3    0    2\n    3 C       2    0    0    3\n";
const char* const Helix_sample = "  level length istart jstart   energy\n"
                                 "      1      3      1     20     -340\n"
                                 "      1      2      2     19     -200\n"
                                 "      2      4     30     60     -100\n";
const char* const Dg_sample = "Title\nStructure 1 dG = -10.5\n\nStructure 2 dG = -9.25\n";
const char* const Dh_sample = "head\n Computed dH = -80.3\n Computed dH = -70\n";

class Robust : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        char tmpl[] = "/tmp/summary-robust-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Robust, SscountOnDamagedCtFiles) {
    std::mt19937 rng(101);
    // k % 3 walks through the three kinds of input, 15 runs for each.
    for (int k = 0; k < 45; ++k) {
        put(dir / "stdin", make_input(rng, Ct_sample, k % 3));
        expect_sound(run(dir, "sscount", {}), "sscount", "ct input " + std::to_string(k));
    }
}

TEST_F(Robust, HnumOnDamagedHelixFiles) {
    std::mt19937 rng(202);
    for (int k = 0; k < 45; ++k) {
        put(dir / "fort.21", make_input(rng, Helix_sample, k % 3));
        expect_sound(run(dir, "hnum", {}), "hnum", "helix input " + std::to_string(k));
    }
}

TEST_F(Robust, ThermoOnDamagedDgAndDhFiles) {
    std::mt19937 rng(303);
    for (int k = 0; k < 30; ++k) {
        put(dir / "r.dG", make_input(rng, Dg_sample, k % 3));
        // Dividing by 3 first makes the second kind change more slowly, so the first nine runs
        // cover all nine pairs; k = 5 gives kind 2 for dG and kind 1 for dh.
        put(dir / "r.dh", make_input(rng, Dh_sample, (k / 3) % 3));
        expect_sound(run(dir, "duplexthermo", {"r.dG", "r.dh", "37", "html", "1e-5"}),
                     "duplexthermo", "dG/dh input " + std::to_string(k));
        expect_sound(run(dir, "foldthermo", {"r.dG", "r.dh", "37"}), "foldthermo",
                     "dG/dh input " + std::to_string(k));
    }
}

TEST_F(Robust, ArgumentsThatAreNotNumbers) {
    put(dir / "r.dG", Dg_sample);
    put(dir / "r.dh", Dh_sample);
    const std::string values[] = {
        "", "x", "1e999", "nan", "inf", "-", "3,", "/", std::string(6000, '9')};
    for (const std::string& value : values) {
        // The same bad value replaces both 37 and 1e-5. Only its first 20 characters go into the
        // message, as one value has 6000 digits.
        expect_sound(run(dir, "duplexthermo", {"r.dG", "r.dh", value, "text", value}),
                     "duplexthermo", "argument '" + value.substr(0, 20) + "'");
        expect_sound(run(dir, "foldthermo", {"r.dG", "r.dh", value}), "foldthermo",
                     "argument '" + value.substr(0, 20) + "'");
    }
}

} // namespace
