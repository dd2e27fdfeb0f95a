// Extents (to be filled in).
#include "report/extents.h"

ExtentAccumulator extentAccumulator;

void resetExtent() { extentAccumulator = ExtentAccumulator(); }
void accumulateViewExtent(const CacheBlock&, const ViewGroup&, int32_t) {}
void accumulateSavedViewExtent(const CacheBlock&, int32_t) {}
void printViewExtent(std::FILE*, const ViewGroup&, int32_t) {}
void printSavedViewExtent(std::FILE*, int32_t) {}
