// Level tables: the run-wide list of the design file's levels, built once from the TABLE_ELM
// and TABLE_ENTRY_ELM elements of the non-model caches, and the level listing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/design_file.h"

struct LevelEntry {
    int32_t levelId = 0;
    std::string name;         // at most 1024 characters
    std::string description;  // at most 1026 characters
    int32_t displayed = 0;
    int32_t frozen = 0;
};

struct LevelTable {
    uint8_t elementHead[64] = {};  // the TABLE_ELM's bytes 0-63
    int32_t nLevels = 0;
    std::vector<LevelEntry> levels;

    uint32_t skipMark() const;  // the u32 at element byte 40; non-zero: passed over by every lookup
};

extern std::vector<LevelTable> levelTables;
inline int32_t nLevelTables() { return int32_t(levelTables.size()); }

void readLevelTables(const CacheBlock& cache);
void addLevelTable(const LevelTable& newTable);
void addLevel(const LevelEntry& newLevel);
void freeLevelTables();
void printLevels(std::FILE* report);
int32_t levelIdByName(const std::string& name);
// The first level with levelId in the tables that no skipMark passes over, or null.
const LevelEntry* findLevelById(int32_t levelId);

// Every entry with levelId in the tables that no mark passes over, in listing order (tables in
// order, then their levels). While an index is in place (see indexLevelTables) it is read from
// the index, otherwise the tables are scanned.
const std::vector<const LevelEntry*>& levelsWithId(int32_t levelId);

// The report body reads the tables for every element but never changes them once they are
// built: indexLevelTables puts an index by level id in place for that time, so that a lookup
// does not cost a scan of every level; dropLevelIndex removes it (and so does freeLevelTables).
void indexLevelTables();
void dropLevelIndex();
// A number that changes whenever the tables may have changed (and the index with them), so that
// what a reader worked out from the level entries can be kept while it stays the same.
uint64_t levelTablesVersion();
