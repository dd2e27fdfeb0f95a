// Reference attachments and raster references of a model's control caches.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/design_file.h"

extern int32_t nReferences;
extern int32_t nRasterReferences;

void printReferences(std::FILE* report, int32_t modelNumber);
void printReferenceElements(std::FILE* report, const CacheBlock& cache);
