// Certification stamps (watermarks) carried by cell headers: the parse of the stamp linkages,
// their texts, and the watermark block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "elements/element.h"
#include "model/design_file.h"
#include "platform/status.h"

struct WatermarkRecord {
    uint16_t serverVersion = 0;
    int32_t totalElementsVerified = 0;
    uint32_t dateStamped = 0;
    std::string stampedByUser;  // at most 63 characters
    std::string extraInfo;      // at most 256
    int16_t status = 0;
    uint16_t flags = 0;
    int16_t numberOfFiles = 0;
    std::string computerName;   // at most 31
    std::string excludedCells;  // at most 255
    uint32_t expiryDate = 0;
    std::string dictionaries;   // at most 255
};

// Zeroes lw and fills it from the element's watermark linkages; 1 when a dictionary linkage was
// found (the cell is stamped).
int parseWatermarkLinkage(ByteView el, const ElementHeader& ehdr, WatermarkRecord& lw);

// Packed-field readers: read at cursor (a byte offset into area), advance it. A value that does
// not lie wholly inside area reads as 0 and leaves the cursor at the area's end. readString
// keeps at most maxChars characters and moves past the whole text and its NUL; a text whose NUL
// lies outside area ends at the area's end.
void readInt16(uint64_t& cursor, ByteView area, uint16_t& out);
void readInt32(uint64_t& cursor, ByteView area, uint32_t& out);
void readString(uint64_t& cursor, ByteView area, std::string& out, size_t maxChars);

const char* formatWatermarkType(const WatermarkRecord& lw);
const char* formatWatermarkExpiry(const WatermarkRecord& lw);
const char* formatWatermarkStatus(const WatermarkRecord& lw);
// The status text with the current time given as its low 32 bits.
const char* formatWatermarkStatusAt(const WatermarkRecord& lw, uint32_t now);

void printWatermarkBlock(std::FILE* report, const WatermarkRecord& lw, ByteView el, const ElementHeader& ehdr);

void printCacheWatermarks(std::FILE* report, const CacheBlock& cache);
void printModelWatermarks(std::FILE* report, int32_t modelNumber);
