// Text elements: the plain and marked texts, edit fields, the cell-string and WBS tests, and the
// title-block values picked by the name of the text's level.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "elements/element.h"

void reportTextElement(std::FILE* report, ByteView el, const ElementHeader& ehdr, const DisplayHeader& dhdr);

// plainText: the text bytes after their last NUL; markedText: plainText with "<<" and ">>"
// around each edit field. editFields is the view of the numEd 3-byte fields; only fields wholly
// inside it count.
void extractTextString(std::string& plainText, std::string& markedText, ByteView textBytes, uint32_t numchars,
                       ByteView editFields, uint32_t numEd);
void markEditFields(const std::string& plainText, std::string& markedText, ByteView editFields, uint32_t numEd);
bool fieldStartsAt(uint32_t p, ByteView editFields, uint32_t numEd);
bool fieldEndsAt(uint32_t p, ByteView editFields, uint32_t numEd);
void printTitleBlockValues(std::FILE* report, ByteView el, const ElementHeader& ehdr, const std::string& plainText,
                           bool is3d);

// The edit-field summary that closes a cell's texts: edCount, with nonEdPos when it is set.
// Writes only; the caller decides when and clears the counts.
void textEditFieldSummary(std::FILE* report);
