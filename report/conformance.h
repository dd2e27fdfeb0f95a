// The CAD-standard conformance check of check mode: colour, weight and line style by level, and
// the level name against the code taken from the report file's name.
#pragma once

#include <string>

#include "elements/element.h"

void deriveLevelPrefix(const std::string& reportPath);
void checkElementConformance(const ElementHeader& ehdr, const DisplayHeader& dhdr);
