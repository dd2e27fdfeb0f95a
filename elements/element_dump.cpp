// Element dumps (to be filled in).
#include "elements/element_dump.h"

void dumpElementHeader(std::FILE*, const ElementHeader&, const DisplayHeader&, ByteView) {}
void dumpBytes(std::FILE*, const uint8_t*, int32_t) {}
