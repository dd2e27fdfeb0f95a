// View groups (to be filled in).
#include "report/views.h"

std::vector<ViewGroup> viewGroups;
std::vector<ViewRecord> savedViews;
std::vector<LevelMaskRef> savedViewsLevelsMask;

void readViewGroups(const CacheBlock&) {}
void addViewGroup(const ViewGroup&) {}
void setViewGroupModelNumbers() {}
int testLevelBit(int32_t, const LevelMaskRef&) { return 1; }
int isLevelVisibleInView(int32_t, int32_t, int32_t, int32_t) { return 0; }
void printViewGroups(std::FILE*, int32_t) {}
int testLevelBitAt8(int32_t, const LevelMaskRef&) { return 1; }
void freeViewGroups() {}
void printViewLevelStates(std::FILE*, const ViewGroup&, int32_t) {}
void printSavedViewLevelStates(std::FILE*, int32_t) {}
