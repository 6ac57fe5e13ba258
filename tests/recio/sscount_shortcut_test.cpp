// sscount's fast path (plain base lines converted where they lie) against
// the general reads it stands for: on tables of awkward ct files and on
// random ones, sscount and the same count made by the column and
// free-format reads alone must give the same output, diagnostic and status.

#include "recio/recio.h"
#include "summary/sscount.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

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

// The count by the general reads alone: each base line read whole in its 80
// columns, its letter and integers by the column and free-format reads; a
// base's historical number, unpaired count and letter kept by its position.
void general_sscount() {
    const ColumnLayout header{lay::I(5)}, whole{lay::A(80)}, letter_at{lay::X(6), lay::A(1)};
    auto stop = [](const char* message) {
        write_free(6, {message});
        exit_run(1);
    };
    std::map<std::int32_t, std::tuple<std::int32_t, long long, char>> base;
    PaddedText line(80), letter(1);
    std::int32_t n = 0, bases = 0;
    for (long long done = 0;; ++done) {
        if (read_fixed(5, header, {n}, report_eof) == ReadStatus::end_of_file) {
            if (done == 0) stop("STOP: No structures.");
            write_free(6, {done});
            for (const auto& [i, b] : base)
                write_free(6,
                           {std::get<0>(b), std::get<1>(b), " ", std::string(1, std::get<2>(b))});
            exit_run(0);
        }
        if (done == 0) bases = n;
        if (n != bases) stop("STOP: Incorrect header in ct file.");
        for (std::int32_t i = 0; i < bases; ++i) {
            if (read_fixed(5, whole, {line}, report_eof) == ReadStatus::end_of_file)
                stop("STOP: Truncated .ct file.");
            std::int32_t previous = 0, next = 0, partner = 0, hist = 0;
            read_fixed_text(line, letter_at, {letter});
            read_free_text(line.sub(8, 80), {previous, next, partner, hist});
            auto& [h, unpaired, l] = base[i];
            h = hist;
            l = letter.view()[0];
            unpaired += partner == 0;
        }
    }
}

// Runs a count in a child process on the given standard input.
Outcome run_count(const std::string& input, void (*count)()) {
    testsupport::ChildResult c = testsupport::run_in_child(
        [count] {
            static char a0[] = "sscount";
            static char* argv[] = {a0, nullptr};
            recio_init(1, argv);
            count();
        },
        input);
    return {c.exited ? c.status : 100 + c.signal, c.out, c.err};
}

// sscount and the general reads agree; returns the run for further checks.
Outcome same_both_ways(const std::string& input) {
    Outcome fast = run_count(input, sscount);
    Outcome general = run_count(input, general_sscount);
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
    // Plain by the free format, but not by the fast path's narrower rules.
    "    1 G 0 2 123456789 1",
    "    1 G 0 2 0 123456789",
    "    1 G 0 2 00000000 00000042",
    "    1 G 0 2 0 1   ",
    "    1 G 0 2 0 1  \r",
    "    1 5 0 2 0 1",
    "    1 G                          0    2    0    1",
    "    1 G 0 2 0 1                                        ",
};

// Plain base lines that follow a line under test, so that it lies well
// inside the input read so far, not at its end. The first has a blank for
// its letter, so that from column 7 of a short line before it the text looks
// like a plain base line.
const std::string Three_plain_lines = "    2         1    3    0    2\n"
                                      "    3 A       2    4    0    3\n"
                                      "    4 U       3    5    0    4\n";

TEST(SscountFastPath, TrickyBaseLinesAgreeWithTheGeneralReads) {
    int run_errors = 0, counted = 0;
    for (const char* line : Tricky_lines) {
        for (const char* end : {"\n", ""}) {
            Outcome r = same_both_ways(std::string("    1 title\n") + line + end);
            if (r.status == 2) ++run_errors;
            if (r.status == 0) ++counted;
        }
        same_both_ways(std::string("    4 title\n") + line + "\n" + Three_plain_lines);
    }
    // A last integer starting at each column around 80, the columns past 80
    // holding more digits or other characters.
    for (std::size_t col = 70; col <= 82; ++col) {
        for (const char* rest : {"12345", "1x", "9,", "1\t"}) {
            std::string line = "    1 G 0 2 0";
            line.resize(col - 1, ' ');
            Outcome r = same_both_ways("    1\n" + line + rest + "\n");
            if (r.status == 0) ++counted;
            same_both_ways("    4\n" + line + rest + "\n" + Three_plain_lines);
        }
    }
    // Both outcomes occur, so the table reaches the short cut and the
    // general reads alike.
    EXPECT_GT(run_errors, 10);
    EXPECT_GT(counted, 10);
}

TEST(SscountFastPath, ResultsOfPlainAndOddLines) {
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

TEST(SscountFastPath, RandomCtFilesAgreeWithTheGeneralReads) {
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

// Plain lines and odd ones in files of five bases: the fast path and the
// general reads give the same counts.
TEST(SscountFastPath, PlainValuesAreThoseOfTheFreeFormatRead) {
    std::mt19937 rng(7);
    int counted = 0;
    for (int file = 0; file < 200; ++file) {
        std::string ct = "    5 structure\n";
        for (int t = 0; t < 5; ++t) {
            std::string line = random_line(rng);
            if ((file + t) % 2 == 0)
                line = "    1 G " + std::to_string(rng() % 10000000) + " 2 " +
                       std::to_string(rng() % 3) + "    " + std::to_string(rng() % 1000);
            ct += line + "\n";
        }
        if (same_both_ways(ct).status == 0) ++counted;
    }
    EXPECT_GT(counted, 5); // some files get through whole
}

// A ct file larger than one read of the input, its plain lines of varying
// widths mixed with lines that only the general reads take (tabs, commas,
// carriage returns, nine digits, more words, values near column 80), so
// that plain lines, other lines and the ends of what has been read meet at
// every offset.
TEST(SscountFastPath, LargeFilesAgreeWithTheGeneralReads) {
    for (unsigned seed : {11u, 12u}) {
        std::mt19937 rng(seed);
        auto pick = [&](unsigned n) { return rng() % n; };
        const int bases = 40 + static_cast<int>(pick(30));
        std::string ct;
        for (int s = 0; ct.size() < 1500000; ++s) {
            ct += "   " + std::to_string(bases) + " ENERGY = -" + std::to_string(s) + "\n";
            for (int b = 1; b <= bases; ++b) {
                const std::string i = std::to_string(b), p = std::to_string(pick(3) * b);
                const std::string pad(pick(4), ' ');
                switch (pick(60)) {
                case 0:
                    ct += "    1 G\t" + i + "\t2\t" + p + "\t" + i + "\n";
                    break;
                case 1:
                    ct += "    1 C " + i + ",2," + p + "," + i + "\n";
                    break;
                case 2:
                    ct += "    1 A 1 2 " + p + " " + i + "\r\n";
                    break;
                case 3:
                    ct += "    1 U 123456789 2 " + p + " " + i + "\n";
                    break;
                case 4:
                    ct += "    1 G 1 2 " + p + " " + i + " 17 more words\n";
                    break;
                case 5:
                    ct += "    1 G" + std::string(60, ' ') + "1 2 " + p + " " + i + "\n";
                    break;
                default:
                    ct += std::string(5 - i.size(), ' ') + i + ' ' + "ACGU"[pick(4)] + pad + "   " +
                          std::to_string(b - 1) + pad + " " + std::to_string(b + 1) + "  " + p +
                          pad + " " + i + "\n";
                }
            }
        }
        const Outcome r = same_both_ways(ct);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

} // namespace
