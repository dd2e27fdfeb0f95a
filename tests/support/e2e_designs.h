// Design files and checks shared by the end-to-end tests of the run's work area and of failures
// of the system: small designs of a few models, one that takes a while to unpack, what a completed
// run looks like, a description of a folder tree that shows any change, and polling a running run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/design_builder.h"
#include "tests/support/e2e.h"

namespace fx {

// Unprivileged ids for the tests that run as root: one that plants files, one that runs the
// program, one that tries to read what the run keeps.
constexpr uid_t PLANTER = 61001, RUNNER = 61002, OTHER = 61003;

inline bool isRoot() { return ::geteuid() == 0; }

inline bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A completed run: exit 0 and the totals line last in the report.
inline bool completed(const E2eResult& r) {
    static const std::string TOTALS_TAG = "\r\n#ALLELMS ";
    const size_t last = r.report.rfind(TOTALS_TAG);
    return r.exitCode == 0 && last != std::string::npos && r.report.find("\r\n", last + 2) == r.report.size() - 2;
}

// A run of the design file d.dgn with args in a sandbox of its own: the clean run that a test
// compares others with.
#ifdef DGNPROBE_BINARY
inline E2eResult cleanRun(const Bytes& design, const std::vector<std::string>& args) {
    E2eSandbox clean;
    clean.put("work/d.dgn", design);
    return runDgnprobeIn(clean, args);
}
#endif

inline std::string octal(mode_t m) {
    char b[16];
    std::snprintf(b, sizeof b, "%04o", unsigned(m & 07777));
    return b;
}

// A file's content when short, else its size and a hash of it (so that a failure prints
// readably).
inline std::string contentOf(const std::string& path) {
    const std::string content = readFileText(path);
    if (content.size() <= 200) return content;
    return std::to_string(content.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(content));
}

// Every entry below dir, by relative path: kind, mode, owner, link count and content (or link
// target), so that a change of any of them shows. Only regular files are read: opening a FIFO
// or a device could wait or change it.
inline std::map<std::string, std::string> describeTree(const std::string& dir, const std::string& prefix = "") {
    std::map<std::string, std::string> out;
    for (const std::string& name : listDir(dir)) {
        const std::string full = dir + "/" + name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0) continue;
        std::string d = octal(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) +
                        " nlink " + std::to_string(st.st_nlink) + " ";
        if (S_ISDIR(st.st_mode)) {
            out[prefix + name + "/"] = "dir " + d;
            auto inner = describeTree(full, prefix + name + "/");
            out.insert(inner.begin(), inner.end());
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = ::readlink(full.c_str(), target, sizeof target);
            out[prefix + name] = "link " + d + std::string(target, n > 0 ? size_t(n) : 0);
        } else if (S_ISREG(st.st_mode)) {
            out[prefix + name] = "file " + d + contentOf(full);
        } else {
            out[prefix + name] = (S_ISFIFO(st.st_mode) ? "fifo " : "other ") + d;
        }
    }
    return out;
}

inline Bytes modelHeader(const std::string& name) {
    ModelHeaderFields f;
    f.suNumerator = 1000;
    f.uorsPerStorage = 10000;
    f.name = name;
    return buildModelHeader(f);
}

// A cache of n lines, n shapes and n / 10 texts; distinct per seed.
inline Bytes graphicCache(int n, int seed) {
    std::vector<Bytes> elements;
    for (int i = 0; i < n; ++i) {
        elements.push_back(lineElement2d(seed, i, 100 + i, 50 + seed, 1 + uint32_t(i % 3)));
        if (i % 10 == 0) elements.push_back(textElement2d("T" + std::to_string(seed * 100000 + i), 1));
    }
    return cache(elements);
}

// Two models with compressed and plain caches, non-model caches and a thumbnail; stopAtModel1
// puts an element of an unrecognised type at the end of model 1's plain graphic cache.
inline DesignLayout smallDesign(bool stopAtModel1 = false) {
    DesignLayout d;
    d.nonModelCaches.push_back(
        plainStream(cache({tableElement(1), levelEntryElement(1, "Default"), levelEntryElement(2, "Walls")})));
    d.nonModelCaches.push_back(packedCache(cache({dgnFileHeaderElement(1.0)}), 1));
    for (uint32_t n : {0u, 1u}) {
        DesignModel m = designModel(n, modelHeader("Model " + std::to_string(n)));
        m.controlCaches.push_back(packedCache(cache({tableElement(1)}), 1));
        m.graphicCaches.push_back(packedCache(graphicCache(200, int(n)), 220));
        std::vector<Bytes> plain = {textElement2d("TITLE value " + std::to_string(n), 2),
                                    shapeElement2d({{0, 0}, {10, 0}, {10, 10}, {0, 0}})};
        if (stopAtModel1 && n == 1) plain.push_back(graphic(4001));
        m.graphicCaches.push_back(plainStream(cache(plain)));
        d.models.push_back(m);
    }
    d.summaryInformation = summaryInformation(clipboardDib(16, 8, 3), "a title");
    return d;
}

// Three models of 50 compressed caches of about 1 MB inflated each: unpacking takes a while, so
// that a test can catch the run at it.
inline DesignLayout slowDesign() {
    const Bytes elements = graphicCache(7000, 5);
    Bytes stored = cachePrefix(7700);
    const Bytes packed = zlibCompress(elements, 5);
    stored.insert(stored.end(), packed.begin(), packed.end());
    DesignLayout layout;
    for (uint32_t n = 0; n < 3; ++n) {
        DesignModel m = designModel(n, modelHeader("Model " + std::to_string(n)));
        for (int i = 0; i < 50; ++i) m.graphicCaches.push_back(plainStream(stored));  // already zlib data
        layout.models.push_back(m);
    }
    layout.summaryInformation = summaryInformation(clipboardDib(8, 8, 2));
    return layout;
}

// Waits (short sleeps, a guard of 60 s) until pred holds; false when the guard ran out.
template <class Pred>
bool pollFor(Pred pred) {
    for (int i = 0; i < 60000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The path of the one private folder that holds at least one entry, or "" when there is none yet.
inline std::string busyFolder(const std::string& work) {
    for (const std::string& f : privateFolders(work))
        if (!listDir(work + "/" + f).empty()) return work + "/" + f;
    return "";
}

}  // namespace fx
