// Linkages (to be filled in).
#include "elements/linkages.h"

ByteView linkageArea(ByteView, const ElementHeader&) { return ByteView(); }
uint32_t linkageAreaWords(const ElementHeader& ehdr) {
    return ehdr.attrOffset < ehdr.elementSize ? ehdr.elementSize - ehdr.attrOffset : 0;
}
uint32_t flaggedLinkageStep(LinkageHeader) { return 0; }
uint32_t exponentLinkageStep(LinkageHeader) { return 0; }
int32_t powerOf2(int32_t) { return 1; }
std::string getStringLinkage(ByteView, const ElementHeader&, int32_t) { return std::string(); }
int isInRoadsElement(ByteView, const ElementHeader&) { return 0; }
void dumpStringLinkages(std::FILE*, ByteView, const ElementHeader&) {}
void dumpLinkages(std::FILE*, ByteView, const ElementHeader&) {}
void dumpWords(std::FILE*, const uint16_t*, int32_t) {}
