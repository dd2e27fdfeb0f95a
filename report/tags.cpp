// Tag values (to be filled in).
#include "report/tags.h"

void getTagInfo(ByteView, const ElementHeader&, std::string& tagSetName, std::string& tagName,
                std::string& defaultTagValue, std::string& tagValue) {
    tagSetName.clear();
    tagName.clear();
    defaultTagValue.clear();
    tagValue.clear();
}
void formatTagValue(ByteView, std::string& out) { out.clear(); }
uint16_t getTagValueType(ByteView el) { return el.u16(210); }
int64_t getDependencyRootId(ByteView, const ElementHeader&) { return -1; }
