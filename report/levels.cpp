// Level tables (to be filled in).
#include "report/levels.h"

std::vector<LevelTable> levelTables;

uint32_t LevelTable::skipMark() const { return 0; }
void readLevelTables(const CacheBlock&) {}
void addLevelTable(const LevelTable&) {}
void addLevel(const LevelEntry&) {}
void freeLevelTables() { levelTables.clear(); }
void printLevels(std::FILE*) {}
int32_t levelIdByName(const std::string&) { return -1; }
