// Unit tests of the vek spine: tokenizer, integer words, argument check,
// command recognition and registries.
#include "vekcommand.h"
#include "vekerror.h"
#include "vekregistry.h"
#include "vekrun.h"
#include "vektoken.h"
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs one line through vektokenize and returns its words as owned strings. On the way it checks
// the contract the other tests lean on: entries past the count stay null, and vekargdestroy
// returns the count it was given and nulls the entries it released.
std::vector<std::string> tokenize(const std::string& text) {
    // The tokenizer takes a writable char pointer, so the text is copied into a buffer with its
    // own terminating NUL.
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    vekwords words = {};
    int count = vektokenize(line.data(), words);
    // The words must be copied out before vekargdestroy, which leaves the entries null.
    std::vector<std::string> out(words, words + count);
    for (int i = count; i < VEK_MAXWORDS; i++)
        EXPECT_EQ(words[i], nullptr);
    EXPECT_EQ(vekargdestroy(count, words), count);
    for (int i = 0; i < count; i++)
        EXPECT_EQ(words[i], nullptr);
    return out;
}

// Captures what a call writes to the error stream.
template <typename F> std::string errorsof(F call) {
    // Output goes through the global Fp_err, so it is pointed at a temporary file for the length
    // of the call and put back before returning.
    FILE* saved = Fp_err;
    Fp_err = tmpfile();
    call();
    std::string text;
    // A stream opened for update needs a repositioning call between writing and reading; this one
    // also goes back to the first byte.
    rewind(Fp_err);
    // c is an int so that a 0xff byte in the output is not taken for EOF.
    for (int c; (c = fgetc(Fp_err)) != EOF;)
        text += static_cast<char>(c);
    fclose(Fp_err);
    Fp_err = saved;
    return text;
}

struct TokenCase {
    const char* line;
    std::vector<std::string> words;
};

TEST(Tokenizer, SplitsWordsAndQuotes) {
    // A line without words still gives one empty word, so the count is 1 and not 0. A quote opens
    // a string only at the start of a word: "ab"cd splits into ab and cd, while ab"cd" stays one
    // word with its quotes. The literal with \x0b is written in pieces because a following b or c
    // would be read as another hex digit.
    const TokenCase cases[] = {
        {"line img 0 0 10 10 black\n", {"line", "img", "0", "0", "10", "10", "black"}},
        {" \t line   img\t\t0  \t \n", {"line", "img", "0"}},
        {"string img gdfontsmall 5 5 \"Hello, world\" black",
         {"string", "img", "gdfontsmall", "5", "5", "Hello, world", "black"}},
        {"\"\"", {""}},
        {"", {""}},
        {"   \t \r\n", {""}},
        {"\n", {""}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"ab\"cd\"", {"ab\"cd\""}},
        {"\"ab  \"", {"ab  "}},
        {"\"a\"\"b\" c", {"a", "b", "c"}},
        {"x \"\" y", {"x", "", "y"}},
        {"a\x0b"
         "b\x0c"
         "c\rd",
         {"a", "b", "c", "d"}},
        {"\xe9t\xe9 caf\xc3\xa9", {"\xe9t\xe9", "caf\xc3\xa9"}},
        // Control bytes that are no blank, long words, bytes over 0x7f.
        {"a\x01b c\x1f\x7f!d", {"a\x01b", "c\x1f\x7f!d"}},
        {"filledrectangle img 1 2", {"filledrectangle", "img", "1", "2"}},
        {"abcdefg hijklmno\tpqrstuvwxyz0123456789 x",
         {"abcdefg", "hijklmno", "pqrstuvwxyz0123456789", "x"}},
        {"\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0e\x0f\x10 z",
         {"\x01\x02\x03\x04\x05\x06\x07\x08", "\x0e\x0f\x10", "z"}},
        {"12345678 \xff\xfe\xba\xb0 ends", {"12345678", "\xff\xfe\xba\xb0", "ends"}},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokenize(c.line), c.words) << c.line;
}

// Fills the vector to its limit, so no null entry is left behind the last word. The blank after
// w99 must not count as the start of a 101st word.
TEST(Tokenizer, HundredWordsFit) {
    std::string line;
    for (int i = 0; i < VEK_MAXWORDS; i++)
        line += "w" + std::to_string(i) + " ";
    std::vector<std::string> words = tokenize(line);
    ASSERT_EQ(words.size(), 100u);
    EXPECT_EQ(words[99], "w99");
}

// One word plus VEK_MAXWORDS more, which is one over the limit.
std::string hundredandone() {
    std::string line = "w";
    for (int i = 0; i < VEK_MAXWORDS; i++)
        line += " w";
    return line;
}

// A bad line ends the program with status 1, so each case runs as a death test. The case starting
// with # shows that quotes are checked before a line is known to be a comment.
TEST(TokenizerDeath, RefusesBadLines) {
    struct {
        std::string line;
        const char* message;
    } cases[] = {
        {"\"ab", "Unterminated string"},
        {"# \"ab", "Unterminated string"},
        {"x \"", "Unterminated string"},
        {hundredandone(), "too many words"},
    };
    for (auto& c : cases) {
        // The pattern is a regular expression, so the literal brackets around the message are
        // escaped.
        std::string pattern = std::string("vek error is \\[") + c.message + "\\]";
        EXPECT_EXIT(tokenize(c.line), testing::ExitedWithCode(1), pattern) << c.line;
    }
}

TEST(Tokenizer, EchoLine) {
    char a[] = "line", b[] = "", c[] = "a b";
    char* words[] = {a, b, c};
    // Each word is shown in angle brackets, which keeps an empty word visible and a word with a
    // blank in one piece.
    EXPECT_EQ(errorsof([&] { vekshowvector(3, words); }), "<line><><a b>\n");
    EXPECT_EQ(errorsof([&] { vekshowvector(1, words + 1); }), "<>\n");
}

TEST(IntegerWords, ConvertLikeAtoiWithinAnInt) {
    // Conversion stops at the first byte that is no digit, and a word without digits gives 0. The
    // limit is on the value and not on the length: 0002147483647 has 13 digits and still fits.
    const struct {
        const char* word;
        int value;
    } cases[] = {
        {"0", 0},
        {"17", 17},
        {"-17", -17},
        {"+5", 5},
        {"-", 0},
        {"+", 0},
        {"", 0},
        {"x", 0},
        {"12abc", 12},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"0002147483647", INT_MAX},
        {"123456789", 123456789},
        {"1234567890", 1234567890},
        {"999999999", 999999999},
        {"12 3", 12},
        {" 42", 42},
        {"-0", 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(vekint(c.word), c.value) << c.word;
}

TEST(IntegerWordsDeath, RefuseValuesBeyondAnInt) {
    // The first two words are one step beyond INT_MAX and INT_MIN. The message repeats the word as
    // typed, so the word itself serves as part of the pattern.
    for (const char* word : {"2147483648", "-2147483649", "99999999999999999999999999"})
        EXPECT_EXIT(vekint(word), testing::ExitedWithCode(1),
                    std::string("vek error is \\[") + word + " is out of range\\]");
}

// One line with the value expected from vekargcheck, 0 for accepted and -1 for refused, and the
// exact text it writes to the error stream, empty when it accepts.
struct CheckCase {
    const char* line;
    int result;
    const char* message;
};

TEST(ArgumentCheck, MessagesAndResults) {
    // A lone sign passes as an integer here, and vekint turns it into 0. Quotes make no difference
    // to the check: "10" passes and "1 0" fails for its blank. Line refuses an extra word, while
    // polygon accepts more words after its count. The bytes / and : are the neighbours of 0 and 9
    // in ASCII, and \xba is : with the top bit set, so they probe the edges of the digit test.
    const CheckCase cases[] = {
        {"line img 0 0 10 10 black", 0, ""},
        {"line img +3 -4 10 10 black", 0, ""},
        {"line img + - 10 10 black", 0, ""},
        {"line img 0 0 10 10", -1, "not enough parameters\n"},
        {"line img 0 0 10 ten black", -1, "ten is not an integer\n"},
        {"line img 0 0 1x 0 black", -1, "1x is not an integer\n"},
        {"line img 0 0 --1 0 black", -1, "--1 is not an integer\n"},
        {"line img 0 0 10 10 black extra", -1, "too many parameters\n"},
        {"polygon img 0 0 10 0 10 10 3 black", 0, ""},
        {"polygon img 0 0 10 0 10 10 3", -1, "not enough parameters\n"},
        {"polygon img 0 0 10 0 10 10 x black", -1, "x is not an integer\n"},
        {"polygon img 0 0 10 0 10 10 3 x y z", 0, ""},
        {"setstyle img 2", 0, ""},
        {"setstyle img", -1, "not enough parameters\n"},
        {"checksyntax", -1, "not enough parameters\n"},
        {"checksyntax on", 0, ""},
        {"sx", -1, "not enough parameters\n"},
        {"debug \"\"", 0, ""},
        // Digits next to other bytes.
        {"line img 1! 0 10 10 black", -1, "1! is not an integer\n"},
        {"line img 0 :0 10 10 black", -1, ":0 is not an integer\n"},
        {"line img 0 0 1/ 10 black", -1, "1/ is not an integer\n"},
        {"line img 0 0 10 9\xba black", -1, "9\xba is not an integer\n"},
        {"line img 0 0 10 \"10\" black", 0, ""},
        {"line img 0 0 10 \"1 0\" black", -1, "1 0 is not an integer\n"},
        {"line img 12345678 123456789 1234567 0 black", 0, ""},
    };
    for (const CheckCase& c : cases) {
        // The + 1 takes the terminating NUL along with the text.
        std::vector<char> line(c.line, c.line + strlen(c.line) + 1);
        vekwords words = {};
        int count = vektokenize(line.data(), words);
        const vekcmd* command = which_command(count, words);
        ASSERT_NE(command, nullptr) << c.line;
        // Starts at a value that is neither 0 nor -1, so a result that was never assigned fails
        // the comparison below.
        int result = 99;
        EXPECT_EQ(errorsof([&] { result = vekargcheck(command, count, words); }), c.message)
            << c.line;
        EXPECT_EQ(result, c.result) << c.line;
        vekargdestroy(count, words);
    }
}

TEST(Commands, RecognisedCaseInsensitively) {
    // The command each line names; null: a comment or blank line, which does nothing.
    const struct {
        const char* line;
        const char* command;
    } cases[] = {
        {"line", "line"},
        {"LINE", "line"},
        {"lInE", "line"},
        {"arc", "arc"},
        {"colorstotal", "colorstotal"},
        {"stringcenter", "stringcenter"},
        {"checksyntax", "checksyntax"},
        {"debug", "debug"},
        {"stockimage", "stockimage"},
        {"setstyle", "setstyle"},
        {"# x", nullptr},
        {"#line img", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"\"\"", nullptr},
    };
    for (auto& c : cases) {
        std::vector<char> line(c.line, c.line + strlen(c.line) + 1);
        vekwords words = {};
        // Blank lines reach which_command as one empty word, so it has to treat that word like a
        // comment and return null instead of reporting an unknown command.
        int count = vektokenize(line.data(), words);
        const vekcmd* command = which_command(count, words);
        if (c.command) {
            ASSERT_NE(command, nullptr) << c.line;
            EXPECT_EQ(command->name, c.command) << c.line;
        } else {
            EXPECT_EQ(command, nullptr) << c.line;
        }
        vekargdestroy(count, words);
    }
    // An empty vector also counts as a blank line, and with a count of 0 the pointer may be null.
    EXPECT_EQ(which_command(0, nullptr), nullptr);
}

TEST(CommandsDeath, UnknownAndOverlongWords) {
    // The words are built by hand, without the tokenizer. A mere prefix such as lin does not match
    // line, and the message shows the name in lower case, so LYNE is reported as lyne.
    char lin[] = "lin";
    char* words[] = {lin};
    EXPECT_EXIT(which_command(1, words), testing::ExitedWithCode(1),
                "vek error is \\[lin is not a known command\\]");
    char lyne[] = "LYNE";
    words[0] = lyne;
    EXPECT_EXIT(which_command(1, words), testing::ExitedWithCode(1),
                "vek error is \\[lyne is not a known command\\]");
    std::string longword(8192, 'a');
    words[0] = longword.data();
    EXPECT_EXIT(which_command(1, words), testing::ExitedWithCode(1),
                "vek error is \\[command name too long\\]");
    // The longest name that is still looked up has 8191 bytes; it fails as unknown, where one byte
    // more fails as too long.
    std::string longest(8191, 'a');
    words[0] = longest.data();
    EXPECT_EXIT(which_command(1, words), testing::ExitedWithCode(1), "is not a known command");
}

TEST(Registries, KelsColoursAndFonts) {
    init();
    EXPECT_EQ(kelbyname(""), nullptr);
    vekkel* kel = kelopen("img");
    kel->im = gdImageCreate(4, 4);
    EXPECT_EQ(kelbyname("img"), kel);
    EXPECT_EQ(kelbyname("IMG"), nullptr);
    EXPECT_EQ(kelbyname(""), nullptr);
    EXPECT_EQ(colourbyname(kel, ""), nullptr);
    // An id of -1 marks a free entry, so asking for -1 finds the first free one, slot 0 in a new
    // kel. No colour has id 0 until one is allocated.
    EXPECT_EQ(colourbyid(kel, -1), &kel->colours[0]);
    EXPECT_EQ(colourbyid(kel, 0), nullptr);

    // Special colours first, each with its two spellings only.
    const struct {
        const char* name;
        int id;
    } specials[] = {{"gdBrushed", -3},    {"gdbrushed", -3},       {"gdStyled", -2},
                    {"gdstyled", -2},     {"gdStyledBrushed", -4}, {"gdstyledbrushed", -4},
                    {"gdTiled", -5},      {"gdtiled", -5},         {"gdTransparent", -6},
                    {"gdtransparent", -6}};
    // The special ids run from -2 down to -6, apart from the palette indexes, which start at 0,
    // and from the -1 of a free entry.
    for (auto& s : specials) {
        const vekcolour* c = colourbyname(kel, s.name);
        ASSERT_NE(c, nullptr) << s.name;
        EXPECT_EQ(c->id, s.id);
        EXPECT_TRUE(colourisspecial(c));
    }
    EXPECT_EQ(colourbyname(kel, "GDTILED"), nullptr);

    // Colours read from an image are named #RRGGBB in palette order.
    gdImageColorAllocate(kel->im, 255, 0, 0);
    gdImageColorAllocate(kel->im, 0, 255, 0);
    gdImageColorAllocate(kel->im, 0, 0, 255);
    // gd gives a repeated colour a new index, so blue holds both 2 and 3. kelset counts all 4, and
    // the lookup by name below returns the first, id 2.
    gdImageColorAllocate(kel->im, 0, 0, 255);
    EXPECT_EQ(kelset(kel), 4);
    EXPECT_STREQ(kel->colours[0].name, "#FF0000");
    EXPECT_STREQ(kel->colours[2].name, "#0000FF");
    EXPECT_EQ(colourbyname(kel, "#0000FF")->id, 2);
    EXPECT_EQ(colourbyid(kel, 1), &kel->colours[1]);
    EXPECT_FALSE(colourisspecial(colourbyname(kel, "#00FF00")));
    EXPECT_EQ(colourbyname(kel, "#00ff00"), nullptr);

    // Font names ignore case; 21 slots are filled.
    const char* fonts[] = {"gdfontsmall",    "gdfontlarge",    "gdfont10x20",    "gdfont12x24",
                           "gdfont5x8",      "gdfont6x10",     "gdfont6x12",     "gdfont6x13",
                           "gdfont6x13bold", "gdfont6x9",      "gdfont7x13",     "gdfont7x13bold",
                           "gdfont7x14",     "gdfont8x13",     "gdfont8x13bold", "gdfont8x16",
                           "gdfont9x15",     "gdfont9x15bold", "gdfontgiant",    "gdfontmediumbold",
                           "gdfonttiny"};
    for (int slot = 0; slot < 21; slot++) {
        const vekfont* font = fontbyname(fonts[slot]);
        ASSERT_NE(font, nullptr) << fonts[slot];
        EXPECT_STREQ(font->name, fonts[slot]);
        EXPECT_NE(font->font, nullptr);
    }
    EXPECT_EQ(fontbyname("GdFontSmall"), fontbyname("gdfontsmall"));
    EXPECT_EQ(fontbyname("GDFONTSMALL"), fontbyname("gdfontsmall"));
    EXPECT_EQ(fontbyname(""), nullptr);
    // A name of 100 bytes is looked up and simply not found; at 101 bytes the lookup ends the
    // program.
    EXPECT_EQ(fontbyname(std::string(100, 'f').c_str()), nullptr);
    EXPECT_EXIT(fontbyname(std::string(101, 'f').c_str()), testing::ExitedWithCode(1),
                "vek error is \\[Font name too long.\\]");

    // Releasing frees the name at once; the reset releases everything.
    kelrelease(kel);
    EXPECT_EQ(kelbyname("img"), nullptr);
    // The entry outlives its release, so kel can still be read to see that its image and colours
    // were cleared.
    EXPECT_EQ(kel->im, nullptr);
    EXPECT_EQ(kel->colours[0].id, -1);
    // Left open on purpose, so that init has a kel with an image to release.
    kelopen("again")->im = gdImageCreate(1, 1);
    init();
    EXPECT_EQ(kelbyname("again"), nullptr);
    for (const vekkel& k : Kel)
        EXPECT_EQ(k.im, nullptr);
}

TEST(RegistriesDeath, KelTableLimits) {
    init();
    for (int i = 0; i < VEK_MAXKELS; i++)
        kelopen(("k" + std::to_string(i)).c_str());
    EXPECT_EXIT(kelopen("one more"), testing::ExitedWithCode(1),
                "vek error is \\[too many images\\]");
    // The table is still full here, yet the duplicate is what gets reported, so the name is
    // checked before a free place is sought.
    EXPECT_EXIT(kelopen("k3"), testing::ExitedWithCode(1),
                "vek error is \\[Duplicate handle in kelopen.\\]");
    // Releasing k3 gives back both its name and its place, so the same name can be opened again in
    // a table that was full.
    kelrelease(kelbyname("k3"));
    EXPECT_NE(kelopen("k3"), nullptr);
    init();
    EXPECT_EXIT(kelopen(""), testing::ExitedWithCode(1), "vek error is \\[empty name\\]");
    EXPECT_EXIT(kelopen(std::string(100, 'n').c_str()), testing::ExitedWithCode(1),
                "vek error is \\[name too long\\]");
    // The longest name accepted has 99 bytes.
    EXPECT_NE(kelopen(std::string(99, 'n').c_str()), nullptr);
}

TEST(Die, ErrorLineIsWholeAndEndsWithAnEmptyLine) {
    // Message and file name are thousands of bytes long, and the pattern is anchored at both ends,
    // so a cut, split or extra piece of output fails the match.
    std::string message(6000, 'm');
    std::string file(5000, 'f');
    N_line = 7;
    Current_file = file.c_str();
    EXPECT_EXIT(die(message.c_str()), testing::ExitedWithCode(1),
                "^vek error is \\[m{6000}\\]\\. Near line 7 in file f{5000}\\.\n\n$");
    // Current_file still points into file, which is destroyed when this test ends.
    Current_file = "STDIN";
}

} // namespace
