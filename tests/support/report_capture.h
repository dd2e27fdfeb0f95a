// Fixtures shared by the report tests: a report stream written to a temporary file and read
// back byte for byte, and cache blocks built in memory from element bytes.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/design_file.h"
#include "tests/support/element_builder.h"

namespace fx {

// Everything written to f so far; f stays open, positioned at its end.
inline std::string readBack(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fseek(f, 0, SEEK_END);
    return text;
}

// The bytes that write puts on a report stream.
inline std::string captureReport(const std::function<void(std::FILE*)>& write) {
    std::FILE* f = std::tmpfile();
    write(f);
    std::string text = readBack(f);
    std::fclose(f);
    return text;
}

// A report stream open for a whole test; text() gives what has been written so far.
struct CapturedReport {
    std::FILE* f = std::tmpfile();
    ~CapturedReport() { std::fclose(f); }
    std::string text() { return readBack(f); }
};

inline CacheBlock cacheBlock(const Bytes& bytes) {
    return makeCacheBlock(bytes.data(), bytes.size());
}

// A cache of the given elements, each behind its 4-byte field.
inline CacheBlock cacheOf(const std::vector<Bytes>& elements) { return cacheBlock(cache(elements)); }

}  // namespace fx
