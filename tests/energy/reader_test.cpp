// Reader of the standard parameter file: line rules, tokens, sections, lists,
// scalars, every error form, the shipped files and hostile input.
#include "energy.h"
#include "energy_internal.h"
#include "paramtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using energy_internal::kInf;
using energy_internal::ListSize;
using energy_internal::LoadEnergyText;
using energy_internal::TableValue;
using paramtext::Base;
using paramtext::Code;
using paramtext::Numeric;
using paramtext::SectionIndex;
using paramtext::Sections;

namespace {

// Err() spells the same file name out in its prefix, so the two must change together or each
// expected error text in the tests that use them stops matching.
const std::string kName = "t.par";

// Builds the whole string that LoadEnergyText must return for a load made under kName; callers
// give only the part after the file name.
std::string Err(const std::string& detail) {
    return "Error in energy file t.par: " + detail;
}

// Loads `text` and expects success.
void LoadOk(const std::string& text) {
    // An empty return string means success. ASSERT_EQ leaves only this helper, so after a failed
    // load the calling test goes on, and its later checks fail too, against whatever parameters
    // are in place.
    ASSERT_EQ(LoadEnergyText(kName, text), "");
}

struct MalformedCase {
    const char* what;
    std::string text;
    // The message after the file name prefix, which Err() adds.
    std::string detail;
};

TEST(EnergyReader, MalformedFilesGiveOneErrorLine) {
    const std::vector<MalformedCase> cases = {
        {"letters", "# stack\n 1 2 x3\n", "line 2: cannot read value \"x3\""},
        {"sign alone", "# stack\n 1\n -\n", "line 3: cannot read value \"-\""},
        {"decimal without digit", "# stack\n .5\n", "line 2: cannot read value \".5\""},
        {"INF with suffix", "# stack\n INFINITY\n", "line 2: cannot read value \"INFINITY\""},
        {"lower-case inf", "# stack\n inf\n", "line 2: cannot read value \"inf\""},
        {"above 32 bits", "# stack\n 2147483648\n", "line 2: cannot read value \"2147483648\""},
        {"below 32 bits", "# stack\n -2147483649\n", "line 2: cannot read value \"-2147483649\""},
        {"huge number", "# hairpin\n 1 99999999999999999999999999\n",
         "line 2: cannot read value \"99999999999999999999999999\""},
        {"INF in NINIO", "# NINIO\n INF 0 300\n", "line 2: cannot read value \"INF\""},
        {"INF in ML_params", "# ML_params\n 0 0 INF 0 40 0\n", "line 2: cannot read value \"INF\""},
        {"INF in Misc", "# Misc\n 410 0 INF 0\n", "line 2: cannot read value \"INF\""},
        {"INF in pseudoknot", "# pseudoknot\n 1 2 INF 4 5\n", "line 2: cannot read value \"INF\""},
        {"comment left open", "# stack\n 1 2 /* open\n", "line 2: unclosed comment"},
        {"second comment open", "# stack\n/* a */ 1 /* b\n", "line 2: unclosed comment"},
        {"comment over two lines", "## t\n# stack\n /* a\n b */ 1\n", "line 3: unclosed comment"},
        {"tetraloop of five letters", "# Tetraloops\nGAAAAC 1 2\nGAAAC 1 2\n",
         "line 3: bad Tetraloops entry"},
        {"triloop with X", "# Triloops\nGAXAC 1 2\n", "line 2: bad Triloops entry"},
        {"hexaloop of seven letters", "# Hexaloops\nGAAAAAC 1 2\n", "line 2: bad Hexaloops entry"},
        {"lower-case loop", "# Tetraloops\ngaaaac 1 2\n", "line 2: bad Tetraloops entry"},
        {"loop energy too big", "# Tetraloops\nGAAAAC 99999999999 0\n",
         "line 2: cannot read value \"99999999999\""},
        {"open comment in a list", "# Tetraloops\nGAAAAC 1 2 /* x\n", "line 2: unclosed comment"},
        {"short by a header", "# stack\n 1 2 3\n# dangle5\n", "section stack incomplete"},
        {"short by END", "# stack\n 1 2\n# END\n", "section stack incomplete"},
        {"short by #END", "# stack\n 1 2\n#END\n", "section stack incomplete"},
        {"short at end of file", Base() + "# int22\n 1 2\n", "section int22 incomplete"},
        {"later copy short", Base() + "# dangle3\n 1\n# END\n", "section dangle3 incomplete"},
        {"empty file", "", "section stack missing"},
        {"only comments", "## a\n/* b */\n", "section stack missing"},
        {"required section after END", Base("Misc") + "# END\n" + Numeric("Misc", 4, 0),
         "section Misc missing"},
        {"names are case-sensitive", Base("Misc") + Numeric("misc", 4, 0), "section Misc missing"},
        {"a ## line is no header", Base("NINIO") + "## NINIO\n 1 2 3\n", "section NINIO missing"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole string is compared, so the wording, the quotes and the lack of a trailing
        // newline are all part of what is checked.
        EXPECT_EQ(LoadEnergyText(kName, c.text), Err(c.detail));
    }
}

TEST(EnergyReader, FailedLoadKeepsThePreviousParameters) {
    // Puts a known value in place: stack entry 0 is Code(0, 0), which is 100000.
    LoadOk(Base());
    // The stack section here is complete and starts at 7; the failure comes later, from dangle5
    // with 1 of its 35 values. A reader that wrote straight into the live tables would leave 7 in
    // stack entry 0 instead of 100000.
    EXPECT_NE(LoadEnergyText(kName, Numeric("stack", 49, 7) + "# dangle5\n 1\n"), "");
    EXPECT_EQ(TableValue("stack", 0), Code(SectionIndex("stack"), 0));
    // The name is also kept from the last good load: a failed load under another name must not
    // change what LoadedSource() returns.
    EXPECT_NE(LoadEnergyText("other", "junk"), "");
    EXPECT_EQ(energy_internal::LoadedSource(), kName);
}

// Each numeric section needs exactly its count of values, and a later copy
// of a section replaces the earlier one.
TEST(EnergyReader, EverySectionHasItsCount) {
    for (const paramtext::Section& s : Sections()) {
        SCOPED_TRACE(s.name);
        // For a required section, Base() has already supplied a full copy, so the error shows that
        // counting starts again with the later copy and that the earlier values do not fill the
        // gap.
        EXPECT_EQ(LoadEnergyText(kName, Base() + Numeric(s.name, s.count - 1, -7)),
                  Err(std::string("section ") + s.name + " incomplete"));
        LoadOk(Base() + Numeric(s.name, s.count, -7));
        EXPECT_EQ(TableValue(s.name, 0), -7);
        // Numeric() counts up from -7, so for stack with 49 values the last entry is -7 + 49 - 1 =
        // 41.
        EXPECT_EQ(TableValue(s.name, s.count - 1), -7 + s.count - 1);
        // One index past the end gives a marker far outside the 32-bit range the reader accepts,
        // so it cannot be mistaken for a number read from a file. It also shows that the table is
        // no longer than the section's count.
        EXPECT_EQ(TableValue(s.name, s.count), -(1LL << 50));
    }
}

TEST(EnergyReader, EveryRequiredSectionMustBePresent) {
    for (const paramtext::Section& s : Sections()) {
        SCOPED_TRACE(s.name);
        // Base() leaves out optional sections anyway, so for pseudoknot the other branch loads a
        // plain Base() and shows that the section may be absent.
        if (s.required)
            EXPECT_EQ(LoadEnergyText(kName, Base(s.name)),
                      Err(std::string("section ") + s.name + " missing"));
        else
            LoadOk(Base(s.name));
    }
}

struct StackCase {
    const char* what;
    std::string stack;               // text of a stack section
    // Only these leading entries are compared; the list may be shorter than the section.
    std::vector<long long> expected; // its first values
};

// Line and token rules, seen through the values the stack section receives.
TEST(EnergyReader, LineAndTokenRules) {
    // The 8 characters cut off are the header "# stack" and its newline. What remains is the
    // values 0 to 48 followed by two newlines.
    const std::string rest = Numeric("stack", 49, 0).substr(8); // 49 plain values
    // Most cases put their own values first and append `rest` to reach 49; for "1 2" that makes 51
    // values, and the two surplus ones are not used. A token gives its leading integer and drops
    // what follows, so 107.856 reads as 107 and 5abc as 5. The last case cuts the two final
    // newlines off `rest`, so that 99, x and the open comment stand on the same line as the 49th
    // value. It must stay last, because the check after the loop reads the tables it leaves
    // behind.
    const std::vector<StackCase> cases = {
        {"signs, suffixes, INF",
         "# stack\n+5 -5 5abc 007 -0 INF 107.856 -1i40\n" + rest,
         {5, -5, 5, 7, 0, kInf, 107, -1}},
        {"32-bit limits", "# stack\n2147483647 -2147483648\n" + rest, {2147483647, -2147483648LL}},
        {"header without blank", "#stack\n 1 2\n" + rest, {1, 2}},
        {"header with more words", "# stack of pairs\n 1 2\n" + rest, {1, 2}},
        {"carriage returns", "# stack\r\n 1\t2\r\n 3\r\n" + rest, {1, 2, 3}},
        {"line breaks carry no meaning", "# stack\n1\n\n2 3\n\t\n4\n" + rest, {1, 2, 3, 4}},
        // A comment is removed, not replaced by a blank: "2/**/3" reads as 23.
        {"comments removed",
         "# stack\n/* CG GC */\n1 /* x */ 2/**/3 /*a*/ /*b*/ 4\n" + rest,
         {1, 23, 4}},
        {"## lines supply nothing", "# stack\n## 9 9\n 1\n## 8\n 2\n" + rest, {1, 2}},
        {"rest after the count is not examined",
         "# stack\n" + rest.substr(0, rest.size() - 2) + " 99 x /* open\n zz\n",
         {0, 1, 2}},
    };
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Base() omits stack here, so the case's own text is the only source of the values
        // compared below.
        LoadOk(Base("stack") + c.stack);
        for (size_t k = 0; k < c.expected.size(); k++)
            EXPECT_EQ(TableValue("stack", static_cast<int>(k)), c.expected[k]) << "entry " << k;
    }
    // The count was reached before the last line's extra value.
    EXPECT_EQ(TableValue("stack", 48), 48);
}

struct IgnoredCase {
    const char* what;
    std::string text;
};

// Text the reader never examines: before the first header, in skipped
// sections, after the end marker.
TEST(EnergyReader, IgnoredText) {
    const std::vector<IgnoredCase> cases = {
        {"before the first header", "junk x /* open\n" + Base()},
        {"unknown section", Base() + "# mystery\n x y /* open\n"},
        {"enthalpies", Base() + "# stack_enthalpies\n x\n# int11_enthalpies\n /*\n"},
        {"mismatch_multi and mismatch_exterior",
         Base() + "# mismatch_multi\n x\n# mismatch_exterior\n INF y\n"},
        {"after # END", Base() + "# END\n x /*\n# stack\n 1\n"},
        {"after #END", Base() + "#END\n# stack\n 1\n"},
        {"header without a name", Base() + "#\n x /*\n"},
        {"sections in reverse order",
         [] {
             std::string t;
             // Walks the sections backwards but still takes the values from the section's index,
             // so the check below is the same as for the normal order.
             for (int s = static_cast<int>(Sections().size()) - 1; s >= 0; s--)
                 if (Sections()[s].required)
                     t += Numeric(Sections()[s].name, Sections()[s].count, Code(s, 0));
             return t;
         }()},
    };
    for (const IgnoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoadOk(c.text);
        for (const paramtext::Section& s : Sections()) {
            // Base() writes no pseudoknot section, so there is no Code() value to expect for it.
            if (s.required) {
                // Entry 1 of stack must be 100001, for example. This catches ignored text that
                // loads without an error but still overwrites a table.
                EXPECT_EQ(TableValue(s.name, 1), Code(SectionIndex(s.name), 1)) << s.name;
            }
        }
    }
}

struct ListCase {
    const char* what;
    std::string lists;
    // Expected number of entries in each list after the load.
    int tri, tetra, hexa;
};

TEST(EnergyReader, SpecialLoopLists) {
    // An entry has 5 letters for Triloops, 6 for Tetraloops and 8 for Hexaloops. Where a line ends
    // a list, the lines after it are passed over without an error: after the blank line neither
    // CGAAAG nor the malformed "bad 1 2" counts, and the size stays 1. An INF energy ends the list
    // quietly too, unlike the oversized number in the malformed cases.
    const std::vector<ListCase> cases = {
        {"absent lists are empty", "", 0, 0, 0},
        {"entries of each length",
         "# Triloops\nCAACG 680 2370\n# Tetraloops\n\tGAAAAC 20 -1110\n"
         "# Hexaloops\nACAGTACT 280 -1680\nACAGUGAU 360 0\n",
         1, 1, 2},
        {"blank line ends a list", "# Tetraloops\nGAAAAC 1 2\n\nCGAAAG 1 2\nbad 1 2\n", 0, 1, 0},
        {"comment-only line ends a list", "# Tetraloops\nGAAAAC 1 2\n/* x */\nCGAAAG 1 2\n", 0, 1,
         0},
        {"## line ends a list", "# Tetraloops\nGAAAAC 1 2\n## x\nCGAAAG 1 2\n", 0, 1, 0},
        {"two tokens end a list", "# Tetraloops\nGAAAAC 1 2\nCGAAAG 1\nCGCAAG 1 2\n", 0, 1, 0},
        {"INF energy ends a list", "# Tetraloops\nGAAAAC 1 2\nCGAAAG INF 0\nCGCAAG 1 2\n", 0, 1, 0},
        {"extra tokens and comments", "# Tetraloops\nGAAAAC 1 2 3 /* c */\nCGAAAG 1x 2y\n", 0, 2,
         0},
        {"header ends a list", "# Tetraloops\nGAAAAC 1 2\n# Triloops\nCAACG 1 2\n", 1, 1, 0},
        {"later copy replaces", "# Tetraloops\nGAAAAC 1 2\nCGAAAG 1 2\n# Tetraloops\nCGCAAG 1 2\n",
         0, 1, 0},
        {"empty lists", "# Triloops\n\n# Tetraloops\n\n# Hexaloops\n\n", 0, 0, 0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Lists must not carry over between loads: the second case leaves sizes 1, 1 and 2, and
        // the third then expects 0, 1 and 0.
        LoadOk(Base() + c.lists);
        EXPECT_EQ(ListSize("Triloops"), c.tri);
        EXPECT_EQ(ListSize("Tetraloops"), c.tetra);
        EXPECT_EQ(ListSize("Hexaloops"), c.hexa);
    }
    // An unknown list name gives -1, which keeps it apart from a known list that is empty and
    // gives 0.
    EXPECT_EQ(ListSize("Pentaloops"), -1);
}

struct ScalarCase {
    const char* name;
    // Points at the global itself, because the table is built before the loads and each check must
    // see the value the latest load set.
    const double* scalar;
    double with_section; // from a pseudoknot section "1 -2 3 -4 5"
    double without;      // Code() values, pseudoknot defaults
};

TEST(EnergyReader, ScalarsComeFromTheirValues) {
    const int ml = SectionIndex("ML_params"), misc = SectionIndex("Misc");
    // File values are hundredths of the scalars' unit. ML_params has index 14, so its entry 2 is
    // 1500002 and ALPHA_1 becomes 15000.02. The ALPHA scalars do not follow file order: they come
    // from entries 2, 4 and 0. EXPECT_EQ compares doubles exactly, so a result that differs from
    // the division by 100.0 in its last bit fails.
    const std::vector<ScalarCase> cases = {
        {"ALPHA_1", &ALPHA_1, Code(ml, 2) / 100.0, Code(ml, 2) / 100.0},
        {"ALPHA_2", &ALPHA_2, Code(ml, 4) / 100.0, Code(ml, 4) / 100.0},
        {"ALPHA_3", &ALPHA_3, Code(ml, 0) / 100.0, Code(ml, 0) / 100.0},
        {"AT_PENALTY", &AT_PENALTY, Code(misc, 2) / 100.0, Code(misc, 2) / 100.0},
        {"BETA_1", &BETA_1, 0.01, 9.60},
        {"BETA_1M", &BETA_1M, -0.02, 15.00},
        {"BETA_1P", &BETA_1P, 0.03, 15.00},
        {"BETA_2", &BETA_2, -0.04, 0.10},
        {"BETA_3", &BETA_3, 0.05, 0.10},
    };
    LoadOk(Base() + "# pseudoknot\n/* b1 b1m b1p b2 b3 */\n 1 -2 3 -4 5\n");
    for (const ScalarCase& c : cases)
        EXPECT_EQ(*c.scalar, c.with_section) << c.name;
    // This load comes second on purpose. Without a pseudoknot section the BETA scalars must return
    // to their defaults, so BETA_1 goes from 0.01 back to 9.60 instead of keeping the value of the
    // load before.
    LoadOk(Base());
    for (const ScalarCase& c : cases)
        EXPECT_EQ(*c.scalar, c.without) << c.name;
}

struct ShippedCase {
    const char* file;
    int tri, tetra, hexa;
    double alpha1, alpha2, alpha3, at;
};

TEST(EnergyReader, ShippedFilesLoad) {
    const std::vector<ShippedCase> cases = {
        {"dataS_G.rna", 0, 30, 0, 3.40, 0.40, 0.00, 0.50},
        {"rna_turner2004.par", 2, 16, 4, 9.30, -0.90, 0.00, 0.50},
        {"dna_mathews2004.par", 0, 0, 0, 3.00, 0.20, 0.20, 0.00},
    };
    for (const ShippedCase& c : cases) {
        SCOPED_TRACE(c.file);
        // A file that cannot be opened reads as empty text, so a wrong data directory shows up
        // here as "section stack missing".
        LoadOk(paramtext::Shipped(c.file));
        EXPECT_EQ(ListSize("Triloops"), c.tri);
        EXPECT_EQ(ListSize("Tetraloops"), c.tetra);
        EXPECT_EQ(ListSize("Hexaloops"), c.hexa);
        EXPECT_EQ(ALPHA_1, c.alpha1);
        EXPECT_EQ(ALPHA_2, c.alpha2);
        EXPECT_EQ(ALPHA_3, c.alpha3);
        EXPECT_EQ(AT_PENALTY, c.at);
        // The same value that ScalarsComeFromTheirValues expects when no pseudoknot section is
        // given.
        EXPECT_EQ(BETA_1, 9.60);
    }
    // Spot checks of the shipped set: first, last and INF entries.
    LoadOk(paramtext::Shipped("dataS_G.rna"));
    EXPECT_EQ(TableValue("stack", 0), -240);
    EXPECT_EQ(TableValue("dangle5", 0), kInf);
    // The last two int22 entries differ, 110 and 90, so a table shifted by one place would not
    // pass both checks.
    EXPECT_EQ(TableValue("int22", 9215), 110);
    EXPECT_EQ(TableValue("int22", 9214), 90);
    EXPECT_EQ(TableValue("hairpin", 30), 769);
    EXPECT_EQ(TableValue("Misc", 3), 0);
}

// The upstream 2004 file has "-1i40" in stack row GU, column AU; the lenient
// token rule reads it as -1.
TEST(EnergyReader, UpstreamTypoStillLoads) {
    std::string text = paramtext::Shipped("rna_turner2004.par");
    size_t line7 = 0;
    for (int k = 0; k < 6; k++)
        line7 = text.find('\n', line7) + 1;
    size_t eol = text.find('\n', line7);
    std::string row = text.substr(line7, eol - line7);
    size_t at = row.find("-140");
    // Stops the test if the shipped row changes, since the replacement below needs a real
    // position.
    ASSERT_NE(at, std::string::npos) << row;
    LoadOk(text);
    // Stack rows have seven columns, so row 2, column 4 is entry 18. Checking the untouched file
    // first shows that the -1 expected below comes from the edit.
    EXPECT_EQ(TableValue("stack", 2 * 7 + 4), -140);
    // `at` counts from the start of the row, so the row's own offset is added to find the place in
    // the whole text.
    text.replace(line7 + at, 4, "-1i40");
    LoadOk(text);
    EXPECT_EQ(TableValue("stack", 2 * 7 + 4), -1);
}

// One of the five error forms, naming the file.
bool WellFormedError(const std::string& e) {
    // The name r must match the one HostileInputNeverBreaksTheReader passes to LoadEnergyText.
    const std::string prefix = "Error in energy file r: ";
    if (e.compare(0, prefix.size(), prefix) != 0) return false;
    std::string d = e.substr(prefix.size());
    if (d.compare(0, 8, "section ") == 0) {
        // Any section can be incomplete, but only a required one can be missing; "section
        // pseudoknot missing" is rejected.
        for (const paramtext::Section& s : Sections())
            if (d == std::string("section ") + s.name + " incomplete" ||
                (s.required && d == std::string("section ") + s.name + " missing"))
                return true;
        return false;
    }
    if (d.compare(0, 5, "line ") != 0) return false;
    size_t k = 5;
    while (k < d.size() && d[k] >= '0' && d[k] <= '9')
        k++;
    // If k is still 5, there was no digit at all.
    if (k == 5 || d.compare(k, 2, ": ") != 0) return false;
    std::string what = d.substr(k + 2);
    if (what == "unclosed comment" || what == "bad Triloops entry" ||
        what == "bad Tetraloops entry" || what == "bad Hexaloops entry")
        return true;
    const std::string cannot = "cannot read value \"";
    // The text must be longer than the opening part; otherwise its opening quote would also pass
    // as the closing one. The ban on newlines keeps the error on one line even when the token
    // comes from random bytes.
    return what.compare(0, cannot.size(), cannot) == 0 && what.size() > cannot.size() &&
           what.back() == '"' && what.find('\n') == std::string::npos;
}

// Random bytes, random text of the file's own alphabet and damaged copies of
// the shipped file: every outcome is a load or one well-formed error line.
TEST(EnergyReader, HostileInputNeverBreaksTheReader) {
    // The fixed seed gives the same inputs on each run, so a failing round can be repeated. The
    // raw output is reduced with % because the standard fixes the generator's sequence but not the
    // results of its distributions.
    std::mt19937 rng(12345);
    const std::string shipped = paramtext::Shipped("dataS_G.rna");
    // Holds the characters of headers, numbers, comments and loop entries, so random text gets
    // further into the reader than plain random bytes would.
    const std::string alphabet = "# \t\n\r0123456789-+INF/*ACGU_stackMiscEND";
    int loaded = 0, errors = 0;
    for (int round = 0; round < 600; round++) {
        std::string text;
        if (round < 200) {
            text.resize(rng() % 3000);
            for (char& c : text)
                c = static_cast<char>(rng() % 256);
        } else if (round < 400) {
            text.resize(rng() % 3000);
            for (char& c : text)
                c = alphabet[rng() % alphabet.size()];
            // Odd rounds put a complete Base() in front, so the required sections are present and
            // the random text acts on what may follow them; it can still open a section and leave
            // it short.
            if (round % 2) text = Base() + text;
        } else {
            text = shipped;
            if (round % 3 == 0) text.resize(rng() % text.size());
            for (int n = rng() % 8; n > 0; n--)
                text[rng() % text.size()] = static_cast<char>(rng() % 256);
        }
        std::string e = LoadEnergyText("r", text);
        if (e.empty()) {
            loaded++;
            // Whatever enthalpies were read, a rescale succeeds or names the file.
            std::string t = EnergySetTemperature(round % 2 ? 60 : -273.15);
            // 24 is the length of the prefix it is compared with.
            EXPECT_TRUE(t.empty() || t.compare(0, 24, "Error in energy file r: ") == 0) << t;
            // Going back to 37 must succeed whether or not the rescale before it did.
            EXPECT_EQ(EnergySetTemperature(37), "");
        } else {
            errors++;
            EXPECT_TRUE(WellFormedError(e)) << e.substr(0, 200);
        }
    }
    // Both outcomes must occur, or the checks in one of the branches above would never have run.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(errors, 0);
}

TEST(EnergyReader, HugeTokensAndLines) {
    // About a million digits. The error must quote the whole token, so a fixed buffer or a
    // shortened message would fail.
    std::string digits(1 << 20, '7');
    EXPECT_EQ(LoadEnergyText(kName, "# stack\n " + digits + "\n"),
              Err("line 2: cannot read value \"" + digits + "\""));
    // G is a valid letter, so only the length is wrong. This error form does not quote the entry,
    // and the message stays short.
    std::string word(1 << 20, 'G');
    EXPECT_EQ(LoadEnergyText(kName, "# Tetraloops\n" + word + " 1 2\n"),
              Err("line 2: bad Tetraloops entry"));
    // Long runs of blanks appear as a line of their own, inside a header and at the end of the
    // text without a newline; none of them may change the result.
    std::string blanks(1 << 20, ' ');
    LoadOk(Base() + blanks + "\n# mystery" + blanks + "x\n" + blanks);
    EXPECT_EQ(LoadEnergyText(kName, "# stack\n 1" + blanks + "/*" + blanks + "\n"),
              Err("line 2: unclosed comment"));
}

} // namespace
