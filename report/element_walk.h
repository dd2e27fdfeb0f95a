// The element walk over one graphic cache: the data stop, the conformance check in check mode,
// the once-per-run lines, the element counters, and the cell, shared-cell and tag lines.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/design_file.h"
#include "platform/status.h"

// Walks one graphic cache. Returns STOP_UNRECOGNIZED_ELEMENT after writing its line when an
// element's type is above 4000 or its size above 500,000 words.
DataStop walkGraphicCache(std::FILE* report, const CacheBlock& cache);

// Walks every graphic cache of the loaded models numbered modelNumber.
DataStop walkModelGraphics(std::FILE* report, int32_t modelNumber);
