// Element walk (to be filled in).
#include "report/element_walk.h"

DataStop walkGraphicCache(std::FILE*, const CacheBlock&) { return STOP_NONE; }
DataStop walkModelGraphics(std::FILE*, int32_t) { return STOP_NONE; }
