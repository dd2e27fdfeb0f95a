// Fixtures for the model header and report tests: a model header element with its fields put in
// place, cache blocks and slots built in memory, a scratch work directory, a fixed time zone.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/design_file.h"
#include "platform/work_dir.h"
#include "tests/support/design_builder.h"
#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace fx {

// A model header element of 496 bytes (elementSize 248 words, no linkages) with the unit fields
// of a plain metre model: st 1/1, uorsPerStorage 10000, mu 1/1, su 1000/1.
inline Bytes modelHeaderElement(uint16_t type = 66) {
    ModelHeaderFields f;
    f.type = type;
    f.suNumerator = 1000.0;
    f.uorsPerStorage = 10000.0;
    return buildModelHeader(f);
}

inline void setModelType(Bytes& e, uint16_t modelType) { put16(e, 34, modelType); }
inline void setMasterUnits(Bytes& e, double numerator, double denominator) {
    putF64(e, 80, numerator);
    putF64(e, 88, denominator);
}
inline void setHeaderRange(Bytes& e, int64_t xlow, int64_t ylow, int64_t zlow, int64_t xhigh,
                           int64_t yhigh, int64_t zhigh) {
    const int64_t v[6] = {xlow, ylow, zlow, xhigh, yhigh, zhigh};
    for (int i = 0; i < 6; ++i) put64(e, 144 + 8 * size_t(i), uint64_t(v[i]));
}

// A loaded slot whose ModelCache is the given model header stream.
inline ModelSlot modelSlot(int32_t modelNumber, const Bytes& headerStream) {
    ModelSlot s;
    s.loaded = 1;
    s.modelNumber = modelNumber;
    s.ModelCache = cacheBlock(headerStream);
    return s;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Makes a fresh work directory with the run's private work area in it for one test, with the
// work area as the current directory (so that the files the run writes there are read by their
// own names), and removes it all afterwards.
class ScratchDirectory {
public:
    ScratchDirectory() {
        char pattern[] = "/tmp/dgnprobe-model-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made) path_ = made;
        old_ = std::filesystem::current_path();
        if (path_.empty()) return;
        std::filesystem::current_path(path_);
        if (createWorkArea()) std::filesystem::current_path(workFiles.areaName);
    }
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::filesystem::path old_;
};

// Sets TZ for one test and puts the old value back afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace fx
