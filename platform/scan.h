// The formatted-input scan of texts: literal characters and the conversions "%d", "%ld" and
// "%<width>lX", read as the C library's scan reads them. Used for the number arguments of the
// command line and for the cache numbers in work-file names.
#pragma once

#include <cstdint>
#include <string>

// Scans text with format: a literal must match exactly (case counts), white space in the format
// skips any white space, each conversion skips leading white space and reads an optional sign,
// and for "X" an optional 0x prefix, then its digits (at least one, at most width characters).
// Returns the number of values read; the scan stops at the first mismatch. A value's magnitude
// is held at 2^40 while scanning, so a long run of digits cannot overflow and a value beyond the
// 32-bit range stays beyond it.
int scanText(const std::string& text, const char* format, int64_t* values, int maxValues);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hexDigit(char c);
