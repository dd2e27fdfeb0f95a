// The conformance check of check mode: the level-name code from the report file's name, the
// by-level and level tests of one element, and the first messages and counts over a run.
#include "report/conformance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/levels.h"
#include "report/run_state.h"

namespace {

// Colour and weight use -1 for by level, and line style uses 0x40000000. The cases expect bit 31
// of the style to be ignored: 0x80000005 reports style 5, and 0xC0000000 still counts as by level.
constexpr int32_t BY_LEVEL = -1;
constexpr int32_t STYLE_BY_LEVEL = 0x40000000;

// By default an element is type 3 (reported as LINE_ELM) on level 1, with all symbology by level,
// so it passes the by-level test. Brace lists in the cases fill type, level, colour, weight and
// style in that order.
struct Element {
    uint16_t type = 3;
    uint32_t level = 1;
    int32_t color = BY_LEVEL, weight = BY_LEVEL, style = STYLE_BY_LEVEL;
};

// Copies an Element into the two headers that checkElementConformance takes. The flags word is the
// same for every case, so results depend only on type, level and symbology.
void check(const Element& e) {
    ElementHeader ehdr;
    ehdr.type = e.type;
    ehdr.flags = 0x1000;
    ehdr.level = e.level;
    DisplayHeader dhdr;
    dhdr.color = e.color;
    dhdr.weight = e.weight;
    dhdr.style = e.style;
    checkElementConformance(ehdr, dhdr);
}

LevelEntry level(int32_t id, const std::string& name) {
    LevelEntry entry;
    entry.levelId = id;
    entry.name = name;
    return entry;
}

// SetUp resets the run state before each test, because the counts and first messages are kept in
// the global runState. It also rebuilds the global level tables that level names are looked up in.
class Conformance : public ::testing::Test {
protected:
    void SetUp() override {
        resetRunState();
        levelTables.clear();
        LevelTable marked;
        // This table has an elementHead entry set. The cases expect its levels to be passed over:
        // level 1 resolves to X234-WALLS, not MARKED, and level 6 resolves to LATER, not
        // ONLY-MARKED.
        marked.elementHead[40] = 1;
        marked.levels = {level(1, "MARKED"), level(6, "ONLY-MARKED")};
        LevelTable t;
        // Level 1 is listed twice, and the first entry wins, so SECOND is never reported. The
        // 300-character name of level 7 is reported cut to 255 characters.
        t.levels = {level(1, "X234-WALLS"), level(2, "1234-WALLS"), level(3, "1234x"), level(4, "abcd"),
                    level(5, "abcd-x"), level(1, "SECOND"), level(7, std::string(300, 'N'))};
        LevelTable later;
        later.levels = {level(6, "LATER")};
        levelTables = {marked, t, later};
    }
    void TearDown() override { levelTables.clear(); }
};

// The cases expect the directory part to be dropped first, after a slash, a backslash or a drive
// colon, so the dot in run.v2 does not matter. If the eighth character is an underscore, the code
// runs up to the first hyphen or dot, with at most 247 characters. Otherwise four characters from
// the eighth are taken, and only when the name is at least 11 characters long. An empty run, as in
// ABCDEFG_-CD, gives an empty code.
TEST_F(Conformance, LevelPrefixFromReportName) {
    struct Case {
        std::string path, code;
    };
    const Case cases[] = {
        {"ABCDEFG_1234-01.txt", "1234"},
        {"C:\\reports\\ABCDEFG_1234-01.txt", "1234"},
        {"/var/out/ABCDEFG_1234.rpt", "1234"},
        {"ABCDEFG_12345678.txt", "12345678"},
        {"DRAWINGXYZW99.txt", "XYZW"},
        {"ABCDEFG_AB-CD.txt", "AB"},
        {"SHORTNAME1.txt", ""},
        {"ABCDEFG_-CD.txt", ""},
        {"ABCDEFG_1234", "1234"},
        {"DRAWINGXYZW.a.b", "XYZW"},
        {"run.v2/DRAWINGXYZW99", "XYZW"},
        {"run.v2\\SHORTNAME1", ""},
        {"C:DRAWINGXYZW99.txt", "XYZW"},
        {"C:SHORTNAME1.txt", ""},
        {"ABCDEFG_" + std::string(292, 'x') + ".txt", std::string(247, 'x')},
        {"DRAWINGXYZW" + std::string(289, 'x'), "XYZW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The value is seeded before each case, so the cases that expect an empty code prove it is
        // overwritten rather than left as it was.
        runState.levelPrefixCode = "stale";
        deriveLevelPrefix(c.path);
        EXPECT_EQ(runState.levelPrefixCode, c.code);
    }
}

TEST_F(Conformance, ChecksOneElement) {
    struct Case {
        std::string name;
        std::string code;
        Element e;
        std::string byLevelMessage;
        std::string levelMessage;
    };
    const std::string n255(255, 'N');
    const Case cases[] = {
        {"colour 0", "", {3, 1, 0}, "BAD_VEXA_BYLEVEL LINE_ELM on level X234-WALLS has color 0", ""},
        {"colour beats weight", "", {3, 1, 7, 3}, "BAD_VEXA_BYLEVEL LINE_ELM on level X234-WALLS has color 7", ""},
        {"weight", "", {3, 1, -1, 3}, "BAD_VEXA_BYLEVEL LINE_ELM level X234-WALLS has weight 3", ""},
        {"line style, bit 31 set", "", {3, 1, -1, -1, int32_t(0x80000005u)},
         "BAD_VEXA_BYLEVEL LINE_ELM level X234-WALLS  linestyle 5", ""},
        {"line style, largest", "", {3, 1, -1, -1, 0x3FFFFFFF},
         "BAD_VEXA_BYLEVEL LINE_ELM level X234-WALLS  linestyle 1073741823", ""},
        {"style by level with bit 31", "", {3, 1, -1, -1, int32_t(0xC0000000u)}, "", ""},
        {"wrong level", "1234", {3, 1}, "", "BAD_VEXA_LEVEL LINE_ELM on unexpected level X234-WALLS"},
        {"right level", "1234", {3, 2}, "", ""},
        {"right level, short", "1234", {3, 3}, "", ""},
        {"not longer than the code", "1234", {3, 4}, "", ""},
        {"case ignored", "ABCD", {3, 5}, "", ""},
        {"code of three", "123", {3, 1}, "", ""},
        {"unknown level", "1234", {3, 99, 0}, "BAD_VEXA_BYLEVEL LINE_ELM on level  has color 0", ""},
        {"marked tables passed over", "1234", {3, 6, 0}, "BAD_VEXA_BYLEVEL LINE_ELM on level LATER has color 0", ""},
        {"long name cut", "", {3, 7, 0}, "BAD_VEXA_BYLEVEL LINE_ELM on level " + n255 + " has color 0", ""},
        {"shape", "", {6, 1, 0}, "BAD_VEXA_BYLEVEL SHAPE_ELM on level X234-WALLS has color 0", ""},
        {"text", "", {17, 1, 0}, "BAD_VEXA_BYLEVEL TEXT_ELM on level X234-WALLS has color 0", ""},
        {"type 20", "", {20, 1, 0}, "BAD_VEXA_BYLEVEL ??? element on level X234-WALLS has color 0", ""},
        {"type 0", "1234", {0, 1}, "", "BAD_VEXA_LEVEL ??? element on unexpected level X234-WALLS"},
        {"type 32", "", {32, 1, 0}, "BAD_VEXA_BYLEVEL ??? element on level X234-WALLS has color 0", ""},
        {"cell header", "1234", {2, 1, 0}, "", ""},
        {"cell library", "1234", {1, 1, 0}, "", ""},
        {"bspline knot", "1234", {26, 1, 0}, "", ""},
        {"bspline pole", "1234", {21, 1, 0}, "", ""},
        {"level symbology", "1234", {10, 1, 0}, "", ""},
        {"dimension", "1234", {33, 1, 0}, "", ""},
        {"type 4000", "1234", {4000, 1, 0}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRunState();
        runState.checkMode = 1;
        runState.levelPrefixCode = c.code;
        check(c.e);
        EXPECT_EQ(runState.badByLevelMessage, c.byLevelMessage);
        // Each case checks a single element after a reset, so every count is exactly 0 or 1.
        EXPECT_EQ(runState.badByLevelCount, c.byLevelMessage.empty() ? 0 : 1);
        EXPECT_EQ(runState.badLevelMessage, c.levelMessage);
        EXPECT_EQ(runState.badLevelCount, c.levelMessage.empty() ? 0 : 1);
    }
}

// Only the first by-level message is kept, and later ones only add to the count. Once both kinds
// of message are held, further checks change nothing, even a wrong-level element on an unknown
// level.
TEST_F(Conformance, FirstMessagesAndClosedState) {
    runState.levelPrefixCode = "1234";
    check({3, 1, 0});                          // by level: kept
    // Level 2 (1234-WALLS) matches the code, so only the weight of 4 is wrong.
    check({6, 2, -1, 4});                      // by level: counted only
    EXPECT_EQ(runState.badByLevelCount, 2);
    EXPECT_EQ(runState.badLevelCount, 0);
    check({17, 1});                            // level: kept, closes the check
    check({3, 1, 9});                          // closed: nothing changes
    check({4, 99});
    EXPECT_EQ(runState.badByLevelMessage, "BAD_VEXA_BYLEVEL LINE_ELM on level X234-WALLS has color 0");
    EXPECT_EQ(runState.badByLevelCount, 2);
    EXPECT_EQ(runState.badLevelMessage, "BAD_VEXA_LEVEL TEXT_ELM on unexpected level X234-WALLS");
    EXPECT_EQ(runState.badLevelCount, 1);
}

// Unlike by-level faults, a second wrong-level element does not raise the level count. A by-level
// fault that comes after a level fault still closes the check.
TEST_F(Conformance, LevelViolationFirst) {
    runState.levelPrefixCode = "1234";
    check({3, 1});                             // level: kept
    check({4, 1});                             // a second wrong level: not counted
    EXPECT_EQ(runState.badLevelCount, 1);
    EXPECT_EQ(runState.badByLevelCount, 0);
    check({6, 2, 5});                          // by level: kept, closes the check
    check({6, 2, 6});
    EXPECT_EQ(runState.badLevelMessage, "BAD_VEXA_LEVEL LINE_ELM on unexpected level X234-WALLS");
    EXPECT_EQ(runState.badLevelCount, 1);
    EXPECT_EQ(runState.badByLevelMessage, "BAD_VEXA_BYLEVEL SHAPE_ELM on level 1234-WALLS has color 5");
    EXPECT_EQ(runState.badByLevelCount, 1);
}

}  // namespace
