// Unpacking (to be filled in).
#include "storage/extract.h"

int extractDesignFile(const std::string&) { return 1; }
void extractStorage(const CfbStorage&, const std::string&, const std::u16string&) {}
void writeWorkFile(const std::string&, const uint8_t*, uint64_t) {}
std::string mapWorkFileName(const std::u16string&) { return std::string(); }
