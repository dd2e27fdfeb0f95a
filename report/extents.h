// Extents: the box, in design units, around the graphic elements of a model that are visible in
// a view, grown element by element in the run-wide ExtentAccumulator.
#pragma once

#include <cstdint>
#include <cstdio>

#include "elements/element.h"
#include "model/design_file.h"
#include "report/views.h"

struct ExtentAccumulator {
    int32_t rangeFirst = 1;  // 1: the next included element sets the range
    Range3d modelRange;
};

extern ExtentAccumulator extentAccumulator;
void resetExtent();  // all six values 0, rangeFirst 1

void accumulateViewExtent(const CacheBlock& cache, const ViewGroup& viewGroup, int32_t viewSlot);
void accumulateSavedViewExtent(const CacheBlock& cache, int32_t savedViewIndex);
void printViewExtent(std::FILE* report, const ViewGroup& viewGroup, int32_t viewSlot);
void printSavedViewExtent(std::FILE* report, int32_t savedViewIndex);
