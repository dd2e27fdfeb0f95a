// Wildcard matching of work-file names: "*" any run of characters, none included, "?" exactly
// one character, letters without regard to case (A to Z only).
#pragma once

#include <string>

bool wildcardMatch(const std::string& pattern, const std::string& name);
