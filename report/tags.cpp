// Tag values of ATTRIBUTE_ELM elements: the value as text by its value type. The system keeps no
// tag sets or tag definitions, so names and default values are empty and no owner is resolved.
//
// ATTRIBUTE_ELM (type 37), element bytes (2D and 3D alike):
//   OFFSET SIZE MEANING
//   210    2    valueType: 1 text, 2 i16, 3 i32, 4 f64; other values: no value
//   320    ...  valueData: a NUL-terminated text, or the number (little-endian)
// Bytes past the element read as 0; a text without its NUL ends at the element's end.
#include "report/tags.h"

#include <cstdio>

#include "platform/text.h"

namespace {

constexpr uint64_t TAG_VALUE_TYPE_OFFSET = 210;
constexpr uint64_t TAG_VALUE_OFFSET = 320;

enum : uint16_t { TAG_TEXT = 1, TAG_SHORT = 2, TAG_LONG = 3, TAG_DOUBLE = 4 };

}  // namespace

void getTagInfo(ByteView el, const ElementHeader&, std::string& tagSetName, std::string& tagName,
                std::string& defaultTagValue, std::string& tagValue) {
    tagSetName.clear();
    tagName.clear();
    defaultTagValue.clear();
    formatTagValue(el, tagValue);
}

void formatTagValue(ByteView el, std::string& out) {
    // The widest number ("%f" of the largest double) takes 317 characters.
    char number[400];
    out.clear();
    switch (getTagValueType(el)) {
        case TAG_TEXT:
            out = el.cString(TAG_VALUE_OFFSET, TAG_VALUE_MAX);
            return;
        case TAG_SHORT:
            std::snprintf(number, sizeof number, "%d", int(el.i16(TAG_VALUE_OFFSET)));
            break;
        case TAG_LONG:
            std::snprintf(number, sizeof number, "%ld", long(el.i32(TAG_VALUE_OFFSET)));
            break;
        case TAG_DOUBLE:
            std::snprintf(number, sizeof number, "%f", el.f64(TAG_VALUE_OFFSET));
            break;
        default:
            return;
    }
    out = cutText(number, TAG_VALUE_MAX);
}

uint16_t getTagValueType(ByteView el) { return el.u16(TAG_VALUE_TYPE_OFFSET); }

int64_t getDependencyRootId(ByteView, const ElementHeader&) { return -1; }
