// The private temporary folder of a fuzz target: made once per process under $TMPDIR (under /tmp
// when TMPDIR is unset or empty) and removed, with everything in it, when the process exits. A
// process that ends by a crash or a signal leaves it behind.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Removes everything inside dir, files and folders at any depth, without following symbolic
// links (a link is removed, not what it points to). Errors are ignored.
inline void fuzzEmptyDirectory(const std::string& dir) {
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const std::filesystem::path& entry : entries) std::filesystem::remove_all(entry, ec);
}

// The folder "<TMPDIR or /tmp>/<name>-XXXXXX", made by mkdtemp on the first call; the same folder
// on every later call.
inline const std::string& fuzzTempDirectory(const char* name) {
    static std::string dir;
    if (dir.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        // Registered after dir is built, so it runs before dir is destroyed.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
    }
    return dir;
}
