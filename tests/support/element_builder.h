// Test fixture builder for elements, linkages and caches. Builds bytes exactly as a design file
// stores them, field by field, so that a test states what it puts where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fx {

using Bytes = std::vector<uint8_t>;

// Little-endian writes at an offset; the buffer grows (with zeros) as needed.
void put8(Bytes& b, size_t off, uint8_t v);
void put16(Bytes& b, size_t off, uint16_t v);
void put32(Bytes& b, size_t off, uint32_t v);
void put64(Bytes& b, size_t off, uint64_t v);
void putF64(Bytes& b, size_t off, double v);
void putBytes(Bytes& b, size_t off, const Bytes& v);
void putText(Bytes& b, size_t off, const std::string& text);  // bytes as they stand, no NUL added

// Header flag bits.
constexpr uint16_t F_DELETED = 0x8000, F_COMPLEX = 0x4000, F_COMPLEX_HEADER = 0x2000, F_GRAPHICS = 0x1000;
// props.s bits.
constexpr uint32_t P_INVISIBLE = 0x0080, P_3D = 0x0800;

// An element of type and length bytes (rounded up to a whole word, at least 32), all zero but
// its header: elementSize = length / 2, attrOffset = elementSize (no linkages).
Bytes element(uint16_t type, size_t lengthBytes = 32);
// The same with isGraphics set; length at least 104 so the display header is its own.
Bytes graphic(uint16_t type, size_t lengthBytes = 104);

// ElementHeader fields.
void setType(Bytes& e, uint16_t type);
void setFlags(Bytes& e, uint16_t flags);     // replaces the whole flags word
void addFlags(Bytes& e, uint16_t flags);     // sets bits
void setElementSize(Bytes& e, uint32_t words);
void setAttrOffset(Bytes& e, uint32_t words);
void setLevel(Bytes& e, uint32_t level);
void setUniqueId(Bytes& e, int64_t id);
void setLastModified(Bytes& e, double ms);
// DisplayHeader fields.
void setProps(Bytes& e, uint32_t props);
void setStyle(Bytes& e, int32_t style);
void setWeight(Bytes& e, int32_t weight);
void setColor(Bytes& e, int32_t color);
void setRange(Bytes& e, int64_t xlow, int64_t ylow, int64_t zlow, int64_t xhigh, int64_t yhigh, int64_t zhigh);

// Linkages. A linkage is a run of whole words beginning with its header word and its id.
Bytes linkage(uint16_t headerWord, uint16_t id, const Bytes& body);
// A user linkage whose flagged step covers it exactly (mantissa = words - 1).
Bytes userLinkage(uint16_t id, const Bytes& body);
// String linkage: stringId, textLength = text.size() + 1, the text and its NUL, padded to a word.
Bytes stringLinkage(int32_t stringId, const std::string& text);
// Appends linkages at the element's end (padding it to a whole word first), sets attrOffset to
// where they begin (unless it already has linkages) and elementSize to the new length.
void appendLinkages(Bytes& e, const std::vector<Bytes>& linkages);

// A cache: each element preceded by a 4-byte field.
Bytes cache(const std::vector<Bytes>& elements);
// A model header stream: 4100 bytes, then the header element.
Bytes modelHeaderStream(const Bytes& headerElement);

}  // namespace fx
