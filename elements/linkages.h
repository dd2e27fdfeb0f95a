// Linkages: the variable-length records in an element's words attrOffset to elementSize - 1.
// Every linkage begins with its LinkageHeader word and its linkageId word.
//   LinkageHeader bits: 0-7 mantissa, 8-11 exponent, 12 isUser, 14 isScaled.
// Two step rules lead from one linkage to the next: the flagged step (string linkages and the
// dumps) and the exponent step (certification stamps).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "elements/element.h"
#include "platform/bytes.h"

constexpr uint16_t STRING_LINKAGE_ID = 0x56D2;
constexpr uint16_t WATERMARK_LINKAGE_ID = 0x4EFF;
constexpr uint16_t WATERMARK_VERSION_LINKAGE_ID = 0x4F03;
constexpr uint16_t INROADS_LINKAGE_ID_1 = 0x79F9;
constexpr uint16_t INROADS_LINKAGE_ID_2 = 0x7FF5;

struct LinkageHeader {
    uint16_t word = 0;
    unsigned mantissa() const { return word & 0xFF; }
    unsigned exponent() const { return (word >> 8) & 0xF; }
    bool isUser() const { return word & 0x1000; }
    bool isScaled() const { return word & 0x4000; }
};

// The linkage area: the element's words from attrOffset to elementSize - 1, as a view limited
// to the element's bytes. Empty when attrOffset >= elementSize.
ByteView linkageArea(ByteView el, const ElementHeader& ehdr);
// Its length in words (elementSize - attrOffset, 0 when there is none).
uint32_t linkageAreaWords(const ElementHeader& ehdr);

// Step of a linkage in words; 0 means the walk ends there.
uint32_t flaggedLinkageStep(LinkageHeader h);
uint32_t exponentLinkageStep(LinkageHeader h);

int32_t powerOf2(int32_t n);

// Text of the element's first string linkage with stringId, or the empty text. Texts are copied
// byte for byte up to their first NUL and never past the element.
std::string getStringLinkage(ByteView el, const ElementHeader& ehdr, int32_t stringId);

// 1 when the element's first linkage is an InRoads marker.
int isInRoadsElement(ByteView el, const ElementHeader& ehdr);

// Writes each string linkage while the report level is below 3 (the caller passes colorArg).
void dumpStringLinkages(std::FILE* stream, ByteView el, const ElementHeader& ehdr, int32_t reportLevel);
void dumpLinkages(std::FILE* stream, ByteView el, const ElementHeader& ehdr);
void dumpWords(std::FILE* stream, const uint16_t* words, int32_t count);
