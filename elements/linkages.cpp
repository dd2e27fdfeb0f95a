// Linkage area walks: the string-linkage reader, the InRoads marker test and the linkage dumps.
// Every read goes through the element's view, so a linkage or a text that runs past the
// element's bytes reads no further than they go.
//
// Linkage (words from its first word):
//   OFFSET SIZE MEANING
//   0      1    LinkageHeader (0-7 mantissa, 8-11 exponent, 12 isUser, 14 isScaled)
//   1      1    linkageId
//   2      ...  body, laid out by kind
// String linkage (linkageId 0x56D2):
//   2      2    stringId, low word first
//   4      2    textLength in bytes, low word first
//   6      ...  text, textLength bytes; a NUL inside ends it early
#include "elements/linkages.h"

#include "platform/report_stream.h"

namespace {

constexpr uint64_t STRING_LINKAGE_TEXT_OFFSET = 12;  // bytes: the six fixed words

// Walks the linkage area with the flagged step, handing each linkage's byte offset within the
// area to visit until visit returns true or the walk ends. A linkage is examined while its first
// word lies in the area and within the bytes the element holds: past them every word reads 0.
template <typename Visit>
void walkFlaggedLinkages(ByteView area, uint64_t areaWords, Visit&& visit) {
    uint64_t pos = 0;
    while (pos < areaWords && pos * 2 < area.size) {
        const uint64_t off = pos * 2;
        if (visit(off)) return;
        uint32_t step = flaggedLinkageStep(LinkageHeader{area.u16(off)});
        if (step == 0) return;
        pos += step;
    }
}

std::string stringLinkageText(ByteView area, uint64_t off) {
    const uint32_t textLength = area.u32(off + 8);
    return area.cString(off + STRING_LINKAGE_TEXT_OFFSET, textLength);
}

}  // namespace

uint32_t linkageAreaWords(const ElementHeader& ehdr) {
    return ehdr.attrOffset < ehdr.elementSize ? ehdr.elementSize - ehdr.attrOffset : 0;
}

ByteView linkageArea(ByteView el, const ElementHeader& ehdr) {
    const uint32_t words = linkageAreaWords(ehdr);
    if (words == 0) return ByteView();
    return el.sub(uint64_t(ehdr.attrOffset) * 2, uint64_t(words) * 2);
}

int32_t powerOf2(int32_t n) {
    if (n >= 32) return 0;  // doubling 1 thirty-two times or more leaves no bit in 32 bits
    uint32_t v = 1;
    for (int32_t i = 0; i < n; ++i) v *= 2;
    return int32_t(v);
}

uint32_t flaggedLinkageStep(LinkageHeader h) {
    if (!h.isUser()) return 4;
    if (!h.isScaled()) return h.mantissa() + 1;
    if (h.mantissa() == 0) return 0;
    if (h.exponent() == 0) return h.mantissa() + 1;
    return h.mantissa() * uint32_t(powerOf2(int32_t(h.exponent())));
}

uint32_t exponentLinkageStep(LinkageHeader h) {
    if (h.exponent() == 0) return h.mantissa() + 1;
    return h.mantissa() * uint32_t(powerOf2(int32_t(h.exponent())));
}

std::string getStringLinkage(ByteView el, const ElementHeader& ehdr, int32_t stringId) {
    const ByteView area = linkageArea(el, ehdr);
    std::string text;
    walkFlaggedLinkages(area, linkageAreaWords(ehdr), [&](uint64_t off) {
        if (area.u16(off + 2) != STRING_LINKAGE_ID || area.u32(off + 4) != uint32_t(stringId)) return false;
        text = stringLinkageText(area, off);
        return true;
    });
    return text;
}

int isInRoadsElement(ByteView el, const ElementHeader& ehdr) {
    // An area of one word holds no linkageId: no marker.
    if (linkageAreaWords(ehdr) < 2) return 0;
    const uint16_t id = linkageArea(el, ehdr).u16(2);
    return id == INROADS_LINKAGE_ID_1 || id == INROADS_LINKAGE_ID_2;
}

void dumpStringLinkages(std::FILE* stream, ByteView el, const ElementHeader& ehdr, int32_t reportLevel) {
    const ByteView area = linkageArea(el, ehdr);
    walkFlaggedLinkages(area, linkageAreaWords(ehdr), [&](uint64_t off) {
        if (area.u16(off + 2) == STRING_LINKAGE_ID && reportLevel < 3)
            reportPrintf(stream, "\t*** string linkage id %ld=%s\n", long(area.i32(off + 4)),
                         stringLinkageText(area, off).c_str());
        return false;
    });
}

void dumpLinkages(std::FILE* stream, ByteView el, const ElementHeader& ehdr) {
    const ByteView area = linkageArea(el, ehdr);
    walkFlaggedLinkages(area, linkageAreaWords(ehdr), [&](uint64_t off) {
        if (area.u16(off + 2) != STRING_LINKAGE_ID) {
            reportPrintf(stream, "\t*** ?????? linkage\n");
            reportFlush(stream);
        }
        return false;
    });
}

void dumpWords(std::FILE* stream, const uint16_t* words, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        reportPrintf(stream, "0x%04X ", unsigned(words[i]));
        if ((i + 1) % 8 == 0) reportPrintf(stream, "\n");
    }
    if (count > 0 && count % 8 != 0) reportPrintf(stream, "\n");
}
