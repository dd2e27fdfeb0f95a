// Level tables: built once from the TABLE_ELM and TABLE_ENTRY_ELM elements of the non-model
// caches, then read by the level listing, the lookups by name and id, and the view visibility.
// A TABLE_ELM's level field is its table kind: kinds 1 and 7 make a table, only kind 1 takes
// the entries that follow it in the same cache.
//
// TABLE_ELM (type 96), as far as it is read:
//   OFFSET SIZE MEANING
//   0      64   kept whole as elementHead
//   0      32   ElementHeader; its level field (byte 12) is the table kind
//   40     4    skipMark: non-zero, the table's levels are passed over by listings and lookups
// TABLE_ENTRY_ELM (type 95), one level:
//   OFFSET SIZE MEANING
//   32     4    levelId (i32)
//   42     1    bit 5 (0x20): displayed
//   43     1    bit 6 (0x40): frozen
//   linkages    string linkage 1: name; string linkage 2: description
#include "report/levels.h"

#include <unordered_map>

#include <algorithm>
#include <iterator>

#include "elements/element.h"
#include "elements/linkages.h"
#include "platform/bytes.h"
#include "platform/report_stream.h"
#include "platform/text.h"

std::vector<LevelTable> levelTables;

constexpr size_t LEVEL_NAME_CHARS = 1024;
constexpr size_t LEVEL_DESCRIPTION_CHARS = 1026;
constexpr int64_t LEVEL_KIND_NONE = -1;
constexpr int64_t LEVEL_KIND_LEVELS = 1;
constexpr int64_t LEVEL_KIND_OTHER_TABLE = 7;

uint32_t LevelTable::skipMark() const { return ByteView(elementHead, sizeof elementHead).u32(40); }

void readLevelTables(const CacheBlock& cache) {
    // The kind does not carry over from one cache to the next: entries at the start of a cache,
    // before its first TABLE_ELM, belong to no table.
    int64_t kind = LEVEL_KIND_NONE;
    walkElementStream(cache.view(), [&](const StreamElement& e) {
        if (e.ehdr.type == TABLE_ELM) {
            kind = int64_t(e.ehdr.level);
            if (kind == LEVEL_KIND_LEVELS || kind == LEVEL_KIND_OTHER_TABLE) {
                // A TABLE_ELM shorter than 64 bytes contributes only its own bytes; the rest is 0.
                LevelTable table;
                e.el.copyTo(0, table.elementHead, sizeof table.elementHead);
                addLevelTable(table);
            }
        } else if (e.ehdr.type == TABLE_ENTRY_ELM && kind == LEVEL_KIND_LEVELS) {
            // Bytes past a short entry's end read as 0 (level id 0, neither displayed nor frozen).
            LevelEntry level;
            level.levelId = e.el.i32(32);
            level.displayed = (e.el.u8(42) & 0x20) ? 1 : 0;
            level.frozen = (e.el.u8(43) & 0x40) ? 1 : 0;
            level.name = cutText(getStringLinkage(e.el, e.ehdr, 1), LEVEL_NAME_CHARS);
            level.description = cutText(getStringLinkage(e.el, e.ehdr, 2), LEVEL_DESCRIPTION_CHARS);
            addLevel(level);
        }
        return WALK_CONTINUE;
    });
}

void addLevelTable(const LevelTable& newTable) {
    dropLevelIndex();  // the index points into the tables, which may move now
    LevelTable& table = levelTables.emplace_back();
    std::copy(std::begin(newTable.elementHead), std::end(newTable.elementHead), table.elementHead);
    table.nLevels = 0;
}

void addLevel(const LevelEntry& newLevel) {
    dropLevelIndex();
    if (levelTables.empty() || newLevel.name.empty()) return;
    LevelTable& table = levelTables.back();
    table.levels.push_back(newLevel);
    table.nLevels = int32_t(table.levels.size());
}

void freeLevelTables() {
    dropLevelIndex();
    std::vector<LevelTable>().swap(levelTables);
}

void printLevels(std::FILE* report) {
    for (const LevelTable& table : levelTables) {
        if (table.skipMark() != 0) continue;
        for (const LevelEntry& level : table.levels) {
            reportPrintf(report, "level id=%ld\n", long(level.levelId));
            reportPrintf(report, "level name=%s\n", level.name.c_str());
            reportPrintf(report, "level description=%s\n", level.description.c_str());
            reportPrintf(report, "level displayed=%s\n", level.displayed == 1 ? "Yes" : "No");
            reportPrintf(report, "level frozen=%s\n", level.frozen == 1 ? "Yes" : "No");
        }
    }
}

int32_t levelIdByName(const std::string& name) {
    for (const LevelTable& table : levelTables) {
        if (table.skipMark() != 0) continue;
        for (const LevelEntry& level : table.levels)
            if (level.name == name) return level.levelId;
    }
    return -1;
}

namespace {

// The index of the unmarked tables' entries by level id, while the report body is written.
std::unordered_map<int32_t, std::vector<const LevelEntry*>> levelIdIndex;
bool levelIdIndexed = false;
uint64_t levelTablesChanges = 1;

}  // namespace

void indexLevelTables() {
    ++levelTablesChanges;
    levelIdIndex.clear();
    for (const LevelTable& table : levelTables) {
        if (table.skipMark() != 0) continue;
        for (const LevelEntry& level : table.levels) levelIdIndex[level.levelId].push_back(&level);
    }
    levelIdIndexed = true;
}

uint64_t levelTablesVersion() { return levelTablesChanges; }

void dropLevelIndex() {
    ++levelTablesChanges;
    levelIdIndex.clear();
    levelIdIndexed = false;
}

const std::vector<const LevelEntry*>& levelsWithId(int32_t levelId) {
    static const std::vector<const LevelEntry*> none;
    if (levelIdIndexed) {
        auto found = levelIdIndex.find(levelId);
        return found == levelIdIndex.end() ? none : found->second;
    }
    static std::vector<const LevelEntry*> scanned;
    scanned.clear();
    for (const LevelTable& table : levelTables) {
        if (table.skipMark() != 0) continue;
        for (const LevelEntry& level : table.levels)
            if (level.levelId == levelId) scanned.push_back(&level);
    }
    return scanned;
}

const LevelEntry* findLevelById(int32_t levelId) {
    const std::vector<const LevelEntry*>& found = levelsWithId(levelId);
    return found.empty() ? nullptr : found.front();
}
