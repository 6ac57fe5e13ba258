// The reads on awkward records: free-format integer lists against what the
// format says of them (an independent reading of the same rules), and plain
// text layouts over records of every length, on texts and channels alike.

#include "recio/recio.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace recio;
using testsupport::put;
namespace fs = std::filesystem;

namespace {

class ShortPath : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        old = fs::current_path();
        fs::current_path(dir.path());
        static char a0[] = "rtest";
        static char* argv[] = {a0, nullptr};
        recio_init(1, argv);
    }
    void TearDown() override {
        for (int ch = 1; ch < 100; ++ch)
            if (ch != 5 && ch != 6) close_channel(ch);
        fs::current_path(old);
    }
    testsupport::TempDir dir{"recio-short"};
    fs::path old;
};

// What a free-format read of n integers gives: the values (77 where none was
// read), or how it failed ("end of text" or "malformed number").
struct FreeResult {
    std::string failure;
    std::vector<std::int32_t> values;
    bool operator==(const FreeResult&) const = default;
};

std::ostream& operator<<(std::ostream& os, const FreeResult& r) {
    os << "[" << r.failure << "]";
    for (std::int32_t v : r.values)
        os << " " << v;
    return os;
}

// The format's rules read from the records recs from record r on (r is left
// on the record after the last one used): values end at blanks, tabs,
// commas and slashes; one comma after a value is a separator, another an
// empty value; a slash ends the list; records end up to the next value; an
// integer is an optional sign and digits within 32 bits.
FreeResult expected_free_ints(const std::vector<std::string>& recs, std::size_t& r, std::size_t n) {
    FreeResult res{"", std::vector<std::int32_t>(n, 77)};
    if (r >= recs.size()) return {"end of text", res.values};
    std::string rec = recs[r++];
    std::size_t p = 0;
    auto blanks = [&] {
        while (p < rec.size() && (rec[p] == ' ' || rec[p] == '\t'))
            ++p;
    };
    static const std::regex integer("([+-]?)0*([0-9]+)");
    bool after_value = false;
    for (std::size_t k = 0; k < n; ++k) {
        blanks();
        if (after_value && p < rec.size() && rec[p] == ',') ++p, blanks();
        after_value = true;
        while (p == rec.size()) {
            if (r >= recs.size()) return {"end of text", res.values};
            rec = recs[r++];
            p = 0;
            blanks();
        }
        if (rec[p] == '/') return res;
        if (rec[p] == ',') {
            ++p;
            after_value = false;
            continue;
        }
        const std::size_t q = std::min(rec.find_first_of(" \t,/", p), rec.size());
        const std::string tok = rec.substr(p, q - p);
        p = q;
        std::smatch m;
        if (!std::regex_match(tok, m, integer) || m[2].length() > 10)
            return {"malformed number", res.values};
        const long long v = (m[1] == "-" ? -1 : 1) * std::stoll(m[2]);
        if (v < INT32_MIN || v > INT32_MAX) return {"malformed number", res.values};
        res.values[k] = static_cast<std::int32_t>(v);
    }
    return res;
}

// What read_free_text does with the text, run in a child process since a
// failed read ends the run.
FreeResult free_text_result(const std::string& text, std::size_t n) {
    std::vector<std::int32_t> v(n, 77);
    testsupport::ChildResult c = testsupport::run_in_child([&] {
        std::vector<InItem> items;
        for (std::int32_t& x : v)
            items.emplace_back(x);
        read_free_text(text, items);
        for (std::int32_t x : v)
            std::printf(" %d", x);
    });
    FreeResult r;
    if (c.returned()) {
        std::istringstream in(c.out);
        for (std::int32_t x; in >> x;)
            r.values.push_back(x);
        return r;
    }
    EXPECT_TRUE(c.exited && c.status == 2) << c.err;
    const std::string tail = "\": ";
    const std::size_t at = c.err.rfind(tail);
    if (at != std::string::npos) r.failure = c.err.substr(at + tail.size());
    if (!r.failure.empty() && r.failure.back() == '\n') r.failure.pop_back();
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

TEST_F(ShortPath, FreeTextIntegerListsReadAsTheFormatSays) {
    for (const char* text : Integer_texts) {
        for (std::size_t n = 1; n <= 6; ++n) {
            std::size_t r = 0;
            FreeResult want = expected_free_ints({text}, r, n);
            if (!want.failure.empty()) want.values.clear();
            EXPECT_EQ(free_text_result(text, n), want)
                << "text \"" << text << "\", " << n << " items";
        }
    }
}

TEST_F(ShortPath, FreeTextIntegerValues) {
    // The values themselves, so that the reading of the rules is checked too.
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
        EXPECT_EQ(free_text_result(c.text, c.values.size()), (FreeResult{"", c.values})) << c.text;
        std::size_t r = 0;
        EXPECT_EQ(expected_free_ints({c.text}, r, c.values.size()), (FreeResult{"", c.values}));
    }
    testsupport::ChildResult bad = testsupport::run_in_child([] {
        std::int32_t a, b, c, d;
        read_free_text("  1 2 3x 4                  ", {a, b, c, d});
    });
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err,
              "rtest: run error: read_free_text on text \"  1 2 3x 4\": malformed number\n");
}

TEST_F(ShortPath, FreeChannelListsSpanRecords) {
    // The same rules over the records of a channel: a list may go on over
    // later records, each read starts on a fresh record, and a failed read
    // reports its status.
    const std::vector<std::string> recs = {"1 2",
                                           "3 4 5 6 7 8",
                                           "",
                                           "  9\t10",
                                           "11,12 /",
                                           "13 14 15 16x",
                                           "         1          2          3          4",
                                           "-5 6 7 8"};
    std::string data;
    for (const std::string& r : recs)
        data += r + "\n";
    put("in.txt", data);
    for (std::size_t n : {1u, 2u, 3u, 4u, 6u}) {
        ASSERT_TRUE(
            open_channel(8, "in.txt", OpenStatus::old_file, Form::text, Access::read, true));
        std::size_t r = 0;
        for (;;) {
            std::vector<std::int32_t> v(n, 77);
            std::vector<InItem> items;
            for (std::int32_t& x : v)
                items.emplace_back(x);
            const ReadStatus st = read_free(8, items, report_eof | report_errors);
            FreeResult want = expected_free_ints(recs, r, n);
            const ReadStatus want_st = want.failure.empty()            ? ReadStatus::ok
                                       : want.failure == "end of text" ? ReadStatus::end_of_file
                                                                       : ReadStatus::error;
            ASSERT_EQ(st, want_st) << n << " items, record " << r;
            if (st != ReadStatus::ok) break;
            EXPECT_EQ(v, want.values) << n << " items, record " << r;
        }
        close_channel(8);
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

TEST_F(ShortPath, PlainTextLayoutsReadRecordsWholeOrCut) {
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
        ASSERT_TRUE(
            open_channel(8, "in.txt", OpenStatus::old_file, Form::text, Access::read, true));
        PaddedText f(s.field);
        std::size_t k = 0;
        while (read_fixed(8, s.layout, {f}, report_eof) == ReadStatus::ok) {
            ASSERT_LT(k, want.size());
            ASSERT_EQ(f.view(), want[k]) << "record " << k;
            ++k;
        }
        EXPECT_EQ(k, want.size());
        close_channel(8);
    }
}

TEST_F(ShortPath, LastRecordAfterManyEmptyLinesEndsAtTheData) {
    // Over a megabyte of empty lines, so that the read buffer has held line
    // feeds past the end of its last, shorter fill; the last record has no
    // line feed and must end where the file ends.
    std::string data(1536 * 1024, '\n');
    data += "    1 G       0    1";
    put("in.txt", data);
    ASSERT_TRUE(open_channel(8, "in.txt", OpenStatus::old_file, Form::text, Access::read, true));
    PaddedText f(80);
    std::size_t k = 0;
    while (read_fixed(8, ColumnLayout{lay::A(80)}, {f}, report_eof) == ReadStatus::ok &&
           k <= 1536 * 1024)
        ++k;
    EXPECT_EQ(k, 1536u * 1024 + 1);
    EXPECT_EQ(f.trimmed(), "    1 G       0    1");
    close_channel(8);
}

TEST_F(ShortPath, PlainTextLayoutsReadTexts) {
    const char* texts[] = {"",        "     ",    "    1 G       0", "  1",
                           "      A", "abcdefgh", "\t\t\t\t\t\tT"};
    struct Shape {
        ColumnLayout layout;
        std::size_t skip, width, field;
    } shapes[] = {
        {ColumnLayout{lay::X(6), lay::A(1)}, 6, 1, 1},
        {ColumnLayout{lay::X(6), lay::A(1)}, 6, 1, 3},
        {ColumnLayout{lay::A(4)}, 0, 4, 6},
        {ColumnLayout{lay::A(4)}, 0, 4, 2},
        {ColumnLayout{lay::X(2), lay::A(0)}, 2, 0, 2},
    };
    for (const char* t : texts) {
        for (const Shape& s : shapes) {
            PaddedText got(s.field, "????????");
            read_fixed_text(t, s.layout, {got});
            EXPECT_EQ(got.view(),
                      expected_fields(std::string(t) + "\n", s.skip, s.width, s.field).at(0))
                << "\"" << t << "\"";
        }
    }
}

} // namespace
