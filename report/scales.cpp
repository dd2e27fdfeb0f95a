// Scale lines (to be filled in).
#include "report/scales.h"

DataStop printScales(std::FILE*, const CacheBlock&) { return STOP_NONE; }
double decodeVaxFloat(const uint8_t*) { return 0; }
int32_t powerOf4(int32_t) { return 1; }
