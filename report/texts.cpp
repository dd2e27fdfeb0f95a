// Text elements (to be filled in).
#include "report/texts.h"

void reportTextElement(std::FILE*, ByteView, const ElementHeader&, const DisplayHeader&) {}
void extractTextString(std::string&, std::string&, ByteView, uint32_t, ByteView, uint32_t) {}
void markEditFields(const std::string&, std::string&, ByteView, uint32_t) {}
bool fieldStartsAt(uint32_t, ByteView, uint32_t) { return false; }
bool fieldEndsAt(uint32_t, ByteView, uint32_t) { return false; }
void printTitleBlockValues(std::FILE*, ByteView, const ElementHeader&, const std::string&, bool) {}
