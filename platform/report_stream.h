// The report stream: a file opened in binary and written only through reportPrintf, which turns
// every "\n" of the formatted text into CR LF, the line end of the report format. The per-model
// dump files are written the same way. 64-bit values are written with "%lld" / "%llX" and a cast
// to long long.
#pragma once

#include <cstdio>
#include <string>

// Formats like printf and writes the result with each "\n" written as "\r\n".
int reportPrintf(std::FILE* report, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes text as it stands, again with each "\n" written as "\r\n".
void reportWrite(std::FILE* report, const std::string& text);

// Flushes the stream (a no-op on a null stream).
void reportFlush(std::FILE* report);
