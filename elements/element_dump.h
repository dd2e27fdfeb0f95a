// Debugging dumps of an element's headers and of raw bytes (no report path calls them).
#pragma once

#include <cstdint>
#include <cstdio>

#include "elements/element.h"

void dumpElementHeader(std::FILE* stream, const ElementHeader& ehdr, const DisplayHeader& dhdr, ByteView el);
void dumpBytes(std::FILE* stream, const uint8_t* bytes, int32_t count);
