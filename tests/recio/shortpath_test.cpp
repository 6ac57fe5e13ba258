// The short paths of the reads (plain text layouts, lists of plain integers)
// against the general path: on tables of awkward records both must give the
// same values, statuses and run errors.

#include "recio/recio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace recio;
namespace fs = std::filesystem;

namespace {

void put(const std::string& name, const std::string& data) {
    std::ofstream out(name, std::ios::binary);
    out << data;
}

class ShortPath : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/recio-short-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old = fs::current_path();
        fs::current_path(dir);
        static char a0[] = "rtest";
        static char* argv[] = {a0, nullptr};
        recio_init(1, argv);
    }
    void TearDown() override {
        use_short_paths(true);
        for (int ch = 1; ch < 100; ++ch)
            if (ch != 5 && ch != 6) close_channel(ch);
        fs::current_path(old);
        fs::remove_all(dir);
    }
    std::string dir;
    fs::path old;
};

// What a read_free_text of n integers did: the values, or the exit status
// and the diagnostic of the run error that ended it.
struct FreeResult {
    int status = -1;
    std::string diagnostic;
    std::vector<std::int32_t> values;
    bool operator==(const FreeResult&) const = default;
};

std::string read_all(int fd) {
    std::string s;
    char buf[4096];
    ssize_t k;
    while ((k = ::read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(k));
    return s;
}

// Runs the read in a child process, since a malformed value ends the run.
FreeResult free_text_result(const std::string& text, std::size_t n, bool short_paths) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        ::close(err[0]);
        ::dup2(err[1], 2);
        use_short_paths(short_paths);
        std::vector<std::int32_t> v(n, 77);
        std::vector<InItem> items;
        for (std::int32_t& x : v)
            items.emplace_back(x);
        read_free_text(text, items);
        ssize_t w = ::write(out[1], v.data(), n * sizeof(std::int32_t));
        ::_exit(w == static_cast<ssize_t>(n * sizeof(std::int32_t)) ? 0 : 9);
    }
    ::close(out[1]);
    ::close(err[1]);
    FreeResult r;
    std::string data = read_all(out[0]);
    r.diagnostic = read_all(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 100 + WTERMSIG(ws);
    r.values.resize(data.size() / sizeof(std::int32_t));
    if (!data.empty()) std::memcpy(r.values.data(), data.data(), data.size());
    return r;
}

// Records of integers with everything the free format allows or refuses:
// blanks and tabs of every length, commas, slashes, signs, leading zeros,
// numbers of up to and past seven digits, values at and past the 32-bit
// limits, other characters right after digits, short texts and texts that
// end in the middle of a list.
const char* const Integer_texts[] = {
    "       0    2  400    1",
    "       0    2  400    1                                                  ",
    "    1 G       0    2    0    1",
    "  399  401    2  400 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9",
    "1 2 3 4",
    "1234567 7654321 1000000 9999999                                   ",
    "12345678 87654321 2 3                                             ",
    "0000000 0000001 00000000000000000000042 4                         ",
    "2147483647 2147483648 1 2                                         ",
    "-2147483648 -2147483649 1 2                                       ",
    "99999999999 1 2 3                                                 ",
    "       +5      -6       7       8                                 ",
    "        5        6        7        8                              ",
    "               5                       6        7     8           ",
    "1\t2\t3\t4                                                          ",
    "   1 \t 2\t\t3 \t4                                                  ",
    "1,2,3,4                                                           ",
    "1 , 2 ,3 ,4                                                       ",
    "1,,3,4                                                            ",
    ",2,3,4                                                            ",
    "1 2 /                                                             ",
    "1 2/3 4                                                           ",
    "/ 1 2 3 4                                                         ",
    "1 2 3/                                                            ",
    "1 2 3 4/                                                          ",
    "1 2 x 4                                                           ",
    "1 2 3x 4                                                          ",
    "1 2 3 4x                                                          ",
    "1 2 1.5 4                                                         ",
    "1 2 3\r4                                                          ",
    "1 2 3\x80"
    "4                                                     ",
    "1 2 3 \xff                                                         ",
    "1 2 3:4 5                                                         ",
    "1 2 3;4 5                                                         ",
    "1 2 - 4                                                           ",
    "1 2 + 4                                                           ",
    "1 2 --3 4                                                         ",
    "1 2 3",
    "1 2",
    "",
    "          ",
    "       0    2",
    "                 12",
    "                                                            1 2 3 4",
    "1 2 3 4                                                          5",
    "1          2 3 4",
};

TEST_F(ShortPath, FreeTextIntegerListsReadAsTheGeneralPath) {
    for (const char* text : Integer_texts) {
        for (std::size_t n = 1; n <= 6; ++n) {
            FreeResult general = free_text_result(text, n, false);
            FreeResult shortp = free_text_result(text, n, true);
            EXPECT_EQ(shortp, general) << "text \"" << text << "\", " << n << " items: status "
                                       << shortp.status << "/" << general.status << "\n"
                                       << shortp.diagnostic << general.diagnostic;
        }
    }
}

TEST_F(ShortPath, FreeTextShortPathValues) {
    // The values themselves, so that both paths are checked, not just alike.
    struct Case {
        const char* text;
        std::vector<std::int32_t> values;
    } cases[] = {
        {"       0    2  400    1                  ", {0, 2, 400, 1}},
        {"1234567 0000042 7 12345678               ", {1234567, 42, 7, 12345678}},
        {"  9 8,7 /                                ", {9, 8, 7, 77}},
        {"  1   -2   +3  2147483647                ", {1, -2, 3, 2147483647}},
    };
    for (const Case& c : cases) {
        FreeResult r = free_text_result(c.text, c.values.size(), true);
        EXPECT_EQ(r.status, 0) << c.text << r.diagnostic;
        EXPECT_EQ(r.values, c.values) << c.text;
    }
    FreeResult bad = free_text_result("  1 2 3x 4                  ", 4, true);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.diagnostic,
              "rtest: run error: read_free_text on text \"  1 2 3x 4\": malformed number\n");
}

TEST_F(ShortPath, FreeChannelListsSpanRecordsAsTheGeneralPath) {
    // The same records from a channel: a list may go on over later records,
    // and a failed read reports its status.
    const std::string data = "1 2\n3 4 5 6 7 8\n\n  9\t10\n11,12 /\n13 14 15 16x\n"
                             "         1          2          3          4\n-5 6 7 8\n";
    put("in.txt", data);
    for (std::size_t n : {1u, 2u, 3u, 4u, 6u}) {
        std::vector<std::string> seen[2];
        for (int mode = 0; mode < 2; ++mode) {
            use_short_paths(mode == 1);
            ASSERT_TRUE(open_channel(8, "in.txt", OpenStatus::old_file, Form::text, true));
            for (;;) {
                std::vector<std::int32_t> v(n, 77);
                std::vector<InItem> items;
                for (std::int32_t& x : v)
                    items.emplace_back(x);
                ReadStatus st = read_free(8, items, report_eof | report_errors);
                std::string line = std::to_string(static_cast<int>(st));
                for (std::int32_t x : v)
                    line += " " + std::to_string(x);
                seen[mode].push_back(line);
                if (st != ReadStatus::ok) break;
            }
            close_channel(8);
        }
        EXPECT_EQ(seen[1], seen[0]) << n << " items";
    }
}

// Records of a file as the plain text layouts must read them: without the
// line feed and a carriage return before it, cut or padded to the width.
std::vector<std::string> expected_fields(const std::string& data, std::size_t skip,
                                         std::size_t width, std::size_t field) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        std::string rec = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? data.size() : nl + 1;
        if (!rec.empty() && rec.back() == '\r') rec.pop_back();
        std::string f = skip < rec.size() ? rec.substr(skip, width) : "";
        f.resize(field, ' ');
        out.push_back(f.substr(0, field));
    }
    return out;
}

TEST_F(ShortPath, PlainTextLayoutsReadRecordsAsTheGeneralPath) {
    // Lines of every length around the blocks of 16 and 64 bytes the search
    // for line feeds uses, lines past 80 columns, carriage returns, empty
    // lines, and enough of them to cross the read buffer's refills; the last
    // line has no line feed.
    std::string data;
    for (int i = 0; i < 60000; ++i) {
        std::size_t len = static_cast<std::size_t>((i * 37) % 150);
        std::string line;
        for (std::size_t k = 0; k < len; ++k)
            line += static_cast<char>('!' + (i + k) % 90);
        if (i % 7 == 3) line += '\r';
        if (i % 11 == 5) line += "\r\r";
        data += line + "\n";
    }
    data += "    1 G  last line without feed";
    put("in.txt", data);
    struct Shape {
        ColumnLayout layout;
        std::size_t skip, width, field;
    } shapes[] = {
        {ColumnLayout{lay::A(80)}, 0, 80, 80},
        {ColumnLayout{lay::X(6), lay::A(1)}, 6, 1, 1},
        {ColumnLayout{lay::A(5)}, 0, 5, 3},
        {ColumnLayout{lay::A(5)}, 0, 5, 9},
        {ColumnLayout{lay::X(70), lay::A(20)}, 70, 20, 20},
        {ColumnLayout{lay::A(1)}, 0, 1, 1},
    };
    for (const Shape& s : shapes) {
        const std::vector<std::string> want = expected_fields(data, s.skip, s.width, s.field);
        for (int mode = 0; mode < 2; ++mode) {
            use_short_paths(mode == 1);
            ASSERT_TRUE(open_channel(8, "in.txt", OpenStatus::old_file, Form::text, true));
            PaddedText f(s.field);
            std::size_t k = 0;
            while (read_fixed(8, s.layout, {f}, report_eof) == ReadStatus::ok) {
                ASSERT_LT(k, want.size());
                ASSERT_EQ(f.view(), want[k]) << "record " << k << ", short paths " << mode;
                ++k;
            }
            EXPECT_EQ(k, want.size()) << "short paths " << mode;
            close_channel(8);
        }
    }
}

TEST_F(ShortPath, LastRecordAfterManyEmptyLinesEndsAtTheData) {
    // Over a megabyte of empty lines, so that the read buffer has held line
    // feeds past the end of its last, shorter fill; the last record has no
    // line feed and must end where the file ends.
    std::string data(1536 * 1024, '\n');
    data += "    1 G       0    1";
    put("in.txt", data);
    for (int mode = 0; mode < 2; ++mode) {
        use_short_paths(mode == 1);
        ASSERT_TRUE(open_channel(8, "in.txt", OpenStatus::old_file, Form::text, true));
        PaddedText f(80);
        std::size_t k = 0;
        while (read_fixed(8, ColumnLayout{lay::A(80)}, {f}, report_eof) == ReadStatus::ok &&
               k <= 1536 * 1024)
            ++k;
        EXPECT_EQ(k, 1536u * 1024 + 1) << "short paths " << mode;
        EXPECT_EQ(f.trimmed(), "    1 G       0    1") << "short paths " << mode;
        close_channel(8);
    }
}

TEST_F(ShortPath, PlainTextLayoutsReadTextsAsTheGeneralPath) {
    const char* texts[] = {"",        "     ",    "    1 G       0", "  1",
                           "      A", "abcdefgh", "\t\t\t\t\t\tT"};
    struct Shape {
        ColumnLayout layout;
        std::size_t field;
    } shapes[] = {
        {ColumnLayout{lay::X(6), lay::A(1)}, 1},
        {ColumnLayout{lay::X(6), lay::A(1)}, 3},
        {ColumnLayout{lay::A(4)}, 6},
        {ColumnLayout{lay::A(4)}, 2},
        {ColumnLayout{lay::X(2), lay::A(0)}, 2},
    };
    for (const char* t : texts) {
        for (const Shape& s : shapes) {
            PaddedText general(s.field, "????????"), shortp(s.field, "????????");
            use_short_paths(false);
            read_fixed_text(t, s.layout, {general});
            use_short_paths(true);
            read_fixed_text(t, s.layout, {shortp});
            EXPECT_EQ(shortp.view(), general.view()) << "\"" << t << "\"";
        }
    }
}

} // namespace
