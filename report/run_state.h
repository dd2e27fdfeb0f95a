// RunState: the run-wide variables through which the command line reaches the analysis and the
// analysis hands its counts and findings back to the run driver.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>
#include <utility>

struct LevelEntry;

struct RunState {
    // Command line.
    std::string levelNameArg;
    int32_t colorArg = 0;  // the report level; 49 is check mode
    int32_t weightArg = 0;
    int32_t styleArg = 0;
    int32_t checkMode = 0;
    std::string levelPrefixCode;  // at most 255 characters

    // Conformance check results.
    std::string badLevelMessage;    // at most 511 characters
    std::string badByLevelMessage;  // at most 511 characters
    int32_t badLevelCount = 0;
    int32_t badByLevelCount = 0;

    // Element counters.
    int32_t nLine = 0, nCurv = 0, nCell = 0, nText = 0, nDimension = 0;
    int32_t nShape = 0, nComplex = 0, n3d = 0, nRast = 0, nOther = 0;

    // Once-per-run latches and the newest element time walked so far.
    int32_t model3dPrinted = 0;
    int32_t inRoadsFound = 0;
    double newestModified = 0;

    // Cell state of the element walk; carries over between caches and models.
    int32_t skipTexts = 0;
    int32_t edCount = 0;
    int32_t nonEdPos = 0;

    // For each level id: its level entries and which title-block rows each one's name holds,
    // worked out once per id while the level tables stay as they are (levelTablesVersion).
    std::unordered_map<int32_t, std::vector<std::pair<const LevelEntry*, uint16_t>>> titleBlockRows;
    uint64_t titleBlockRowsVersion = 0;
};

extern RunState runState;
void resetRunState();

// The colours that switch check mode on.
constexpr int32_t checkModeColors[2] = {49, 49};
