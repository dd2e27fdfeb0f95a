// References (to be filled in).
#include "report/references.h"

int32_t nReferences = 0;
int32_t nRasterReferences = 0;

void printReferences(std::FILE*, int32_t) {}
void printReferenceElements(std::FILE*, const CacheBlock&) {}
