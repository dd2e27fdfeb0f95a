// Tag values of ATTRIBUTE_ELM elements.
#pragma once

#include <cstdint>
#include <string>

#include "elements/element.h"

// The most characters formatTagValue keeps of a tag value, whether the value is a text or a
// formatted number.
constexpr size_t TAG_VALUE_MAX = 4095;

void getTagInfo(ByteView el, const ElementHeader& ehdr, std::string& tagSetName, std::string& tagName,
                std::string& defaultTagValue, std::string& tagValue);
void formatTagValue(ByteView el, std::string& out);
uint16_t getTagValueType(ByteView el);
int64_t getDependencyRootId(ByteView el, const ElementHeader& ehdr);
