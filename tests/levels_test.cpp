// Level tables: which tables and levels the reader keeps from sequences of TABLE_ELM and
// TABLE_ENTRY_ELM elements over one or more caches, the level listing and the lookup by name.
#include "report/levels.h"

#include <gtest/gtest.h>

#include <memory>

#include "elements/element.h"
#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace {

const auto reportOf = fx::captureReport;
using fx::cacheOf;


using fx::Bytes;


// The table's kind goes into the element's level field and its skip mark into the 32-bit word at
// byte 40, so the 64-byte element holds both; with the default skipMark of 0 the summary shows no
// S.
Bytes table(uint32_t kind, uint32_t skipMark = 0) {
    Bytes e = fx::element(TABLE_ELM, 64);
    fx::setLevel(e, kind);
    fx::put32(e, 40, skipMark);
    return e;
}

// The level id is the signed word at byte 32, and the name and description travel as string
// linkages 1 and 2. The tests read bit 0x20 of byte 42 as displayed and bit 0x40 of byte 43 as
// frozen, so the defaults 0x20 and 0 give displayed Yes, frozen No.
Bytes entry(int32_t id, const std::string& name, const std::string& description = "", uint8_t byte42 = 0x20,
            uint8_t byte43 = 0) {
    Bytes e = fx::element(TABLE_ENTRY_ELM, 48);
    fx::put32(e, 32, uint32_t(id));
    fx::put8(e, 42, byte42);
    fx::put8(e, 43, byte43);
    fx::appendLinkages(e, {fx::stringLinkage(1, name), fx::stringLinkage(2, description)});
    return e;
}

// "[1,2]" per table, "S" before a table whose skipMark is set.
std::string tablesSummary() {
    std::string s;
    for (const LevelTable& t : levelTables) {
        if (t.skipMark()) s += "S";
        s += "[";
        for (size_t i = 0; i < t.levels.size(); ++i) s += (i ? "," : "") + std::to_string(t.levels[i].levelId);
        s += "]";
        // Each table's nLevels must match the levels it holds, so every summary also checks that
        // count.
        EXPECT_EQ(t.nLevels, int32_t(t.levels.size()));
    }
    return s;
}


// levelTables is state shared across calls and tests, so it is emptied before and after each test.
class LevelsTest : public ::testing::Test {
protected:
    void SetUp() override { freeLevelTables(); }
    void TearDown() override { freeLevelTables(); }
};

TEST_F(LevelsTest, TablesAndLevelsFromElementSequences) {
    Bytes shortTable = fx::element(TABLE_ELM, 32);  // ends before its skipMark
    fx::setLevel(shortTable, 1);
    // An entry with an id but no string linkages has no name, so the reader drops it like an entry
    // with an empty name.
    Bytes noLinkages = fx::element(TABLE_ENTRY_ELM, 48);
    fx::put32(noLinkages, 32, 9);
    Bytes deleted = entry(4, "D");
    fx::addFlags(deleted, fx::F_DELETED);

    struct Case {
        const char* what;
        std::vector<std::vector<Bytes>> caches;
        const char* tables;
    } cases[] = {
        {"entries before the first table are dropped", {{entry(1, "A"), table(1), entry(2, "B")}}, "[2]"},
        {"a kind-3 table adds none and drops what follows",
         {{table(1), entry(1, "A"), entry(2, "B"), table(3), entry(3, "C")}},
         "[1,2]"},
        {"a kind-7 table takes no levels", {{table(7), entry(1, "A"), entry(2, "B")}}, "[]"},
        {"two kind-1 tables", {{table(1), entry(1, "A"), table(1), entry(2, "B"), entry(3, "C")}}, "[1][2,3]"},
        {"the kind does not carry into the next cache", {{table(1), entry(1, "A")}, {entry(2, "B")}}, "[1]"},
        {"a later cache's table", {{table(1), entry(1, "A")}, {table(1), entry(2, "B")}}, "[1][2]"},
        {"an empty or missing name drops the level", {{table(1), entry(1, ""), noLinkages, entry(2, "B")}}, "[2]"},
        {"a deleted entry counts", {{table(1), deleted}}, "[4]"},
        {"a set skipMark keeps the table and its levels", {{table(1, 7), entry(1, "A")}}, "S[1]"},
        {"a short table reads 0 past its end, not the next element", {{shortTable, entry(1, "A")}}, "[1]"},
        {"no table at all", {{entry(1, "A")}, {}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // readLevelTables adds to the tables already read, as the later-cache case shows, so each
        // case starts from none.
        freeLevelTables();
        for (const auto& elements : c.caches) readLevelTables(cacheOf(elements));
        EXPECT_EQ(tablesSummary(), c.tables);
    }
}

TEST_F(LevelsTest, EntryFieldsAndTableHead) {
    Bytes t = table(1);
    // Byte 63, the last byte of the 64-byte table, shows that elementHead keeps the table's bytes
    // up to its end.
    fx::put8(t, 63, 0xAB);
    // Id -3 checks that the id stays signed; 0xDF lacks bit 0x20, so displayed is 0, and 0x40 sets
    // frozen.
    readLevelTables(cacheOf({t, entry(-3, "Walls", "Outer walls", 0xDF, 0x40)}));
    ASSERT_EQ(nLevelTables(), 1);
    EXPECT_EQ(levelTables[0].elementHead[0], TABLE_ELM);
    EXPECT_EQ(levelTables[0].elementHead[63], 0xAB);
    ASSERT_EQ(levelTables[0].levels.size(), 1u);
    const LevelEntry& l = levelTables[0].levels[0];
    EXPECT_EQ(l.levelId, -3);
    EXPECT_EQ(l.name, "Walls");
    EXPECT_EQ(l.description, "Outer walls");
    EXPECT_EQ(l.displayed, 0);
    EXPECT_EQ(l.frozen, 1);
}

TEST_F(LevelsTest, LongTextsAreCutToTheirFields) {
    // Texts longer than their fields are cut to the field's length, and the level is still kept.
    readLevelTables(cacheOf({table(1), entry(1, std::string(1100, 'n'), std::string(1100, 'd'))}));
    ASSERT_EQ(nLevelTables(), 1);
    ASSERT_EQ(levelTables[0].levels.size(), 1u);
    EXPECT_EQ(levelTables[0].levels[0].name, std::string(1024, 'n'));
    EXPECT_EQ(levelTables[0].levels[0].description, std::string(1026, 'd'));
}

TEST_F(LevelsTest, ListingAndLookupPassOverSkippedTables) {
    // The second table carries skip mark 1, so its level Hidden is left out of both listing and
    // lookup, and the third table repeats the name Walls with id 4.
    readLevelTables(cacheOf({table(1), entry(1, "Walls", "Outer walls", 0x20, 0x00), entry(2, "Doors", "", 0xDF, 0x40),
                             table(1, 1), entry(3, "Hidden", "x"), table(1), entry(4, "Walls", "again", 0, 0)}));
    const std::string expected =
        "level id=1\r\n"
        "level name=Walls\r\n"
        "level description=Outer walls\r\n"
        "level displayed=Yes\r\n"
        "level frozen=No\r\n"
        "level id=2\r\n"
        "level name=Doors\r\n"
        "level description=\r\n"
        "level displayed=No\r\n"
        "level frozen=Yes\r\n"
        "level id=4\r\n"
        "level name=Walls\r\n"
        "level description=again\r\n"
        "level displayed=No\r\n"
        "level frozen=No\r\n";
    // Each level prints five lines ending in CR LF, with displayed and frozen as Yes or No; entry
    // 4, with both flag bytes 0, lists as No and No.
    EXPECT_EQ(reportOf(printLevels), expected);
    // With Walls in two tables the lookup returns the first, id 1; names compare with case, so
    // walls gives -1, the value for no match.
    EXPECT_EQ(levelIdByName("Walls"), 1);
    EXPECT_EQ(levelIdByName("Doors"), 2);
    EXPECT_EQ(levelIdByName("Hidden"), -1);
    EXPECT_EQ(levelIdByName("walls"), -1);
}

TEST_F(LevelsTest, NoTablesListNothing) {
    readLevelTables(cacheOf({}));
    EXPECT_EQ(reportOf(printLevels), "");
    EXPECT_EQ(levelIdByName("A"), -1);
    freeLevelTables();
    EXPECT_EQ(nLevelTables(), 0);
}

TEST_F(LevelsTest, AddLevelWithoutTableIsIgnored) {
    LevelEntry l;
    l.name = "A";
    // Without a table to hold it the level is dropped, and no table is created for it.
    addLevel(l);
    EXPECT_EQ(nLevelTables(), 0);
}

}  // namespace
