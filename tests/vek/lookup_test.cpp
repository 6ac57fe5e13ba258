// Lookups that stop at the highest slot used, and word blocks reused across
// lines: first-match order after frees and reuse, live vectors kept apart.
#include "vekcommand.h"
#include "vekerror.h"
#include "vekregistry.h"
#include "vekrun.h"
#include "vektoken.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

void run(const std::string& text) {
    std::string line = text;
    vekwords words{};
    int count = vektokenize(line.data(), words);
    vekcommand(count, words);
    vekargdestroy(count, words);
}

int slotof(const vekkel* kel, const char* name) {
    const vekcolour* c = colourbyname(kel, name);
    return c ? static_cast<int>(c - kel->colours) : -1;
}

} // namespace

TEST(Lookup, ColoursFirstMatchAfterFreeAndReuse) {
    init();
    run("create img 4 4");
    vekkel* kel = kelbyname("img");
    ASSERT_NE(kel, nullptr);
    const struct {
        const char* line;
        const char* name;
        int slot; // expected entry found for name, -1 none
    } steps[] = {
        {"colorallocate img a 1 1 1", "a", 0},
        {"colorallocate img b 2 2 2", "b", 1},
        {"colorallocate img c 3 3 3", "c", 2},
        {"colordeallocate img a", "a", -1},
        {"colorallocate img c 4 4 4", "c", 0}, // reused slot 0 comes first
        {"colordeallocate img c", "c", 2},     // the older c is found again
        {"colordeallocate img c", "c", -1},
        {"colordeallocate img b", "b", -1},
        {"colorallocate img d 5 5 5", "d", 0},
        {"colorallocate img e 6 6 6", "e", 1},
        {"colorallocate img f 7 7 7", "f", 2},
        {"colorallocate img g 8 8 8", "g", 3}, // beyond the old highest slot
        {"colordeallocate img d", "g", 3},
        {"colorallocate img gdTiled 9 9 9", "gdTiled", -2}, // special first
    };
    for (const auto& s : steps) {
        run(s.line);
        if (s.slot == -2)
            EXPECT_TRUE(colourisspecial(colourbyname(kel, s.name))) << s.line;
        else
            EXPECT_EQ(slotof(kel, s.name), s.slot) << s.line;
    }
    EXPECT_EQ(colourbyname(kel, "gdTiled")->id, gdTiled);

    // Every slot in use: the last one is found, and a full kel refuses more.
    run("create big 4 4");
    vekkel* big = kelbyname("big");
    for (int i = 0; i < VEK_MAXCOLOURS; i++)
        run("colorallocate big c" + std::to_string(i) + " 1 2 3");
    EXPECT_EQ(slotof(big, "c255"), 255);
    run("colordeallocate big c0");
    EXPECT_EQ(slotof(big, "c255"), 255);
    EXPECT_EQ(slotof(big, "c0"), -1);

    // Destroying and recreating clears the entries.
    run("destroy img");
    run("create img 4 4");
    kel = kelbyname("img");
    EXPECT_EQ(slotof(kel, "e"), -1);
    EXPECT_EQ(slotof(kel, "g"), -1);
    init();
}

TEST(Lookup, KelsFoundAfterReleaseAndReuse) {
    init();
    for (int i = 0; i < 10; i++)
        run("create k" + std::to_string(i) + " 2 2");
    for (int i = 0; i < 9; i++)
        run("destroy k" + std::to_string(i));
    // The last kel opened is found past the freed ones, and keeps its image
    // when a new kel takes a freed place.
    vekkel* k9 = kelbyname("k9");
    ASSERT_NE(k9, nullptr);
    EXPECT_STREQ(k9->name, "k9");
    EXPECT_EQ(kelbyname("k0"), nullptr);
    run("create new 3 3");
    vekkel* fresh = kelbyname("new");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, k9);
    EXPECT_EQ(kelbyname("k9"), k9);
    EXPECT_EQ(gdImageSX(k9->im), 2);
    EXPECT_EQ(gdImageSX(fresh->im), 3);
    init();
    EXPECT_EQ(kelbyname("k9"), nullptr);
    // With the table full, the last kel opened is found too.
    for (int i = 0; i < VEK_MAXKELS; i++)
        kelopen(("n" + std::to_string(i)).c_str());
    vekkel* last = kelbyname("n63");
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->name, "n63");
    init();
}

TEST(Lookup, LiveWordVectorsStayApart) {
    std::string a = "first \"a quoted word\" x", b = "second y", c = std::string(4000, 'z') + " w";
    vekwords va{}, vb{}, vc{};
    int na = vektokenize(a.data(), va);
    int nb = vektokenize(b.data(), vb);
    EXPECT_EQ(vekargdestroy(nb, vb), 2);
    int nc = vektokenize(c.data(), vc);
    ASSERT_EQ(na, 3);
    EXPECT_STREQ(va[0], "first");
    EXPECT_STREQ(va[1], "a quoted word");
    EXPECT_STREQ(va[2], "x");
    ASSERT_EQ(nc, 2);
    EXPECT_EQ(std::string(vc[0]), std::string(4000, 'z'));
    EXPECT_STREQ(vc[1], "w");
    vekargdestroy(na, va);
    vekargdestroy(nc, vc);
    EXPECT_EQ(va[0], nullptr);
    EXPECT_EQ(vc[1], nullptr);
}
