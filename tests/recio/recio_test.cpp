// Record I/O layer: text fields, layouts, free format, channels, binary
// records and the ends of a run.

#include "recio/recio.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace recio;
namespace fs = std::filesystem;

namespace {

using testsupport::put;
using testsupport::slurp;

// Each test runs in a fresh directory with the layer set up anew.
class Recio : public ::testing::Test {
  protected:
    // Saves the starting directory before moving into the temporary one, because TearDown has to
    // go back there. The tests use bare names such as "in.txt", so they depend on this change of
    // directory. An empty path from the temporary directory stops the set-up before anything is
    // written elsewhere.
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        old = fs::current_path();
        fs::current_path(dir.path());
        // The arrays are writable because argv takes char*, and static so that they outlive SetUp.
        // "rtest" becomes the program name, which the death tests match at the start of each error
        // message. The fourth entry is an empty argument, which still counts as one.
        static char a0[] = "rtest", a1[] = "alpha", a2[] = "run.dh", a3[] = "";
        static char* argv[] = {a0, a1, a2, a3, nullptr};
        recio_init(4, argv);
    }
    // Closes channels 1 to 99 except 5 and 6, whether or not the test opened them, so no channel
    // carries over into the next test. A test may therefore end with channels still open.
    void TearDown() override {
        for (int ch = 1; ch < 100; ++ch)
            if (ch != 5 && ch != 6) close_channel(ch);
        // Leaves the temporary directory before the fixture is destroyed, since the dir member is
        // destroyed only after TearDown.
        fs::current_path(old);
    }
    // Writes under the layout to a file and returns what the file holds.
    std::string written(const ColumnLayout& layout, std::initializer_list<OutItem> items) {
        EXPECT_TRUE(open_channel(7, "w.txt", OpenStatus::unknown, Form::text, Access::write, true));
        write_fixed(7, layout, items);
        close_channel(7);
        return slurp("w.txt");
    }
    std::string free_written(std::initializer_list<OutItem> items) {
        EXPECT_TRUE(open_channel(7, "w.txt", OpenStatus::unknown, Form::text, Access::write, true));
        write_free(7, items);
        close_channel(7);
        return slurp("w.txt");
    }
    // Puts the data into in.txt and opens it on channel 8 for reading. A failed ASSERT here
    // returns from this helper only, so the calling test goes on after recording the failure.
    void open_input(const std::string& data, Form form = Form::text) {
        put("in.txt", data);
        ASSERT_TRUE(open_channel(8, "in.txt", OpenStatus::old_file, form, Access::read, true));
    }
    testsupport::TempDir dir{"recio-test"};
    fs::path old;
};

using RecioDeath = Recio;

// ---------------------------------------------------------------------------
// Text fields and arguments

TEST_F(Recio, ArgumentsAreCutPaddedOrBlank) {
    // The count leaves out the program name: argc is 4, so there are 3 arguments, the empty one
    // included.
    EXPECT_EQ(arg_count(), 3);
    // A padded field fixes the length of the result: "alpha" is cut to "alp" in three characters
    // and filled to "alpha   " in eight. Argument 4 lies past the last one and gives blanks, not
    // an error.
    PaddedText three(3), eight(8);
    get_arg(1, three);
    EXPECT_EQ(three.view(), "alp");
    get_arg(1, eight);
    EXPECT_EQ(eight.view(), "alpha   ");
    get_arg(4, eight);
    EXPECT_EQ(eight.view(), "        ");
    // A std::string destination takes the length of the argument, with no padding. A missing
    // argument empties it, so "run.dh" from the call before does not remain.
    std::string whole;
    get_arg(2, whole);
    EXPECT_EQ(whole, "run.dh");
    get_arg(9, whole);
    EXPECT_EQ(whole, "");
    EXPECT_EQ(program_name(), "rtest");
}

// Trailing blanks do not count in a comparison, but other white space does: "ab  " equals "ab",
// while "abc " and "abc\t" differ in the fourth character.
TEST_F(Recio, TextEqualPadsTheShorter) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"yes", "yes", true}, {"htm ", "html", false}, {"ab  ", "ab", true},     {"", "   ", true},
        {"a", "b", false},    {"abc", "abcd", false},  {"abc ", "abc\t", false},
    };
    // Each pair is compared both ways round, so the padding has to work whichever side is the
    // shorter.
    for (const Case& c : cases) {
        EXPECT_EQ(text_equal(c.a, c.b), c.equal) << c.a << "|" << c.b;
        EXPECT_EQ(text_equal(c.b, c.a), c.equal) << c.b << "|" << c.a;
    }
}

// Positions count from 1, and 0 means not found. The first match wins: in "a dG = b dG =" the
// pattern "dG =" starts at 3. Blanks in the pattern are significant, unlike in text_equal: "c  "
// is found in "abc  " at 3 but not in "abc".
TEST_F(Recio, TextIndexFindsTheWholePattern) {
    struct Case {
        std::string text, pattern;
        int pos;
    } cases[] = {
        {"run.dh    ", ".dh", 4}, {"no equals", "=", 0},  {"a dG = b dG =", "dG =", 3},
        {"ab", "abc", 0},         {"x dG =", " dG =", 2}, {"abc  ", "c  ", 3},
        {"abc", "c  ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_index(c.text, c.pattern), c.pos) << c.text;
}

TEST_F(Recio, TextCopyCutsOrPadsSubFields) {
    PaddedText f(10, "0123456789");
    // The bounds of sub count from 1 and include both ends, so sub(3, 5) covers "234". The text
    // "ab" fills two of those characters and a blank fills the third, while the characters around
    // them stay.
    text_copy(f.sub(3, 5), "ab");
    EXPECT_EQ(f.view(), "01ab 56789");
    // Two characters are available at 9 and 10, so "xyz" loses its last letter instead of running
    // past the field.
    text_copy(f.sub(9, 10), "xyz");
    EXPECT_EQ(f.view(), "01ab 567xy");
    text_copy(f, "");
    EXPECT_EQ(f.view(), std::string(10, ' '));
    EXPECT_EQ(PaddedText(4, "ab").trimmed(), "ab");
}

TEST_F(RecioDeath, SubFieldOutsideTheFieldIsARunError) {
    // The field has 4 characters and the sub-field would end at 5. EXPECT_EXIT runs the call in a
    // child process and matches its standard error, so the test itself survives the end of the
    // run.
    PaddedText f(4);
    EXPECT_EXIT(f.sub(3, 5), ::testing::ExitedWithCode(2), "^rtest: run error: sub-field");
}

// ---------------------------------------------------------------------------
// Fixed-column output

TEST_F(Recio, WriteFixedFormatsEachItemKind) {
    using namespace lay;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows worth tracing: a number too wide fills its field with asterisks, as 123 does in two
    // columns. A leading zero goes only when there is no room, so 0.5 is "0.5" in seven columns
    // and ".5" in two. Exact halves round away from zero, 0.25 to 0.3, but 0.35f is stored just
    // below the half and also gives 0.3. When items run out, literals are still written up to the
    // next field: "x=  1 y=". With items left over, the layout starts again on a new record.
    struct Case {
        const char* what;
        ColumnLayout layout;
        std::vector<OutItem> items;
        std::string record;
    } cases[] = {
        {"I right-justified", {I(5)}, {-42}, "  -42"},
        {"I overflow", {I(2)}, {123}, "**"},
        {"I negative overflow", {I(3)}, {-100}, "***"},
        {"I exactly full", {I(3)}, {-99}, "-99"},
        {"F rounds", {F(8, 1)}, {-225.05f}, "  -225.1"},
        {"F leading zero", {F(7, 1)}, {0.5f}, "    0.5"},
        {"F leading zero dropped", {F(2, 1)}, {0.5f}, ".5"},
        {"F negative leading zero dropped", {F(3, 1)}, {-0.5f}, "-.5"},
        {"F negative rounds to zero", {F(5, 1)}, {-0.04f}, " -0.0"},
        {"F negative zero", {F(5, 1)}, {-0.0f}, " -0.0"},
        {"F exact half up", {F(5, 1)}, {0.25f}, "  0.3"},
        {"F exact half away from zero", {F(5, 1)}, {-0.25f}, " -0.3"},
        {"F half of 12.25", {F(5, 1)}, {12.25f}, " 12.3"},
        {"F two decimals half", {F(6, 2)}, {0.125}, "  0.13"},
        {"F below half", {F(5, 1)}, {0.35f}, "  0.3"}, // 0.3499999940...
        {"F no decimals", {F(4, 0)}, {12.5}, " 13."},
        {"F overflow", {F(5, 1)}, {1000.0f}, "*****"},
        {"F not a number", {F(5, 1)}, {nan}, "*****"},
        {"F of an integer", {F(5, 1)}, {3}, "  3.0"},
        {"A as it stands", {A(4)}, {"ab  "}, "ab  "},
        {"A longer text cut", {A(2)}, {"abc"}, "ab"},
        {"repeat count", {I(3, 3)}, {1, 2, 3}, "  1  2  3"},
        {"literal ahead of the missing item", {lit("x="), I(3), lit(" y="), I(3)}, {1}, "x=  1 y="},
        {"literals only", {lit(" Enter name")}, {}, " Enter name"},
        {"slash splits", {lit("a"), slash(), lit("b")}, {}, "a\nb"},
        {"skip on output", {I(2), X(2), I(2)}, {1, 2}, " 1   2"},
        {"layout used again", {I(3)}, {1, 2}, "  1\n  2"},
        {"h-num line",
         {I(7, 4), F(7, 1)},
         {1, 2, 1, 10, 1.5f},
         "      1      2      1     10    1.5"},
    };
    // The same file is used for each case, and opening it for writing empties it. The file is read
    // only after close_channel, when the record is complete. The expected text leaves out the
    // final line feed, which is added in the comparison.
    for (Case& c : cases) {
        EXPECT_TRUE(open_channel(7, "w.txt", OpenStatus::unknown, Form::text, Access::write, true));
        write_fixed(7, c.layout, std::span<const OutItem>(c.items));
        close_channel(7);
        EXPECT_EQ(slurp("w.txt"), c.record + "\n") << c.what;
    }
}

TEST_F(Recio, WriteFixedTextFillsTheSubField) {
    using namespace lay;
    PaddedText line(20, "keep this part here!");
    // Positions 6 to 15 hold ten characters. The record "v=  2.3" has seven, so three blanks
    // follow and overwrite the old text there, while "keep " and "here!" outside the sub-field
    // stay. The value 2.25 is an exact half and rounds to 2.3.
    write_fixed_text(line.sub(6, 15), ColumnLayout{lit("v="), F(5, 1)}, {2.25f});
    EXPECT_EQ(line.view(), "keep v=  2.3   here!");
    // Here the record fills the seven characters exactly, so nothing is padded and the "  2.3" of
    // the first call remains behind it.
    write_fixed_text(line.sub(1, 7), ColumnLayout{lit("v="), F(5, 1)}, {2.25f});
    EXPECT_EQ(line.view(), "v=  2.3  2.3   here!");
}

// A whole record of text: the same bytes as write_fixed of one field of the
// text's length, blanks and all; on a binary channel it is the same error.
TEST_F(Recio, WriteRecordWritesTheTextAsOneRecord) {
    ASSERT_TRUE(open_channel(7, "rec.txt", OpenStatus::unknown, Form::text, Access::write, true));
    // Leading, inner and trailing blanks are all kept, and an empty text still makes a record of
    // its own, seen as the bare line feed in the expected file.
    write_record(7, " a  b ");
    write_record(7, "");
    write_fixed(7, ColumnLayout{lay::A(6)}, {std::string_view(" a  b ")});
    close_channel(7);
    EXPECT_EQ(slurp("rec.txt"), " a  b \n\n a  b \n");
}

TEST_F(RecioDeath, WriteRecordOnABinaryChannelIsARunError) {
    ASSERT_TRUE(open_channel(7, "rec.bin", OpenStatus::unknown, Form::binary, Access::write, true));
    // The message names write_fixed although the call is write_record, so the expected pattern
    // must follow the shared error text.
    EXPECT_EXIT(write_record(7, "x"), ::testing::ExitedWithCode(2),
                "^rtest: run error: write_fixed on channel 7");
}

TEST_F(RecioDeath, WriteFixedTextTooLongIsARunError) {
    PaddedText line(10);
    // Positions 5 to 10 hold six characters and the literal has seven. Unlike text_copy, which
    // cuts its text, a formatted record that does not fit ends the run.
    EXPECT_EXIT(write_fixed_text(line.sub(5, 10), ColumnLayout{lay::lit("1234567")}, {}),
                ::testing::ExitedWithCode(2),
                "^rtest: run error: write_fixed_text: record too long");
}

// ---------------------------------------------------------------------------
// Free-format output

TEST_F(Recio, WriteFreeBeginsWithABlank) {
    // A text of 105 characters checks that a long item stays in one record and is not broken over
    // lines.
    const std::string usage(105, 'u');
    // The record opens with one blank and a blank separates numbers, but text is added with
    // nothing in front of it. So 12, 3, " ", "A" gives " 12 3 A", where the blank before A is the
    // text item itself. Trailing blanks of a text are kept, as in " ab  c".
    struct Case {
        std::vector<OutItem> items;
        std::string record;
    } cases[] = {
        {{-5}, " -5"},
        {{1, 20}, " 1 20"},
        {{12, 3, " ", "A"}, " 12 3 A"},
        {{"STOP: No structures."}, " STOP: No structures."},
        {{"ab  ", "c"}, " ab  c"},
        {{usage}, " " + usage},
    };
    for (Case& c : cases) {
        EXPECT_TRUE(open_channel(7, "w.txt", OpenStatus::unknown, Form::text, Access::write, true));
        write_free(7, std::span<const OutItem>(c.items));
        close_channel(7);
        EXPECT_EQ(slurp("w.txt"), c.record + "\n");
    }
}

// ---------------------------------------------------------------------------
// Fixed-column input

TEST_F(Recio, ReadFixedIntegers) {
    // The field is five columns wide, so " title" after "   42" is not looked at. Blanks inside
    // the field are dropped, which turns " 1 2 " into 12, and an empty record reads as 0. A tab is
    // not a blank here and makes the number malformed, as does a sign without digits.
    struct Case {
        std::string record;
        std::int32_t value;
        ReadStatus status;
    } cases[] = {
        {"", 0, ReadStatus::ok},         {"   42 title", 42, ReadStatus::ok},
        {" 1 2 ", 12, ReadStatus::ok},   {"  -7", -7, ReadStatus::ok},
        {"+8", 8, ReadStatus::ok},       {"12a", 0, ReadStatus::error},
        {"1-2", 0, ReadStatus::error},   {"  -  ", 0, ReadStatus::error},
        {"\t5", 0, ReadStatus::error},   {"+-5", 0, ReadStatus::error},
        {"   42\r", 42, ReadStatus::ok},
    };
    for (const Case& c : cases) {
        open_input(c.record + "\n");
        std::int32_t v = 0;
        // With both report flags set, a malformed number comes back as a status. Without
        // report_errors the same input would end the run, as ReadErrorsWithoutReportAreRunErrors
        // shows.
        EXPECT_EQ(read_fixed(8, ColumnLayout{lay::I(5)}, {v}, report_eof | report_errors), c.status)
            << c.record;
        // The value is checked only after a good read; the test makes no promise about what the
        // destination holds after an error.
        if (c.status == ReadStatus::ok) {
            EXPECT_EQ(v, c.value) << c.record;
        }
        // The next case writes in.txt anew, so the channel is closed before its file is replaced.
        close_channel(8);
    }
}

TEST_F(Recio, ReadFixedTextFieldsAndRecords) {
    std::string longline(100, 'x');
    // Index 79 is column 80, the last one the field takes. The marker shows that the cut falls
    // exactly there, and the 20 characters beyond it must not turn up in the next read.
    longline[79] = 'E';
    open_input(longline + "\nsecond\r\nxyG 12\nlast without feed");
    PaddedText f(80);
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(80)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(f.view(), longline.substr(0, 80));
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(80)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(f.trimmed(), "second"); // carriage return before the feed dropped
    PaddedText c(1);
    std::int32_t n = -1;
    // From "xyG 12", X(2) passes over "xy", A(1) takes "G" and I(3) takes " 12". The skip uses up
    // no destination, so there are three layout entries but only two items.
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::X(2), lay::A(1), lay::I(3)}, {c, n}, report_eof),
              ReadStatus::ok);
    EXPECT_EQ(c.view(), "G");
    EXPECT_EQ(n, 12);
    // A last record without a line feed is still a full record. End of file is reported only by
    // the read after it.
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(80)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(f.trimmed(), "last without feed");
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(80)}, {f}, report_eof), ReadStatus::end_of_file);
}

TEST_F(Recio, ReadFixedEndOfFileAndSlash) {
    open_input("a\nb\n");
    PaddedText x(1), y(1);
    // The slash moves on to the next record within a single call, so x comes from the first line
    // and y from the second.
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(1), lay::slash(), lay::A(1)}, {x, y}, report_eof),
              ReadStatus::ok);
    EXPECT_EQ(x.view(), "a");
    EXPECT_EQ(y.view(), "b");
    // Reading again at the end of the file gives end_of_file each time, so a caller may repeat the
    // read without ending the run.
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(1)}, {x}, report_eof), ReadStatus::end_of_file);
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(1)}, {x}, report_eof), ReadStatus::end_of_file);
}

TEST_F(Recio, ReadFixedIntoAWholeNameKeepsTheLine) {
    // The line has 72 characters, 70 letters and 2 blanks, which is longer than the A(50) field
    // used to read it. A std::string destination receives the whole line with its trailing blanks,
    // where a PaddedText would be held to its length.
    std::string name(70, 'n');
    open_input(name + "  \n\n");
    std::string got;
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(50)}, {got}, report_eof), ReadStatus::ok);
    EXPECT_EQ(got, name + "  ");
    // The second record is empty and must replace the long name from the first read. The
    // comparison ignores trailing blanks, so the test leaves open whether the result is empty or
    // blank.
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(50)}, {got}, report_eof), ReadStatus::ok);
    EXPECT_TRUE(text_equal(got, ""));
}

TEST_F(Recio, ReadFixedText) {
    PaddedText letter(1);
    // Six columns are skipped and "G" stands in the seventh. In the second text, which has only
    // three characters, the field lies past the end and reads as a blank instead of keeping the
    // old letter.
    read_fixed_text("    1 G       0", ColumnLayout{lay::X(6), lay::A(1)}, {letter});
    EXPECT_EQ(letter.view(), "G");
    read_fixed_text("  1", ColumnLayout{lay::X(6), lay::A(1)}, {letter});
    EXPECT_EQ(letter.view(), " ");
}

// The visitor gets a view of complete lines and removes from its front what it has taken. What it
// leaves in the view stays unread on the channel. read_lines returns true when the visitor stopped
// it and false when no complete line is left.
TEST_F(Recio, ReadLinesHandsWholeLinesUntilTheVisitorStops) {
    open_input("one\r\ntwo\n\nfour\nfive\nsix");
    std::string seen;
    // Takes the first three lines, and leaves the rest of its block.
    auto take_three = [&](std::string_view& lines) {
        // The file is small enough for the first block to hold these three lines. A missing line
        // feed would make find return npos, and npos + 1 wraps to 0, so nothing would be taken.
        for (int k = 0; k < 3; ++k) {
            const std::size_t n = lines.find('\n') + 1;
            seen.append(lines.substr(0, n));
            lines.remove_prefix(n);
        }
        // True with lines still in the view ends the call, because the visitor did not take
        // everything.
        return true;
    };
    EXPECT_TRUE(read_lines(8, take_three));
    // The lines come as they stand in the file: the carriage return of the first is kept here,
    // while read_fixed drops it.
    EXPECT_EQ(seen, "one\r\ntwo\n\n");
    // The next read goes on after the last line taken.
    PaddedText f(4);
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(4)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(f.view(), "four");
    // A visitor that takes everything: the lines with a line feed only, the
    // last record, which has none, is left for the other reads.
    seen.clear();
    auto take_all = [&](std::string_view& lines) {
        seen.append(lines);
        lines = {};
        return true;
    };
    // The visitor never stops by itself, so the call runs until the complete lines are used up and
    // returns false. "six" has no line feed and is not handed over; the next read_fixed finds it
    // and pads it to four characters.
    EXPECT_FALSE(read_lines(8, take_all));
    EXPECT_EQ(seen, "five\n");
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(4)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(f.view(), "six ");
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(4)}, {f}, report_eof), ReadStatus::end_of_file);
}

TEST_F(Recio, ReadLinesGivesEveryLineOnceAcrossRefillsOfTheBuffer) {
    // Lines of varying length over several reads of the file; a visitor that
    // stops at each line holding a 7 and takes it by the general read.
    std::string text;
    // Lines of changing length, 0 to 12 letters and then the number, add up to about 2.5 million
    // bytes. Block ends therefore fall at many different places within lines, and the number makes
    // a lost or repeated line visible.
    for (int k = 0; k < 200000; ++k)
        text += std::string(static_cast<std::size_t>(k % 13), 'x') + std::to_string(k) + "\n";
    open_input(text);
    std::string seen;
    auto take_until_seven = [&](std::string_view& lines) {
        // Each block has to be non-empty and end in a line feed. The search below relies on it:
        // without a line feed, find would give npos and the line would come out empty, so the loop
        // would not advance.
        EXPECT_TRUE(!lines.empty() && lines.back() == '\n');
        while (!lines.empty()) {
            const std::string_view line = lines.substr(0, lines.find('\n') + 1);
            // The line holding a 7 is not removed from the view, so it is the first unread record
            // when read_fixed is called in the loop below.
            if (line.find('7') != std::string_view::npos) return true;
            seen.append(line);
            lines.remove_prefix(line.size());
        }
        return true;
    };
    // The longest line has 12 letters and 6 digits, 18 characters, so a field of 40 never cuts
    // one.
    PaddedText whole(40);
    // Alternates the two ways of reading on one channel, which works only if both share the same
    // position. The loop ends when read_lines finds no more complete lines and returns false.
    while (read_lines(8, take_until_seven)) {
        ASSERT_EQ(read_fixed(8, ColumnLayout{lay::A(40)}, {whole}, report_eof), ReadStatus::ok);
        // read_fixed drops the line feed and pads to 40 characters. Both changes are undone here
        // so that the collected text can be compared with the file byte for byte.
        seen.append(trim_right(whole.view()));
        seen += '\n';
    }
    EXPECT_EQ(seen, text);
    // A visitor that stops once all its lines are taken ends the call.
    open_input("a\nb\n");
    // Returning false stops the call even though nothing is left in the view. The result is still
    // true, since the visitor ended it, and the lines taken count as read: the next read is at the
    // end of the file.
    auto take_block = [&](std::string_view& lines) {
        lines = {};
        return false;
    };
    EXPECT_TRUE(read_lines(8, take_block));
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(4)}, {whole}, report_eof), ReadStatus::end_of_file);
}

TEST_F(RecioDeath, ReadErrorsWithoutReportAreRunErrors) {
    open_input("12x\n");
    std::int32_t v;
    // report_eof covers the end of the file only, so a malformed number still ends the run. The
    // message gives the routine, the channel and the file name.
    EXPECT_EXIT(read_fixed(8, ColumnLayout{lay::I(5)}, {v}, report_eof),
                ::testing::ExitedWithCode(2),
                "^rtest: run error: read_fixed on channel 8 \\(in.txt\\): malformed number\n$");
    // Channel 9 was never opened, so the read goes to "fort.9", which holds no record. With
    // report_none even the end of the file ends the run.
    EXPECT_EXIT(read_fixed(9, ColumnLayout{lay::I(5)}, {v}, report_none),
                ::testing::ExitedWithCode(2),
                "^rtest: run error: read_fixed on channel 9 \\(fort.9\\): end of file\n$");
    EXPECT_EXIT(read_free_text("abc", {v}), ::testing::ExitedWithCode(2),
                "^rtest: run error: read_free_text on text \"abc\": malformed number\n$");
    // The text is all blanks and appears in the message without them, as an empty pair of quotes.
    // Running out of text is told apart from a malformed number.
    EXPECT_EXIT(read_free_text("   ", {v}), ::testing::ExitedWithCode(2),
                "^rtest: run error: read_free_text on text \"\": end of text\n$");
}

TEST_F(RecioDeath, RecordsPastTheLimitAreRunErrors) {
    // Long records are held whole up to 64 MiB; a longer one ends the run
    // cleanly instead of exhausting memory.
    std::string big((std::size_t(64) << 20) + 10, 'x');
    // The first record, 3 MiB long, is within the limit and the second is 10 bytes over it. The
    // first shows that length alone is no error, even when just four characters are wanted.
    open_input(big.substr(0, 3 << 20) + "\n" + big);
    PaddedText f(4);
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(4)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(f.view(), "xxxx");
    EXPECT_EXIT(read_fixed(8, ColumnLayout{lay::A(4)}, {f}, report_eof),
                ::testing::ExitedWithCode(2),
                "^rtest: run error: read_fixed on channel 8 \\(in.txt\\): record too long\n$");
}

// ---------------------------------------------------------------------------
// Free-format input

TEST_F(Recio, ReadFreeRealsAndIntegersFromText) {
    // A value ends at a blank, a tab or a comma, and what follows the last one needed is not
    // looked at: "-80.3 x" gives -80.3. A number too small for a float, such as 1e-60, becomes 0
    // without an error, while one too large is malformed, as ReadFreeMalformedValues shows with
    // 1e99.
    struct Case {
        std::string text;
        float value;
    } reals[] = {{"37", 37.0f},  {"-12.5", -12.5f}, {"1e-5", 1e-5f},
                 {" .5 ", 0.5f}, {"+2.", 2.0f},     {"3E2,", 300.0f},
                 {"\t7", 7.0f},  {"1e-60", 0.0f},   {"-80.3 x", -80.3f}};
    for (const Case& c : reals) {
        // Starts from a value that no case expects, so a read that stores nothing would be
        // noticed.
        float v = -1;
        read_free_text(c.text, {v});
        EXPECT_EQ(v, c.value) << c.text;
    }
    std::int32_t a = 0, b = 0, p = 0, h = 0;
    // Four destinations take 0, 2, 0 and 1; the two nines are surplus and are ignored.
    read_free_text("  0    2    0    1 9 9", {a, b, p, h});
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(h, 1);
    // Commas with or without blanks and tabs around them count as one separator. The four digits
    // are packed into one number, 4567, so that a single comparison checks both values and order.
    read_free_text("4, 5 ,6,\t7", {a, b, p, h});
    EXPECT_EQ(a * 1000 + b * 100 + p * 10 + h, 4567);
    a = b = 9;
    read_free_text("3 / 4", {a, b});
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 9); // the slash ends the read; b keeps its value
}

TEST_F(Recio, ReadFreeIntegerLists) {
    // All three destinations start at 9, so a 9 in the table mostly means the value was left
    // alone. "1,,3" has an empty value in the middle and gives 1, 9, 3, and ",2,3" leaves the
    // first alone. Repeated tabs make no empty value. In "1 \t, 2 9" the last 9 is really read.
    // Leading zeros are allowed, and both ends of the 32-bit range are accepted.
    struct Case {
        std::string text;
        std::int32_t a, b, c;
    } cases[] = {
        {"1 2 3", 1, 2, 3},
        {"1,2,3", 1, 2, 3},
        {"1 , 2 ,3", 1, 2, 3},
        {"1,,3", 1, 9, 3},
        {",2,3", 9, 2, 3},
        {"1\t2\t\t3", 1, 2, 3},
        {"1 \t, 2 9", 1, 2, 9},
        {"1 2 /", 1, 2, 9},
        {"            1            -2           +3", 1, -2, 3},
        {"0000000000000000000000042 -2147483648 2147483647", 42, -2147483647 - 1, 2147483647},
        {"4 5 6 7 8", 4, 5, 6},
    };
    for (const Case& c : cases) {
        std::int32_t a = 9, b = 9, d = 9;
        read_free_text(c.text, {a, b, d});
        EXPECT_EQ(a, c.a) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
        EXPECT_EQ(d, c.c) << c.text;
    }
    // A comma ending one record and a comma opening the next: an empty value.
    open_input("1,\n,3\n");
    std::int32_t a = 9, b = 9, d = 9;
    // The end of the first record does not use up the comma before it. Together the two commas
    // enclose an empty value, so b stays 9 and the sum is 100 + 90 + 3 = 193.
    EXPECT_EQ(read_free(8, {a, b, d}, report_eof), ReadStatus::ok);
    EXPECT_EQ(a * 100 + b * 10 + d, 193);
}

TEST_F(Recio, ReadFreeMalformedValues) {
    // These fail for different reasons: a part without digits as in "e5", "1e" and "-", characters
    // left over as in "1.2.3" and "5x", and a value beyond the range of a float, 1e99.
    const char* bad_reals[] = {"abc", "1.2.3", "e5", "1e", "-", "1e99", "5x"};
    for (const char* t : bad_reals) {
        open_input(std::string(t) + "\n");
        float v;
        EXPECT_EQ(read_free(8, {v}, report_eof | report_errors), ReadStatus::error) << t;
        close_channel(8);
    }
    // A decimal point is not accepted for an integer. 2147483648 and -2147483649 are each one step
    // outside the 32-bit range. In the last entry the zeros are skipped, but the digits after them
    // are still too large.
    const char* bad_ints[] = {
        "1.5", "3000000000", "12a",         "+",
        "--1", "2147483648", "-2147483649", "000000000000000000000099999999999"};
    for (const char* t : bad_ints) {
        open_input(std::string(t) + "\n");
        std::int32_t v;
        EXPECT_EQ(read_free(8, {v}, report_eof | report_errors), ReadStatus::error) << t;
        close_channel(8);
    }
}

TEST_F(Recio, ReadFreeSpansRecords) {
    // Empty and blank records are passed over while values are missing. So a is taken from the
    // third line and b from the fifth, after another empty one.
    open_input("\n   \n 1\n\n2 3 extra\n4\n");
    std::int32_t a = 0, b = 0;
    EXPECT_EQ(read_free(8, {a, b}, report_eof), ReadStatus::ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // The rest of "2 3 extra" is skipped: the next read starts on "4".
    EXPECT_EQ(read_free(8, {a}, report_eof), ReadStatus::ok);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(read_free(8, {a}, report_eof), ReadStatus::end_of_file);
}

// ---------------------------------------------------------------------------
// Channels

TEST_F(Recio, OpenStatusesAndNames) {
    // Opening with old_file demands that the file is there. The failure comes back as false
    // because the last argument asks for a report, and the attempt must not create the file.
    EXPECT_FALSE(
        open_channel(7, "absent.txt", OpenStatus::old_file, Form::text, Access::read, true));
    EXPECT_FALSE(fs::exists("absent.txt"));
    // A name of blanks alone has nothing left once the trailing blanks are dropped, so the open
    // fails.
    EXPECT_FALSE(open_channel(7, "     ", OpenStatus::unknown, Form::text, Access::write, true));
    fs::create_directory("adir");
    EXPECT_FALSE(open_channel(7, "adir", OpenStatus::unknown, Form::text, Access::write, true));
    EXPECT_TRUE(
        open_channel(7, "made.txt   ", OpenStatus::unknown, Form::text, Access::write, true));
    close_channel(7);
    EXPECT_TRUE(fs::exists("made.txt")); // trailing blanks are not part of the name
    // A name of 200 characters must reach the file system whole. If it were cut, the slurp below
    // would not find the file under its full name.
    std::string longname(300, 'L');
    EXPECT_TRUE(open_channel(7, longname.substr(0, 200), OpenStatus::unknown, Form::text,
                             Access::write, true));
    write_free(7, {1});
    close_channel(7);
    EXPECT_EQ(slurp(longname.substr(0, 200)), " 1\n");
}

TEST_F(Recio, WrittenFilesAreCutAfterTheLastRecord) {
    put("old.txt", "aaaa\nbbbb\ncccc\n");
    ASSERT_TRUE(open_channel(7, "old.txt", OpenStatus::unknown, Form::text, Access::write, true));
    // One record of two bytes replaces fifteen bytes of old content, and none of it may remain
    // behind the new end.
    write_fixed(7, ColumnLayout{lay::lit("x")});
    close_channel(7);
    EXPECT_EQ(slurp("old.txt"), "x\n");

    put("kept.txt", "aaaa\nbbbb\n");
    ASSERT_TRUE(open_channel(7, "kept.txt", OpenStatus::old_file, Form::text, Access::read, true));
    PaddedText f(4);
    // The channel is closed with a record still unread. The cut after the last record applies to
    // written files only, so this one keeps both lines.
    EXPECT_EQ(read_fixed(7, ColumnLayout{lay::A(4)}, {f}, report_eof), ReadStatus::ok);
    close_channel(7);
    EXPECT_EQ(slurp("kept.txt"), "aaaa\nbbbb\n");
}

TEST_F(Recio, UnopenedChannelsUseFortFiles) {
    // Channel 21 is used without an open, so the layer finds the file by the channel number,
    // "fort.21". Rewinding goes back to its first record.
    put("fort.21", "first\nsecond\n");
    PaddedText f(10);
    EXPECT_EQ(read_fixed(21, ColumnLayout{lay::A(10)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(read_fixed(21, ColumnLayout{lay::A(10)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(f.trimmed(), "second");
    rewind_channel(21);
    EXPECT_EQ(read_fixed(21, ColumnLayout{lay::A(10)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(f.trimmed(), "first");
    // Writing works the same way: the first write to channel 22 creates "fort.22".
    write_fixed(22, ColumnLayout{lay::I(3)}, {7});
    close_channel(22);
    EXPECT_EQ(slurp("fort.22"), "  7\n");
    // A closed channel can be opened again on another file.
    put("other.txt", "zz\n");
    close_channel(21);
    ASSERT_TRUE(
        open_channel(21, "other.txt", OpenStatus::old_file, Form::text, Access::read, true));
    EXPECT_EQ(read_fixed(21, ColumnLayout{lay::A(10)}, {f}, report_eof), ReadStatus::ok);
    EXPECT_EQ(f.trimmed(), "zz");
}

TEST_F(Recio, InputsNeedNoWriteAccess) {
    // Immutable and append-only files are read; skipped where the file
    // system or the user cannot set the attributes.
    for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        put("in.txt", "first\n");
        // This descriptor is separate from the channel. It is needed to set the attribute and
        // stays open until the attribute has been removed again.
        const int fd = ::open("in.txt", O_RDONLY);
        ASSERT_GE(fd, 0);
        int flags = 0;
        // The flags are read first so that the other attributes are kept. The comma expression
        // adds the new flag and then writes the set back; it is not evaluated if reading failed.
        const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        // GTEST_SKIP returns from the test, so the descriptor is closed before it.
        if (!set) {
            ::close(fd);
            GTEST_SKIP() << "file attributes cannot be set here";
        }
        // The results are kept and checked later, so the attribute is removed whatever the
        // outcome.
        const bool opened =
            open_channel(8, "in.txt", OpenStatus::old_file, Form::text, Access::read, true);
        PaddedText f(5);
        const ReadStatus st =
            opened ? read_fixed(8, ColumnLayout{lay::A(5)}, {f}, report_eof) : ReadStatus::error;
        close_channel(8);
        // Clearing the flag comes before the checks because in.txt must be written again for the
        // next flag, and an immutable file could not be deleted with the temporary directory.
        flags &= ~flag;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
        EXPECT_TRUE(opened) << flag;
        EXPECT_EQ(st, ReadStatus::ok) << flag;
        EXPECT_EQ(f.view(), "first");
    }
}

TEST_F(Recio, FilesOpenedForWritingAreEmptiedAtTheOpen) {
    put("out.txt", "old content\n");
    ASSERT_TRUE(open_channel(7, "out.txt", OpenStatus::unknown, Form::text, Access::write, true));
    // Read while the channel is still open and nothing has been written, which shows that the open
    // empties the file and not the first record or the close.
    EXPECT_EQ(slurp("out.txt"), "");
    close_channel(7);
    EXPECT_EQ(slurp("out.txt"), "");
}

TEST_F(Recio, AChannelUsedBothWaysIsOpenedForBoth) {
    // Read, then written at the first unread record; the rest is cut.
    put("in.txt", "aaaa\nbbbb\ncccc\n");
    ASSERT_TRUE(open_channel(8, "in.txt", OpenStatus::old_file, Form::text, Access::read, true));
    PaddedText f(4);
    EXPECT_EQ(read_fixed(8, ColumnLayout{lay::A(4)}, {f}, report_eof), ReadStatus::ok);
    // The write has to land directly after the one record handed out, even if the layer has read
    // further ahead. "bbbb" is replaced by "x" and "cccc" is cut at the close.
    write_fixed(8, ColumnLayout{lay::lit("x")});
    close_channel(8);
    EXPECT_EQ(slurp("in.txt"), "aaaa\nx\n");
    // A "fort.N" file first written, then rewound and read back.
    write_fixed(23, ColumnLayout{lay::I(3)}, {7});
    // The record just written must be in the file before reading starts, since there is no close
    // in between.
    rewind_channel(23);
    std::int32_t v = 0;
    EXPECT_EQ(read_fixed(23, ColumnLayout{lay::I(3)}, {v}, report_eof), ReadStatus::ok);
    EXPECT_EQ(v, 7);
    close_channel(23);
}

TEST_F(RecioDeath, AFileReadIsNeverOpenedForWriting) {
    put("in.txt", "keep\n");
    // A hard link is a second name for the same file, so comparing names would not be enough to
    // recognise it.
    ASSERT_EQ(::link("in.txt", "hard.txt"), 0);
    ASSERT_TRUE(open_channel(8, "in.txt", OpenStatus::old_file, Form::text, Access::read, true));
    close_channel(8); // read earlier in the run counts as well
    // For both names the message gives in.txt and channel 8, the name and channel it was read
    // under, while the part in parentheses is the name now being opened.
    for (const char* name : {"in.txt", "hard.txt"})
        EXPECT_EXIT(open_channel(7, name, OpenStatus::unknown, Form::text, Access::write, true),
                    ::testing::ExitedWithCode(2),
                    std::string("^rtest: run error: open_channel on channel 7 \\(") + name +
                        "\\): would overwrite in.txt, read on channel 8\n$");
    // The run has to end before the open empties the file, or the content would already be gone.
    EXPECT_EQ(slurp("in.txt"), "keep\n");
}

TEST_F(RecioDeath, FailedOpenWithoutReportIsARunError) {
    EXPECT_EXIT(
        open_channel(7, "absent.txt", OpenStatus::old_file, Form::text, Access::read, false),
        ::testing::ExitedWithCode(2),
        "^rtest: run error: open_channel on channel 7 \\(absent.txt\\): cannot open: ");
}

// ---------------------------------------------------------------------------
// Binary records

std::string le32(std::int32_t v) {
    // Builds the four bytes lowest first, whatever the byte order of the machine. The shift is
    // done on the unsigned value so that the sign plays no part: -100 is 0xffffff9c and gives 9c
    // ff ff ff.
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[k] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xff);
    return s;
}

// Frames the data with its length in front and behind, four bytes each. A trailer of 0 or more
// replaces the second length, to make a record whose two lengths disagree; a negative one means
// the real size.
std::string record(const std::string& data, std::int32_t trailer = -1) {
    return le32(static_cast<std::int32_t>(data.size())) + data +
           le32(trailer < 0 ? static_cast<std::int32_t>(data.size()) : trailer);
}

TEST_F(Recio, BinaryRecordsAreFramedByTheirLength) {
    // The first record holds 4 + 4 + 2 + 2 bytes that are asked for and 7 more, "surplus". The
    // second carries -100 with a trailing length of 12345, and the third has no data at all.
    open_input(record(le32(3) + le32(-100) + "\xff\xff" + "xy" + "surplus") +
                   record(std::string("\x9c\xff\xff\xff", 4), 12345) + record(""),
               Form::binary);
    std::int32_t n = 0, vmin = 0;
    std::int16_t e = 0;
    char text[2];
    // Each item is an address, a count and the size of one element. The items are filled one after
    // the other from a single record.
    EXPECT_EQ(read_binary(8, {{&n, 1, 4}, {&vmin, 1, 4}, {&e, 1, 2}, {text, 1, 2}}, report_errors),
              ReadStatus::ok);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(vmin, -100);
    EXPECT_EQ(e, -1);
    EXPECT_EQ(std::string(text, 2), "xy");
    // The surplus was skipped; the trailing length is not compared.
    EXPECT_EQ(read_binary(8, {{&vmin, 1, 4}}, report_errors), ReadStatus::ok);
    EXPECT_EQ(vmin, -100);
    // An item with a count of 0 needs no bytes, so the empty record satisfies it and is used up.
    EXPECT_EQ(read_binary(8, {{&n, 0, 4}}, report_errors), ReadStatus::ok);
    EXPECT_EQ(read_binary(8, {{&n, 1, 4}}, report_errors | report_eof), ReadStatus::end_of_file);
}

TEST_F(Recio, BinaryShortRecordsAndTruncatedFiles) {
    // The read asks for 8 bytes. A whole record with fewer, or a negative length, is an error; a
    // file that stops before the record is complete is an end of file. That holds even when just
    // the trailing length is incomplete and all the data is there.
    struct Case {
        const char* what;
        std::string file;
        ReadStatus status;
    } cases[] = {
        {"record shorter than asked", record(std::string(7, 'a')), ReadStatus::error},
        {"negative length", le32(-4) + "abcd", ReadStatus::error},
        {"ends inside the data", le32(8) + "abcd", ReadStatus::end_of_file},
        {"ends inside the trailer", le32(8) + "abcdefgh" + "\x08", ReadStatus::end_of_file},
        {"ends inside the length", "\x08\x00", ReadStatus::end_of_file},
        {"empty file", "", ReadStatus::end_of_file},
    };
    for (const Case& c : cases) {
        open_input(c.file, Form::binary);
        std::int32_t v[2] = {0, 0};
        EXPECT_EQ(read_binary(8, {{v, 2, 4}}, report_errors | report_eof), c.status) << c.what;
        close_channel(8);
    }
}

TEST_F(Recio, LargeBinaryRecordsAreReadAndSkippedWhole) {
    const std::size_t n = 3 << 20;
    std::string big(n, '\0');
    // The bytes change from one position to the next, so data put together from several reads in
    // the wrong place would not compare equal.
    for (std::size_t k = 0; k < n; ++k)
        big[k] = static_cast<char>(k * 7);
    open_input(record(big) + record(big) + record(le32(42)), Form::binary);
    std::vector<char> got(n);
    EXPECT_EQ(read_binary(8, {{got.data(), n, 1}}, report_errors), ReadStatus::ok);
    EXPECT_EQ(std::string(got.data(), n), big);
    char first;
    // Takes one byte of the second large record; the remaining 3 MiB less one byte must be skipped
    // exactly, or the following read would not find the record with 42.
    EXPECT_EQ(read_binary(8, {{&first, 1, 1}}, report_errors), ReadStatus::ok);
    std::int32_t v = 0;
    EXPECT_EQ(read_binary(8, {{&v, 1, 4}}, report_errors), ReadStatus::ok);
    EXPECT_EQ(v, 42);
}

TEST_F(Recio, ItemsWithoutDestinationSkipTheirBytes) {
    open_input(record(le32(1) + le32(2) + le32(3)) + record(le32(4)), Form::binary);
    std::int32_t v = 0;
    // A null address skips count times size bytes, here 2 * 4 = 8, so v receives the third number.
    EXPECT_EQ(read_binary(8, {{nullptr, 2, 4}, {&v, 1, 4}}, report_errors), ReadStatus::ok);
    EXPECT_EQ(v, 3);
    // Skipped bytes count in the record: past its end they are a short record.
    EXPECT_EQ(read_binary(8, {{nullptr, 5, 1}}, report_errors), ReadStatus::error);
    // The record that was too short has been used up by the failed read, so the next one meets the
    // end of the file.
    EXPECT_EQ(read_binary(8, {{&v, 1, 4}}, report_errors | report_eof), ReadStatus::end_of_file);
}

TEST_F(Recio, WrittenBinaryRecordsReadBack) {
    // A header, a large record of zeros, a matrix of 16-bit entries large
    // enough to go out from the caller's memory, and an empty record.
    const std::int32_t head[3] = {3, -100, 7};
    const char text[5] = {'a', 'b', 'c', 'd', 'e'};
    std::vector<std::int16_t> matrix(300000);
    for (std::size_t k = 0; k < matrix.size(); ++k)
        matrix[k] = static_cast<std::int16_t>(k * 37 - 20000);
    ASSERT_TRUE(open_channel(9, "out.bin", OpenStatus::unknown, Form::binary, Access::write, true));
    EXPECT_TRUE(write_binary(9, {{head, 3, 4}, {text, 5, 1}}, report_errors));
    // A null address on output writes zeros: 705425 elements of 4 bytes make 2821700 bytes without
    // any memory for them in the caller.
    EXPECT_TRUE(write_binary(9, {{nullptr, 705425, 4}}, report_errors));
    EXPECT_TRUE(write_binary(9, {{matrix.data(), matrix.size(), 2}}, report_errors));
    // No items give a record of length 0, which still takes 8 bytes in the file for its two
    // lengths.
    EXPECT_TRUE(write_binary(9, std::initializer_list<BinOutItem>{}, report_errors));
    close_channel(9);
    const std::string file = slurp("out.bin");
    // The first record has 3 * 4 + 5 = 17 bytes of data between two lengths of 4 bytes.
    EXPECT_EQ(file.substr(0, 4 + 17 + 4),
              record(le32(3) + le32(-100) + le32(7) + "abcde")); // little-endian framing
    // Adds up the four records, each with 8 bytes for its lengths, so surplus or missing bytes
    // anywhere would show.
    EXPECT_EQ(file.size(), (8 + 17) + (8 + 2821700) + (8 + 600000) + 8u);

    ASSERT_TRUE(open_channel(8, "out.bin", OpenStatus::old_file, Form::binary, Access::read, true));
    std::int32_t got[3] = {0, 0, 0};
    char t[5];
    EXPECT_EQ(read_binary(8, {{got, 3, 4}, {t, 5, 1}}, report_errors), ReadStatus::ok);
    EXPECT_EQ(got[1], -100);
    EXPECT_EQ(std::string(t, 5), "abcde");
    // Filled with ones beforehand, so the zeros counted below can only have come from the file.
    std::vector<std::int32_t> zeros(705425, 1);
    EXPECT_EQ(read_binary(8, {{zeros.data(), zeros.size(), 4}}, report_errors), ReadStatus::ok);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0), 705425);
    std::vector<std::int16_t> back(matrix.size());
    EXPECT_EQ(read_binary(8, {{back.data(), back.size(), 2}}, report_errors), ReadStatus::ok);
    EXPECT_EQ(back, matrix);
    // Reading without items takes the empty record, and only the second such read reaches the end
    // of the file.
    EXPECT_EQ(read_binary(8, {}, report_errors), ReadStatus::ok);
    EXPECT_EQ(read_binary(8, {}, report_errors | report_eof), ReadStatus::end_of_file);
}

TEST_F(Recio, RewrittenBinaryFilesAreCutAfterTheLastRecord) {
    // The old 5000 bytes must shrink to 12: a length, the number and the length again.
    put("old.bin", std::string(5000, 'x'));
    ASSERT_TRUE(open_channel(9, "old.bin", OpenStatus::unknown, Form::binary, Access::write, true));
    const std::int32_t v = 42;
    EXPECT_TRUE(write_binary(9, {{&v, 1, 4}}, report_errors));
    close_channel(9);
    EXPECT_EQ(slurp("old.bin"), record(le32(42)));
}

TEST_F(RecioDeath, FailedBinaryWritesAreReported) {
    // On Linux each write to /dev/full fails with ENOSPC, which gives a full disk on demand.
    ASSERT_TRUE(
        open_channel(9, "/dev/full", OpenStatus::old_file, Form::binary, Access::write, true));
    std::vector<char> big(1 << 20, 'b');
    // A small and a large record are both tried, and each must fail in the call itself and not at
    // a later close. errno is set to 0 first, so the value checked comes from this write.
    for (std::size_t size : {std::size_t(10), big.size()}) {
        errno = 0;
        EXPECT_FALSE(write_binary(9, {{big.data(), size, 1}}, report_errors));
        EXPECT_EQ(errno, ENOSPC);
    }
    EXPECT_EXIT(write_binary(9, {{big.data(), 10, 1}}, report_none), ::testing::ExitedWithCode(2),
                "^rtest: run error: write_binary on channel 9 \\(/dev/full\\): write failed: ");
    // 2^31 bytes is one more than a signed 32-bit length can hold. The null address lets the test
    // ask for that much without allocating it.
    EXPECT_EXIT(write_binary(9, {{nullptr, std::size_t(1) << 31, 1}}, report_none),
                ::testing::ExitedWithCode(2), "write_binary on channel 9 .*: record too long");
    // Channel 7 was never opened and is therefore a text channel on "fort.7". Using the wrong kind
    // of channel ends the run even with report_errors, which covers failed writes.
    EXPECT_EXIT(write_binary(7, {{big.data(), 1, 1}}, report_errors), ::testing::ExitedWithCode(2),
                "write_binary on channel 7 \\(fort.7\\): binary write on a text channel");
}

TEST_F(Recio, NextBinaryRecordLengthOfARegularFile) {
    open_input(record("abcdef") + record(std::string(3 << 20, 'm')) + le32(1000) + "xyz",
               Form::binary);
    BinaryRecordLength r = binary_record_length(8);
    // known tells that the layer could find out what lies ahead, and has_length that a complete
    // length is there. The length is meaningful only with both.
    EXPECT_TRUE(r.known && r.has_length);
    EXPECT_EQ(r.length, 6);
    char c;
    // Reading one byte uses up the whole record of six, so the next query is about the second
    // record.
    EXPECT_EQ(read_binary(8, {{&c, 1, 1}}, report_errors), ReadStatus::ok);
    r = binary_record_length(8); // the length lies in the read buffer
    EXPECT_TRUE(r.known && r.has_length);
    EXPECT_EQ(r.length, 3 << 20);
    // available counts what follows the length in the file: the 3 MiB of data, its trailing length
    // of 4, the next length of 4 and the 3 bytes "xyz".
    EXPECT_EQ(r.available, (3 << 20) + 4 + 4 + 3);
    EXPECT_EQ(read_binary(8, {{nullptr, 3 << 20, 1}}, report_errors), ReadStatus::ok);
    r = binary_record_length(8); // past the buffer, after a skip
    EXPECT_TRUE(r.known && r.has_length);
    EXPECT_EQ(r.length, 1000);
    // Three bytes are left for a record that claims 1000, so a caller can tell from the query that
    // it is cut short, before reading or reserving memory.
    EXPECT_EQ(r.available, 3);
    // The query reads nothing: the record is still there to be read.
    EXPECT_EQ(read_binary(8, {}, report_errors | report_eof), ReadStatus::end_of_file);
    close_channel(8);

    // With fewer than four bytes left the size is still known, but there is no complete length to
    // report.
    for (const std::string& data : {std::string(), std::string("\x01\x00\x00")}) {
        open_input(data, Form::binary);
        r = binary_record_length(8);
        EXPECT_TRUE(r.known);
        EXPECT_FALSE(r.has_length);
        close_channel(8);
    }
}

TEST_F(Recio, NextBinaryRecordLengthOfAPipeIsUnknown) {
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    // Opening a pipe for reading alone waits for a writer. On Linux, opening it for both does not
    // wait, and this descriptor then serves as the writer.
    const int writer = ::open("pipe", O_RDWR); // so that the read-only open does not wait
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(open_channel(8, "pipe", OpenStatus::old_file, Form::binary, Access::read, true));
    // A pipe has no size to ask for, so the query answers that it does not know, without waiting
    // for data.
    EXPECT_FALSE(binary_record_length(8).known);
    close_channel(8);
    ::close(writer);
}

TEST_F(RecioDeath, BinaryEndOfFileWithoutReportIsARunError) {
    open_input("", Form::binary);
    std::int32_t v;
    // report_errors does not cover the end of the file; without report_eof it ends the run.
    EXPECT_EXIT(read_binary(8, {{&v, 1, 4}}, report_errors), ::testing::ExitedWithCode(2),
                "^rtest: run error: read_binary on channel 8 \\(in.txt\\): end of file\n$");
}

// ---------------------------------------------------------------------------
// Ends of a run

TEST_F(RecioDeath, EndsOfTheRun) {
    // A stop is a normal end with status 0, and its message is printed only if there is text.
    // exit_run passes on its status and prints nothing, while run_error gives 2, the status all
    // the death tests expect for errors.
    EXPECT_EXIT(stop_run("done"), ::testing::ExitedWithCode(0), "^STOP done statement executed\n$");
    EXPECT_EXIT(stop_run(""), ::testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(exit_run(3), ::testing::ExitedWithCode(3), "^$");
    EXPECT_EXIT(run_error("hnum", 21, "fort.21", "bad helix"), ::testing::ExitedWithCode(2),
                "^rtest: run error: hnum on channel 21 \\(fort.21\\): bad helix\n$");
}

TEST_F(RecioDeath, EndingTheRunFlushesAndCutsFiles) {
    put("out.txt", "old content that is longer\n");
    ASSERT_TRUE(open_channel(7, "out.txt", OpenStatus::unknown, Form::text, Access::write, true));
    write_free(7, {"kept"});
    // The run ends in a child process, and the file is read back without closing channel 7 here.
    // The new record must be complete and the longer old content gone, with no call to
    // close_channel in the test.
    EXPECT_EXIT(stop_run("x"), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp("out.txt"), " kept\n");
    put("out.txt", "old content that is longer\n");
    ASSERT_TRUE(open_channel(7, "out.txt", OpenStatus::unknown, Form::text, Access::write, true));
    write_free(7, {"before error"});
    // An error must keep what was written before it just as a normal stop does, so the output up
    // to the failure can still be read.
    EXPECT_EXIT(run_error("test", -1, "boom"), ::testing::ExitedWithCode(2), "boom");
    EXPECT_EQ(slurp("out.txt"), " before error\n");
}

} // namespace
