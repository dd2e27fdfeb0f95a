// View groups, saved views and level masks: where the reader puts views and masks, the bit test,
// the visibility of a level in a view, and the view listing of check mode.
#include "report/views.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "elements/element.h"
#include "report/levels.h"
#include "report/run_state.h"
#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace {

// The listing tests pass it a lambda that prints to the given FILE, and they compare its result
// with the whole expected text.
const auto captured = fx::captureReport;
using fx::cacheOf;


using fx::Bytes;


// A view-group element of 32 bytes. Linkage 1 carries the name and linkage 2 the description, and
// the listing prints them as the group's name and description.
Bytes group(const std::string& name = "G", const std::string& description = "") {
    Bytes e = fx::element(VIEW_GROUP_ELM, 32);
    fx::appendLinkages(e, {fx::stringLinkage(1, name), fx::stringLinkage(2, description)});
    return e;
}

// A view tagged through its activez, so that a test can tell which view filled a slot.
Bytes view(uint32_t number, double tag, int32_t model = 0) {
    // The 304 bytes cover every field the reader takes: activez at 232, viewNumber at 264 and
    // model at 268. The model of the view in slot 0 becomes the group's model number.
    Bytes e = fx::element(VIEW_ELM, 304);
    fx::putF64(e, 232, tag);
    fx::put32(e, 264, number);
    fx::put32(e, 268, uint32_t(model));
    return e;
}

// A mask tagged through its bitCount.
Bytes mask(int32_t bitCount, uint32_t skipMark = 0) {
    // The level bits start at byte 48 with the bitCount. A skipMark of 1 at byte 40 makes the
    // reader pass the mask by.
    Bytes e = fx::element(LEVEL_MASK_ELM, 56);
    fx::put32(e, 40, skipMark);
    fx::put32(e, 48, uint32_t(bitCount));
    return e;
}

// The first int32 of the copied bits is the bitCount, so a mask built by mask(n) shows as n.
std::string maskTag(const LevelMaskRef& m) {
    if (!m.present) return "-";
    return std::to_string(ByteView(m.bits.data(), m.bits.size()).i32(0));
}

// Groups as "G[slot:v<tag>/m<bitCount>]" for each slot filled by a view or a mask; saved views
// as "S<tag>/m<bitCount>".
std::string tablesSummary() {
    // A slot counts as holding a view when its stored element starts with the view type. Example:
    // group(), view(1, 2), mask(6) gives "G[ 1:v2/m6]".
    std::string s;
    for (const ViewGroup& g : viewGroups) {
        s += "G[";
        for (int i = 0; i < 8; ++i) {
            bool hasView = g.views[i].elementBytes[0] == VIEW_ELM;
            if (!hasView && !g.viewLevelsMasks[i].present) continue;
            s += " " + std::to_string(i) + ":";
            if (hasView) s += "v" + std::to_string(int(g.views[i].activez));
            if (g.viewLevelsMasks[i].present) s += "/m" + maskTag(g.viewLevelsMasks[i]);
        }
        s += "]";
    }
    // Each saved view keeps a mask entry, present or not, so the two lists stay the same length.
    EXPECT_EQ(savedViewsLevelsMask.size(), savedViews.size());
    for (size_t i = 0; i < savedViews.size(); ++i)
        s += " S" + std::to_string(int(savedViews[i].activez)) + "/m" + maskTag(savedViewsLevelsMask[i]);
    return s;
}


// Lays out the bits as the reader copies them from a mask element's byte 48: the bitCount first,
// then 16-bit words from byte 4. maskRef(32, {1, 0}) has nBytes 8.
LevelMaskRef maskRef(int32_t bitCount, const std::vector<uint16_t>& words) {
    Bytes b;
    fx::put32(b, 0, uint32_t(bitCount));
    for (size_t i = 0; i < words.size(); ++i) fx::put16(b, 4 + 2 * i, words[i]);
    LevelMaskRef m;
    m.nBytes = int32_t(b.size());
    m.bits = b;
    m.present = true;
    return m;
}

// Adds one table and then its levels. The skipMark goes to byte 40 of the table head, and with 1
// there the tests expect the table's levels to count as absent.
void addLevels(const std::vector<LevelEntry>& levels, uint32_t skipMark = 0) {
    LevelTable t;
    fx::Bytes head(64, 0);
    fx::put32(head, 40, skipMark);
    std::copy(head.begin(), head.end(), t.elementHead);
    addLevelTable(t);
    for (const LevelEntry& l : levels) addLevel(l);
}

LevelEntry level(int32_t id, const std::string& name, int32_t displayed = 1, int32_t frozen = 0) {
    LevelEntry l;
    l.levelId = id;
    l.name = name;
    l.displayed = displayed;
    l.frozen = frozen;
    return l;
}

// View groups, saved views, level tables and run state are globals, so each test starts and ends
// with them cleared.
class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        freeViewGroups();
        freeLevelTables();
        resetRunState();
    }
    void TearDown() override {
        freeViewGroups();
        freeLevelTables();
        resetRunState();
    }
};

// Each case feeds its caches to readViewGroups in turn. The reader's state carries across caches,
// so the last group and last view of one cache still matter in the next.
TEST_F(ViewsTest, ReaderStateOverElementSequences) {
    // A 32-byte view is far shorter than its fields need. The neighbour puts 5 where the
    // viewNumber would fall, yet the expected slot 0 and activez 0 show that fields past the end
    // read as 0.
    Bytes shortView = fx::element(VIEW_ELM, 32);
    Bytes neighbour = fx::element(GROUP_DATA_ELM, 304);
    fx::put32(neighbour, 228, 5);  // where the short view's viewNumber would be read from
    // A bitCount of 77 asks for more bits than the 2 bytes left after it, so the mask is dropped.
    Bytes shortMask = fx::element(LEVEL_MASK_ELM, 50);
    fx::put32(shortMask, 48, 77);

    struct Case {
        const char* what;
        std::vector<std::vector<Bytes>> caches;
        const char* tables;
    } cases[] = {
        {"a slot view before any group is dropped, its mask too", {{view(3, 1), mask(5)}}, ""},
        {"a mask after a dropped view goes to a group read in between", {{view(3, 1), group(), mask(5)}},
         "G[ 3:/m5]"},
        {"views at the start of a cache go to the last group of the one before",
         {{group(), view(0, 1)}, {view(1, 2)}},
         "G[ 0:v1 1:v2]"},
        {"a mask before any view of its cache is ignored", {{group(), view(2, 1)}, {mask(5)}}, "G[ 2:v1]"},
        {"the later view and the later mask win", {{group(), view(1, 1), view(1, 2), mask(5), mask(6)}},
         "G[ 1:v2/m6]"},
        {"a new view keeps the slot's old mask", {{group(), view(1, 1), mask(5), view(1, 2)}}, "G[ 1:v2/m5]"},
        {"a group between a view and its mask", {{group(), view(2, 1), group(), mask(5)}}, "G[ 2:v1]G[ 2:/m5]"},
        {"viewNumber 8 and 4294967295 are saved views", {{group(), view(8, 1), mask(5), view(0xFFFFFFFFu, 2)}},
         "G[] S1/m5 S2/m-"},
        {"saved views need no group", {{view(8, 1), view(9, 2), mask(5)}}, " S1/m- S2/m5"},
        {"a saved view's mask in the next cache is ignored", {{view(8, 1)}, {mask(5)}}, " S1/m-"},
        {"a skipped mask leaves the slot as it was", {{group(), view(1, 1), mask(5), mask(6, 1), view(2, 2), mask(7, 1)}},
         "G[ 1:v1/m5 2:v2]"},
        {"a mask too short for its bitCount is ignored", {{group(), view(1, 1), mask(5), shortMask}}, "G[ 1:v1/m5]"},
        {"a short view reads 0 past its end", {{group(), shortView, neighbour}}, "G[ 0:v0]"},
    };
    // The case on saved views needing no group expects only its own two saved views after a case
    // that made two others, so freeViewGroups clears saved views as well as groups.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freeViewGroups();
        for (const auto& elements : c.caches) readViewGroups(cacheOf(elements));
        EXPECT_EQ(tablesSummary(), c.tables);
    }
}

// The 60-byte mask gives 12 bytes of bits, copied as they lie from byte 48, with the bitCount and
// both words in place. Group B's only view sits in slot 3, so its model stays 0.
TEST_F(ViewsTest, MaskDataAndModelNumbers) {
    Bytes m = fx::element(LEVEL_MASK_ELM, 60);
    fx::put32(m, 48, 64);
    fx::put16(m, 52, 0x0005);
    fx::put16(m, 58, 0xBEEF);
    readViewGroups(cacheOf({group("A"), view(0, 1, 7), view(1, 2, 9), m, group("B"), view(3, 3, 8)}));
    setViewGroupModelNumbers();
    ASSERT_EQ(nViewGroups(), 2);
    EXPECT_EQ(viewGroups[0].modelNumber, 7);
    EXPECT_EQ(viewGroups[1].modelNumber, 0);  // no view in slot 0
    const LevelMaskRef& got = viewGroups[0].viewLevelsMasks[1];
    ASSERT_TRUE(got.present);
    EXPECT_EQ(got.nBytes, 12);
    EXPECT_EQ(got.bits, (std::vector<uint8_t>{64, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0xEF, 0xBE}));
}

// An index outside the mask, or past the copied words, reads as set. With bitCount 64, indexes
// 1000, -1 and INT32_MIN all give 1.
TEST_F(ViewsTest, TestLevelBit) {
    // bitCount 64; words 0 to 4 copied, word 4 clear: bit 64 is read, bit 65 is not.
    LevelMaskRef m = maskRef(64, {0x0001, 0x8000, 0, 0, 0});
    struct Case {
        int32_t index;
        int expected;
    } cases[] = {{0, 1}, {1, 0}, {31, 1}, {30, 0}, {64, 0}, {65, 1}, {1000, 1}, {-1, 1}, {INT32_MIN, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(testLevelBit(c.index, m), c.expected);
    }
    LevelMaskRef few = maskRef(200, {0});  // bitCount reaches past the copied words
    EXPECT_EQ(testLevelBit(15, few), 0);
    EXPECT_EQ(testLevelBit(16, few), 1);
    EXPECT_EQ(testLevelBit(200, few), 1);

    // The word at byte 4 is all ones and the word at byte 8 is zero. Index 16 at 8 would need the
    // word at byte 10, which lies past nBytes 10.
    LevelMaskRef at8 = maskRef(64, {0xFFFF, 0xFFFF, 0x0000});
    EXPECT_EQ(testLevelBitAt8(0, at8), 0);  // words from byte 8
    EXPECT_EQ(testLevelBit(0, at8), 1);
    EXPECT_EQ(testLevelBitAt8(16, at8), 1);  // beyond the copied words
}

// The bit of a level is its id minus 1: level 1 is bit 0, and level 18 is bit 1 of the second
// word. Level 0 gives index -1, which reads as set.
TEST_F(ViewsTest, IsLevelVisibleInView) {
    addLevels({level(1, "On"), level(2, "Hidden", 0), level(3, "Frozen", 1, 1), level(4, "Twin", 0), level(4, "Twin"),
               level(0, "Zero"), level(18, "High")});
    addLevels({level(5, "Skipped")}, 1);

    ViewGroup a;  // model 3: slot 1 clears level 1 and 18; slot 2 has no mask
    a.modelNumber = 3;
    a.viewLevelsMasks[1] = maskRef(32, {0x0000, 0x0000});
    a.viewLevelsMasks[3] = maskRef(32, {0x0000, 0x0000});
    ViewGroup b;  // model 3: slot 1 sets level 1
    b.modelNumber = 3;
    b.viewLevelsMasks[1] = maskRef(32, {0x0001, 0x0000});
    b.viewLevelsMasks[3] = maskRef(32, {0x0000, 0x0000});
    addViewGroup(a);
    addViewGroup(b);
    // Two default saved views. Index 0 keeps no mask, and index 1 gets one with every bit clear.
    savedViews.resize(2);
    savedViewsLevelsMask.resize(2);
    savedViewsLevelsMask[1] = maskRef(32, {0x0000, 0x0000});

    struct Case {
        const char* what;
        int32_t model, slot, levelId, saved;
        int expected;
    } cases[] = {
        {"level missing from the tables", 3, 2, 9, 0, 0},
        {"level only in a skipped table", 3, 2, 5, 0, 0},
        {"not displayed", 3, 2, 2, 0, 0},
        {"frozen", 3, 2, 3, 0, 0},
        {"the first of two entries with one id decides", 3, 2, 4, 0, 0},
        {"no view group of the model", 4, 2, 1, 0, 0},
        {"no mask in the slot", 3, 2, 1, 0, 1},
        {"first group clears, second sets", 3, 1, 1, 0, 1},
        {"every group clears", 3, 3, 1, 0, 0},
        {"every group clears level 18", 3, 1, 18, 0, 0},
        {"level id 0 counts as set", 3, 3, 0, 0, 1},
        {"slot outside 0 to 7", 3, 8, 1, 0, 0},
        {"negative slot", 3, -1, 1, 0, 0},
        {"saved view without a mask", 3, 0, 1, 1, 1},
        {"saved view whose mask clears", 3, 1, 1, 1, 0},
        {"saved form, model without groups", 4, 0, 1, 1, 0},
        {"index outside the saved views", 3, 2, 1, 1, 0},
    };
    // A level shows when any group of the model has no mask in the slot, or has a mask that sets
    // the level's bit. For saved views the slot is an index into savedViews, and the model must
    // still have a group.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isLevelVisibleInView(c.model, c.slot, c.levelId, c.saved), c.expected);
    }
}

// Flag bit 16 at 260 marks a view active. The pixel rect prints the signed 16-bit words at 240,
// 244, 242 and 246 in that order, so 10, 20, 30, 40 prints as (10,30,20,40).
TEST_F(ViewsTest, ListingOfOneGroupAndTwoSavedViews) {
    Bytes v0 = view(0, 2.5, 5);
    fx::put32(v0, 260, 0x10000);
    const double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int i = 0; i < 9; ++i) fx::putF64(v0, 40 + 8 * i, rotation[i]);
    fx::putF64(v0, 144, 1.5);
    fx::putF64(v0, 152, -2);
    fx::putF64(v0, 160, 0.25);
    fx::putF64(v0, 168, 100);
    fx::putF64(v0, 176, 200);
    fx::putF64(v0, 184, 0);
    fx::put16(v0, 240, 10);
    fx::put16(v0, 242, 20);
    fx::put16(v0, 244, 30);
    fx::put16(v0, 246, 40);
    Bytes v1 = view(1, 0, 5);
    fx::put32(v1, 260, 0xFFFEFFFF);  // every flag but the active one
    fx::put16(v1, 240, 0xFFFF);
    fx::put16(v1, 246, 0x8000);
    Bytes s1 = view(8, 0, 5);
    fx::appendLinkages(s1, {fx::stringLinkage(1, "Plan"), fx::stringLinkage(2, "Ground floor")});
    Bytes s2 = view(9, -1, 5);
    fx::put32(s2, 260, 0x10000);
    fx::appendLinkages(s2, {fx::stringLinkage(1, "Detail")});
    Bytes other = view(10, 0, 6);  // another model's saved view
    fx::appendLinkages(other, {fx::stringLinkage(1, "Other")});
    // The saved view of model 6 lies between the two of model 5. Saved views are listed after the
    // group, in reading order, for the group's model only.
    readViewGroups(cacheOf({group("Views", "Main views"), v0, v1, s1, other, s2, group("Sheet")}));
    setViewGroupModelNumbers();

    const std::string empty =
        "   view is Inactive\r\n"
        "   view origin=(0.000000,0.000000,0.000000)\r\n"
        "   view delta=(0.000000,0.000000,0.000000)\r\n"
        "   pixel rect=(0,0,0,0)\r\n"
        "   view rotation matrix=(0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
        "0.000000)\r\n"
        "   view activez=0.000000\r\n";
    const std::string expected =
        " view group name=Views\r\n"
        " view group description=Main views\r\n"
        "  view=1\r\n"
        "   view is Active\r\n"
        "   view origin=(1.500000,-2.000000,0.250000)\r\n"
        "   view delta=(100.000000,200.000000,0.000000)\r\n"
        "   pixel rect=(10,30,20,40)\r\n"
        "   view rotation matrix=(1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,"
        "-1.000000)\r\n"
        "   view activez=2.500000\r\n"
        "  view=2\r\n"
        "   view is Inactive\r\n"
        "   view origin=(0.000000,0.000000,0.000000)\r\n"
        "   view delta=(0.000000,0.000000,0.000000)\r\n"
        "   pixel rect=(-1,0,0,-32768)\r\n"
        "   view rotation matrix=(0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
        "0.000000)\r\n"
        "   view activez=0.000000\r\n"
        "  view=3\r\n" + empty + "  view=4\r\n" + empty + "  view=5\r\n" + empty + "  view=6\r\n" + empty +
        "  view=7\r\n" + empty + "  view=8\r\n" + empty +
        "  saved view name=Plan\r\n"
        "  saved view description=Ground floor\r\n" + empty +
        "  saved view name=Detail\r\n"
        "  saved view description=\r\n"
        "   view is Active\r\n"
        "   view origin=(0.000000,0.000000,0.000000)\r\n"
        "   view delta=(0.000000,0.000000,0.000000)\r\n"
        "   pixel rect=(0,0,0,0)\r\n"
        "   view rotation matrix=(0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
        "0.000000)\r\n"
        "   view activez=-1.000000\r\n";
    // Slots print as views 1 to 8. Empty slots are listed with zero fields, and a saved view
    // without linkage 2 prints an empty description.
    EXPECT_EQ(captured([](std::FILE* f) { printViewGroups(f, 5); }), expected);
    // Model 6 has a saved view but no group, and nothing at all is printed for it.
    EXPECT_EQ(captured([](std::FILE* f) { printViewGroups(f, 6); }), "");  // its saved view has no group

    // The group without a slot-0 view belongs to model 0 and lists no saved view of model 5.
    const std::string sheet = " view group name=Sheet\r\n view group description=\r\n  view=1\r\n" + empty +
                              "  view=2\r\n" + empty + "  view=3\r\n" + empty + "  view=4\r\n" + empty +
                              "  view=5\r\n" + empty + "  view=6\r\n" + empty + "  view=7\r\n" + empty +
                              "  view=8\r\n" + empty;
    // The Sheet group has no view in slot 0, so it belongs to model 0.
    EXPECT_EQ(captured([](std::FILE* f) { printViewGroups(f, 0); }), sheet);
}

// The printed state follows only the mask bits, not displayed or frozen. Slot 0 has no mask and
// lists A as on although A is not displayed, while B, which is frozen, is on through bit 1. The
// skipped table's level is never listed.
TEST_F(ViewsTest, LevelStates) {
    addLevels({level(1, "A", 0), level(2, "B", 1, 1), level(17, "C")});
    addLevels({level(3, "Skipped")}, 1);
    ViewGroup g;
    g.viewLevelsMasks[1] = maskRef(32, {0x0002, 0x0001});
    savedViews.resize(1);
    savedViewsLevelsMask.resize(1);
    savedViewsLevelsMask[0] = maskRef(32, {0x0001, 0x0000});

    // With colorArg 2 the states are printed. With colorArg 3, at the end, nothing is.
    runState.colorArg = 2;
    EXPECT_EQ(captured([&](std::FILE* f) { printViewLevelStates(f, g, 1); }),
              "   level A is off\r\n   level B is on\r\n   level C is on\r\n");
    EXPECT_EQ(captured([&](std::FILE* f) { printViewLevelStates(f, g, 0); }),
              "   level A is on\r\n   level B is on\r\n   level C is on\r\n");
    EXPECT_EQ(captured([](std::FILE* f) { printSavedViewLevelStates(f, 0); }),
              "   level A is on\r\n   level B is off\r\n   level C is off\r\n");
    // Saved index 1 lies outside the one saved view, so nothing is printed.
    EXPECT_EQ(captured([](std::FILE* f) { printSavedViewLevelStates(f, 1); }), "");
    runState.colorArg = 3;
    EXPECT_EQ(captured([&](std::FILE* f) { printViewLevelStates(f, g, 1); }), "");
}

}  // namespace
