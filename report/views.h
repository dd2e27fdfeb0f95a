// View groups, saved views and level masks, read from the non-model caches, the view listing of
// check mode, and the visibility of a level in a view.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/design_file.h"

struct ViewRecord {
    uint8_t elementBytes[304] = {};  // the VIEW_ELM's bytes 0-303
    double rotation[9] = {};         // element byte 40
    double origin[3] = {};           // 144
    double delta[3] = {};            // 168
    double activez = 0;              // 232
    int16_t pixelRect[4] = {};       // 240, 242, 244, 246
    uint32_t flags = 0;              // 260; bit 16 active
    uint32_t viewNumber = 0;         // 264; 0-7 a view-group slot, 8 and above a saved view
    int32_t modelNumber = 0;         // 268
    std::string name;                // saved views only, at most 1024 characters
    std::string description;         // saved views only, at most 1030 characters
};

struct LevelMaskRef {
    int32_t nBytes = 0;
    std::vector<uint8_t> bits;  // the mask element's bytes from byte 48 on
    bool present = false;       // false: the slot has no mask
};

struct ViewGroup {
    std::string name;         // at most 1024 characters
    std::string description;  // at most 1030 characters
    ViewRecord views[8];
    LevelMaskRef viewLevelsMasks[8];
    int32_t modelNumber = 0;
};

extern std::vector<ViewGroup> viewGroups;
extern std::vector<ViewRecord> savedViews;
extern std::vector<LevelMaskRef> savedViewsLevelsMask;  // as long as savedViews
inline int32_t nViewGroups() { return int32_t(viewGroups.size()); }
inline int32_t nSavedViews() { return int32_t(savedViews.size()); }

void readViewGroups(const CacheBlock& cache);
void addViewGroup(const ViewGroup& newGroup);
void setViewGroupModelNumbers();
int testLevelBit(int32_t index, const LevelMaskRef& mask);
int isLevelVisibleInView(int32_t modelNumber, int32_t slot, int32_t levelId, int32_t saved);
void printViewGroups(std::FILE* report, int32_t modelNumber);

int testLevelBitAt8(int32_t index, const LevelMaskRef& mask);
void freeViewGroups();
void printViewLevelStates(std::FILE* report, const ViewGroup& group, int32_t slot);
void printSavedViewLevelStates(std::FILE* report, int32_t index);
