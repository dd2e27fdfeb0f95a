// Conformance check (to be filled in).
#include "report/conformance.h"

void deriveLevelPrefix(const std::string&) {}
void checkElementConformance(const ElementHeader&, const DisplayHeader&) {}
