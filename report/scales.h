// Scale lines of the non-model and control caches: the active line-style scale and the drawing
// scale (a VAX F_floating value).
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/design_file.h"
#include "platform/status.h"

// Returns STOP_UNRECOGNIZED_RECORD after writing its line at an element type above 1000.
DataStop printScales(std::FILE* report, const CacheBlock& cache);
double decodeVaxFloat(const uint8_t bytes[4]);
int32_t powerOf4(int32_t n);
