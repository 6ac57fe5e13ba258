// The structure reader and the base encodings: each case is a structure
// file and what the reader prints, followed by the record it built (when it
// returns) or nothing more (when it stops).

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "capture.h"
#include "fold.h"

namespace {

// The record as one line: the sequence, the pairs (5' end first) and the
// declared pseudoknots.
std::string Describe(const fold& f) {
    std::string s = "seq=" + f.seq + " pairs=";
    bool sep = false;
    // A pair is stored at both of its ends, so testing for a partner further right prints it once,
    // and the -1 of an unpaired base is passed over.
    for (int x = 0; x < f.len; ++x)
        if (f.pairs[x] > x) {
            s += (sep ? " " : "") + std::to_string(x) + "-" + std::to_string(f.pairs[x]);
            sep = true;
        }
    s += " pk=";
    sep = false;
    // Here >= also lets through an entry that names its own position, which would print as x-x,
    // while -1 is still skipped.
    for (int x = 0; x < f.len; ++x)
        if (f.pknots[x] >= x) {
            s += (sep ? " " : "") + std::to_string(x) + "-" + std::to_string(f.pknots[x]);
            sep = true;
        }
    // Both arrays must have one element more than there are bases, and that spare element must
    // hold -1. For 12 bases that means size 13 with -1 at index 12. The marker is added only when
    // this fails, so the expected texts in the table don't mention it and a violation shows up as
    // a text mismatch.
    bool spareOk = static_cast<int>(f.pairs.size()) == f.len + 1 && f.pairs[f.len] == -1 &&
                   static_cast<int>(f.pknots.size()) == f.len + 1 && f.pknots[f.len] == -1 &&
                   static_cast<int>(f.seq.size()) == f.len;
    return s + (spareOk ? "" : " BAD-ARRAYS") + "\n";
}

// Writes the content to a new file and returns its path; the caller has to remove it. The process
// id keeps test programs running at the same time apart, and the counter separates calls within
// one process.
std::string TempFile(const std::string& content) {
    static int n = 0;
    std::string path =
        (std::filesystem::temp_directory_path() /
         ("foldeval_reader_" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".txt"))
            .string();
    // Binary mode keeps carriage returns and a missing last line feed exactly as the case gives
    // them. The unnamed stream is destroyed at the end of this statement, which flushes and closes
    // the file before anyone reads it.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Runs Getfold on a file with this content; a returning reader prints the
// record after whatever it printed itself.
Outcome ReadFile(const std::string& content) {
    std::string path = TempFile(content);
    // The file is made and removed in the parent because an error stop ends the child inside
    // Getfold, where no later line would run. For the same reason a stop leaves just the reader's
    // message in the output, without a record.
    Outcome o = Capture([&] {
        fold f;
        Getfold(&f, path.c_str());
        std::printf("%s", Describe(f).c_str());
    });
    std::filesystem::remove(path);
    return o;
}

// One row of the table below. The name becomes the test name, and the output is compared whole:
// the reader's own messages first, then the line from Describe if the reader returned.
struct ReaderCase {
    const char* name;
    std::string content;
    int status; // RETURNED or the exit status of a stop
    std::string out;
};

// The longest line the reader accepts; one more character gives "Line too long". It has to stay
// above the table, since objects in one source file are initialized in order and the table's rows
// copy this string.
const std::string LONG_A(99999, 'A');

// Files and most messages about pairing count positions from 1, while the record counts from 0:
// the helix line "1 12 3" gives 0-11 1-10 2-9. The "assigned twice" messages also count from 0. A
// helix of huge length on 12 bases pairs 0-11 inward to 5-6, then meets 6 and 5 again and stops
// there. For unclosed brackets the leftmost one still open is reported: in "((((...))" the two
// closes match positions 4 and 3, which leaves 1 and 2, so position 1 is named.
const ReaderCase READER_CASES[] = {
    // Bracket notation.
    {"bracket line, lower case and U, nothing after it read", "gggaaaccu\n(((...)))\n1 2\n@@@\n",
     RETURNED, "seq=GGGAAACCT pairs=0-8 1-7 2-6 pk=\n"},
    {"bracket line longer than the sequence", "GGGAAACCC\n((((...)))\n", 0,
     "Structure longer than the sequence at line 2\n"},
    {"bracket line with one character too many", ">x\nGGGAAACCC\n(((...))).\n", 0,
     "Structure longer than the sequence at line 3\n"},
    {"bracket line without a line feed", "GGGAAACCC\n(((...)))", RETURNED,
     "seq=GGGAAACCC pairs=0-8 1-7 2-6 pk=\n"},
    {"bracket line with an unclosed (", "GGGAAACCC\n((((...))\n", 0,
     "Too many (, not enough )! Unclosed ( at position 1\n"},
    {"bracket line with unclosed ( after a hairpin",
     "GGGGAAACCCCAAGGGAAAAAA\n((((...))))..(((......\n", 0,
     "Too many (, not enough )! Unclosed ( at position 14\n"},
    {"bracket line of opens only", "GGGGGCCCCC\n((((((((((\n", 0,
     "Too many (, not enough )! Unclosed ( at position 1\n"},
    {"bracket pair whose bases cannot pair", "GAGAAACAC\n(((...)))\n", 0,
     "A, A  cannot pair at positions 2 8\n"},
    {"bracket pairs are tested from the 5' end", "AAGAAACAA\n(((...)))\n", 0,
     "A, A  cannot pair at positions 1 9\n"},
    {"bracket pairs of every kind, not tested for distance", "CGAUGUGUAUCG\n(((((())))))\n",
     RETURNED, "seq=CGATGTGTATCG pairs=0-11 1-10 2-9 3-8 4-7 5-6 pk=\n"},
    {"bracket line shorter than the sequence", "GGGAAACCCAA\n(((...)))\n", RETURNED,
     "seq=GGGAAACCCAA pairs=0-8 1-7 2-6 pk=\n"},
    {"bracket line with other characters unpaired", "GGGGAAACCCC\n(.((x..))).\n", RETURNED,
     "seq=GGGGAAACCCC pairs=0-9 2-8 3-7 pk=\n"},
    {"bracket line with a ) too many", "GGGAAACCC\n())((...)\n", 0, "Too many ), not enough (!\n"},
    {"sequence over several lines with blanks, skipped lines",
     ">name\nac gu\n\n>more\n  AcGu \n..((..))\n", RETURNED, "seq=ACGTACGT pairs=2-7 3-6 pk=\n"},
    {"bracket line before any base is a structure line", "((..))\nGGGG\n", 0,
     "error: 3 integers expected at line 1\n"},
    {"dots before any base end an empty structure", "..((\nGGGG\n", RETURNED, "seq= pairs= pk=\n"},
    {"a single bracket character is not a bracket line", "(\n", 0,
     "Invalid base at line 1, position 1\n"},
    // The end of the sequence.
    {"dot in mid line ends the sequence, the rest ignored", "GGGA.xyz!\n.\n", RETURNED,
     "seq=GGGA pairs= pk=\n"},
    {"bracket line after the dot fails as a structure line", "GGGAAACCC.\n(((...)))\n", 0,
     "error: 3 integers expected at line 2\n"},
    {"dotted bracket line after the dot ends the structure", "GGGAAACCC.\n..((...))\n", RETURNED,
     "seq=GGGAAACCC pairs= pk=\n"},
    {"only sequence lines", "GGGAAACCC\n", 0, "File terminated before final \".\" reached\n"},
    {"only sequence lines ended by a dot", "GGGAAACCC.\n\n", 0,
     "File terminated before final \".\" reached\n"},
    {"empty file", "", 0, "File terminated before final \".\" reached\n"},
    // Invalid bases.
    {"carriage return before the newline", "GGG\r\n", 0, "Invalid base at line 1, position 4\n"},
    {"skipped lines count", ">h\nGGG\nG X\n", 0, "Invalid base at line 3, position 3\n"},
    {"tab is not a blank", "GG\tG\n.\n", 0, "Invalid base at line 1, position 3\n"},
    {"a line longer than the buffer", LONG_A + "X\n", 0, "Line too long at line 1\n"},
    {"a title longer than the buffer", ">" + LONG_A + "\nGGGGAAACCCC\n((((...))))\n", 0,
     "Line too long at line 1\n"},
    {"a long line later in the file", "GGGG\n\n" + LONG_A + "A", 0, "Line too long at line 3\n"},
    {"a full line at the end of the file", LONG_A, 0,
     "File terminated before final \".\" reached\n"},
    {"99,999 bases are accepted", LONG_A + "\n.\n.\n", RETURNED, "seq=" + LONG_A + " pairs= pk=\n"},
    {"more than 99,999 bases", LONG_A + "\nA\n", 0, "Sequence too long at line 3\n"},
    // Helix lines.
    {"helix line and ignored helix lines",
     "GGGAAAAAACCC.\n1 13 1\n0 5 1\n5 5 1\n1 12 0\n1 12 3\n.\nanything\n", RETURNED,
     "seq=GGGAAAAAACCC pairs=0-11 1-10 2-9 pk=\n"},
    {"helix line with signs and trailing text", "GGGAAAAAACCC\n.\n  +1 12 3xyz\n.\n", RETURNED,
     "seq=GGGAAAAAACCC pairs=0-11 1-10 2-9 pk=\n"},
    {"G pairs with U", "GGGAAAAAAUUU\n.\n1 12 3\n.\n", RETURNED,
     "seq=GGGAAAAAATTT pairs=0-11 1-10 2-9 pk=\n"},
    {"helix too close", "GAAC\n.\n1 4 1\n.\n", 0, "Base 0 or 3 assigned twice!, or too close\n"},
    {"helix reusing a paired base", "GGGAAAAAACCC\n.\n1 12 1\n1 11 1\n.\n", 0,
     "Base 0 or 10 assigned twice!, or too close\n"},
    {"outer pair cannot pair", "AGGAAAAAACCA\n.\n1 12 1\n.\n", 0,
     "A, A  cannot pair at positions 1 12\n"},
    {"inner pair reusing a paired base", "GGGAAAAAACCC\n.\n2 11 1\n1 12 3\n.\n", 0,
     "Base 1 or 10 assigned twice!\n"},
    {"inner pair cannot pair", "GGAAAAAAAACC\n.\n1 12 3\n.\n", 0,
     "!!A, A  cannot pair at positions 3 10\n"},
    {"inner pairs are not tested for distance", "GGGGCCCC\n.\n1 8 4\n.\n", RETURNED,
     "seq=GGGGCCCC pairs=0-7 1-6 2-5 3-4 pk=\n"},
    {"huge helix length stops where the ends meet", "GGGGGGCCCCCC\n.\n1 12 99999999999999999999\n",
     0, "Base 6 or 5 assigned twice!\n"},
    {"huge helix positions are ignored",
     "GGGAAAAAACCC\n.\n1 99999999999999999999 1\n-99999999999999999999 12 1\n.\n", RETURNED,
     "seq=GGGAAAAAACCC pairs= pk=\n"},
    {"two integers", "GGGAAAAAACCC\n.\n1 12\n", 0, "error: 3 integers expected at line 3\n"},
    {"letters in structure mode", ">x\nGGGAAAAAACCC\n.\n\nGGG\n", 0,
     "error: 3 integers expected at line 5\n"},
    {"terminator with numbers after it", "GGGAAAAAACCC\n.\n.1 12 3\n", RETURNED,
     "seq=GGGAAAAAACCC pairs= pk=\n"},
    // Pseudoknot lines.
    {"pseudoknot in helix notation", "GGAAAGGAAAACCAAAAAACC.\n1 13 2\n6 21 2\np 1 21\n.\n",
     RETURNED, "seq=GGAAAGGAAAACCAAAAAACC pairs=0-12 1-11 5-20 6-19 pk=0-20\n"},
    {"small pseudoknot warns and stays", "GGGAAAAAACCC.\np 3 8\n.\n", RETURNED,
     "Error! Pseudoknot region too small! 2 7\nseq=GGGAAAAAACCC pairs= pk=2-7\n"},
    {"pseudoknot given backwards always warns", "GGGAAAAAACCCAAAAA.\np 15 3\n.\n", RETURNED,
     "Error! Pseudoknot region too small! 14 2\nseq=GGGAAAAAACCCAAAAA pairs= pk=2-14\n"},
    {"pseudoknot end declared twice", std::string(30, 'A') + ".\np 3 30\np 3 20\n.\n", 0,
     "Error! base 2 or 19 is the end of multiple pknots\n"},
    {"pseudoknot line with one number", "GGGAAAAAACCC.\np 3\n", 0,
     "error: 3 integers expected at line 2\n"},
    {"pseudoknot end before the sequence", "GGGAAAAAACCC.\np 0 12\n", 0,
     "Error! Pseudoknot end outside the sequence: -1 11\n"},
    {"pseudoknot end after the sequence", "GGGAAAAAACCC.\np 1 13\n", 0,
     "Error! Pseudoknot end outside the sequence: 0 12\n"},
    {"pseudoknot end far outside", "GGGAAAAAACCC.\np 1 99999999999999999999\n", 0,
     "Error! Pseudoknot end outside the sequence: 0 999999999999999999\n"},
};

// GoogleTest finds this overload through the namespace of ReaderCase and uses it to show the
// parameter of a failing test. Without it the struct would be shown as raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own; it ties the table rows to the test body, so that each row runs and
// fails as a separate test.
class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, ReadsOrStops) {
    const ReaderCase& c = GetParam();
    // The status alone can't tell one stop from another, as the stops in the table all have status
    // 0, so the text has to match as well.
    Outcome o = ReadFile(c.content);
    EXPECT_EQ(o.status, c.status);
    // The case with 99,999 bases prints a record of about 100,000 characters, which EXPECT_EQ
    // would copy into the failure message. Long output is therefore compared as a plain condition,
    // and a failure gives just its size. The limit looks at the actual output, not the expected
    // one.
    if (o.out.size() < 400)
        EXPECT_EQ(o.out, c.out);
    else
        EXPECT_TRUE(o.out == c.out) << "long output differs, size " << o.out.size();
}

INSTANTIATE_TEST_SUITE_P(Cases, Reader, ::testing::ValuesIn(READER_CASES), [](const auto& info) {
    std::string n;
    // GoogleTest accepts letters, digits and underscores in a parameter name, so anything else
    // becomes an underscore: "two integers" turns into "two_integers". Names must also be unique,
    // so two rows may not differ in punctuation alone. The cast is needed because isalnum is
    // undefined for negative char values.
    for (char ch : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

TEST(ReaderFile, MissingFileStopsWithItsName) {
    // The directory name of 300 characters is not expected to exist, so opening fails. The path is
    // 322 characters long and contains a blank, which checks that the message repeats a long name
    // in full.
    std::string path = std::string(300, 'x') + "/missing structure.txt";
    Outcome o = Capture([&] {
        fold f;
        Getfold(&f, path.c_str());
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "Error opening file " + path + "!\n");
}

// The count n is given separately from the text, so it can be larger than the text's length; pairs
// lists the n expected partners, with -1 for unpaired.
struct ParensCase {
    const char* parens;
    int n;
    std::vector<int> pairs;
};

TEST(Parens, PairsTheFirstNCharacters) {
    const ParensCase cases[] = {
        {"(())", 4, {3, 2, 1, 0}},
        {"(.)x", 4, {2, -1, 0, -1}},
        {"()", 4, {1, 0, -1, -1}}, // past the end of the text: unpaired
        {"", 0, {}},
    };
    for (const ParensCase& c : cases) {
        // The array gets one element beyond n, and all start as 7, which is neither -1 nor a
        // possible partner with n at most 4. A 7 left among the first n means an element was not
        // set, and a changed last element means a write past the end.
        std::vector<int> pairs(c.n + 1, 7);
        getStructureFromParens("ignored", c.parens, pairs.data(), c.n);
        EXPECT_EQ(std::vector<int>(pairs.begin(), pairs.begin() + c.n), c.pairs) << c.parens;
        EXPECT_EQ(pairs[c.n], 7) << c.parens << ": wrote past n";
    }
    // These all run with n = 3. In "(()" the close matches position 2 and leaves 1 open; in "()("
    // the first two match and 3 is left. "((" is shorter than n, and its missing third character
    // closes nothing.
    const std::pair<const char*, const char*> stops[] = {
        {"())", "Too many ), not enough (!\n"},
        {"(()", "Too many (, not enough )! Unclosed ( at position 1\n"},
        {"((", "Too many (, not enough )! Unclosed ( at position 1\n"},
        {"()(", "Too many (, not enough )! Unclosed ( at position 3\n"},
    };
    for (auto [parens, message] : stops) {
        // Each call needs its own child because the stop ends the process. If the function
        // returned instead, the status would be RETURNED and the check for 0 would fail.
        Outcome o = Capture([&] {
            int pairs[3];
            getStructureFromParens(nullptr, parens, pairs, 3);
        });
        EXPECT_EQ(o.status, 0) << parens;
        EXPECT_EQ(o.out, message) << parens;
    }
}

TEST(Encodings, ValidLetters) {
    const std::string letters = "ACGTU";
    const int codes[] = {1, 2, 3, 4, 4};
    // T and U share an entry in both lists: code 4 and index 3. The codes start at 1 and the
    // indexes at 0.
    const int index[] = {0, 1, 2, 3, 3};
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(Base2int(letters[x]), codes[x]) << letters[x];
        EXPECT_EQ(GetPairType(letters[x]), index[x]) << letters[x];
    }
    // Pairs: codes adding to 5 or 7.
    const char* canPair[] = {"AT", "AU", "TA", "UA", "CG", "GC", "GT", "GU", "TG", "UG"};
    // Tries all 25 ordered pairs, so both directions and the refusals are covered. A with U gives
    // 1 + 4 = 5 and G with U gives 3 + 4 = 7, while C with U and G with G give 6 and are refused.
    for (char a : letters)
        for (char b : letters) {
            std::string ab{a, b};
            bool expected =
                std::find(std::begin(canPair), std::end(canPair), ab) != std::end(canPair);
            EXPECT_EQ(CanPair(a, b), expected ? 1 : 0) << ab;
        }
    struct Shift {
        const char* ab;
        int index;
    };
    // After A or C the second letter has no influence, even when it is no base, as "AX" and "Cz"
    // show. After G, T or U it decides: GC is 2 but GU is 4, and UA is 3 but UG is 5.
    const Shift shifts[] = {{"AA", 0}, {"AX", 0}, {"Cz", 1}, {"CC", 1}, {"GC", 2}, {"TA", 3},
                            {"UA", 3}, {"GT", 4}, {"GU", 4}, {"TG", 5}, {"UG", 5}};
    for (const Shift& s : shifts)
        EXPECT_EQ(GetMismatchShift(s.ab[0], s.ab[1]), s.index) << s.ab;
}

TEST(Encodings, OtherLettersStop) {
    struct StopCase {
        std::function<void()> call;
        std::string out;
    };
    // Lower-case letters stop these functions, although the reader accepts them in a file and
    // stores them as capitals. The two CanPair rows fix the order of the checks: with both letters
    // wrong the first is named, and the second is named once the first is valid.
    const StopCase cases[] = {
        {[] { Base2int('a'); }, "Error in Converting base a!\n"},
        {[] { Base2int('N'); }, "Error in Converting base N!\n"},
        {[] { CanPair('x', 'y'); }, "Error in Converting base x!\n"},
        {[] { CanPair('A', 'y'); }, "Error in Converting base y!\n"},
        {[] { GetPairType('u'); }, "Error in GetPairType!\n"},
        {[] { GetMismatchShift('G', 'A'); }, "Error in GetMismatchShift. G and A don't pair!\n"},
        {[] { GetMismatchShift('T', 'T'); }, "Error in GetMismatchShift. T and T don't pair!\n"},
        {[] { GetMismatchShift('g', 'c'); }, "Error in GetMismatchShift. g and c don't pair!\n"},
    };
    for (const StopCase& c : cases) {
        // The wrapped call runs in the child, so its stop doesn't end the test program and the
        // loop can go on to the next row.
        Outcome o = Capture(c.call);
        EXPECT_EQ(o.status, 0) << c.out;
        EXPECT_EQ(o.out, c.out);
    }
}

TEST(Printing, TotalIsRoundedWithoutNegativeZero) {
    struct Case {
        double e;
        const char* printed;
    };
    // Printed directly with two decimals, -0.004 would come out as -0.00; the rounding has to
    // remove that sign as well. The last row is wider than the six columns of the format, which
    // pads short numbers but doesn't cut long ones.
    const Case cases[] = {{-1e-12, "  0.00"},     {-0.004, "  0.00"}, {0.9000000001, "  0.90"},
                          {-1.2049999, " -1.20"}, {2.345, "  2.35"},  {100000.0, "100000.00"}};
    for (const Case& c : cases) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%6.2f", RoundedTotal(c.e));
        EXPECT_STREQ(buf, c.printed) << c.e;
    }
}

} // namespace
