// The report body: the first pass over the non-model caches, then one block per loaded model.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/status.h"

DataStop writeModelReports(std::FILE* report, int32_t color);
