// Certification stamps (to be filled in).
#include "report/watermarks.h"

int parseWatermarkLinkage(ByteView, const ElementHeader&, WatermarkRecord& lw) {
    lw = WatermarkRecord();
    return 0;
}
void readInt16(uint64_t&, ByteView, uint16_t& out) { out = 0; }
void readInt32(uint64_t&, ByteView, uint32_t& out) { out = 0; }
void readString(uint64_t&, ByteView, std::string& out, size_t) { out.clear(); }
const char* formatWatermarkType(const WatermarkRecord&) { return ""; }
const char* formatWatermarkExpiry(const WatermarkRecord&) { return ""; }
const char* formatWatermarkStatus(const WatermarkRecord&) { return ""; }
void printWatermarkBlock(std::FILE*, const WatermarkRecord&, ByteView, const ElementHeader&) {}
void printCacheWatermarks(std::FILE*, const CacheBlock&) {}
void printModelWatermarks(std::FILE*, int32_t) {}
