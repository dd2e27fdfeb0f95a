// Wildcard matching of work-file names: "*" any run of characters, none included, "?" exactly
// one character, letters without regard to case (A to Z only). Names are UTF-8 on disk, but a
// character here is one UTF-16 unit of the name, as the compound file stores it: a character
// beyond U+FFFF is two.
#pragma once

#include <string>

bool wildcardMatch(const std::string& pattern, const std::string& name);
