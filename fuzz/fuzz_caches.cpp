// Fuzz target: every reader of a cache. The input is taken as one cache and handed to the report
// body as a model-header cache and as the non-model, control and graphic caches of a model, at
// report levels 0, 2, 3 and in check mode; level 0 again at the end, to show that the reset
// of the run-wide state leaves nothing behind.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/reset.h"
#include "model/design_file.h"
#include "report/conformance.h"
#include "report/model_report.h"
#include "report/run_state.h"
#include "platform/work_dir.h"
#include "fuzz_temp.h"

// The dump files of the report body go to a private directory; the caller's current directory
// is restored after each input, so that the fuzzing runtime's relative paths keep working.
static const std::string& privateDirectory() {
    return fuzzTempDirectory("dgnprobe-fuzz-caches");
}

static CacheBlock blockOf(const uint8_t* data, size_t size) {
    return makeCacheBlock(data, size);
}

// The report body of one run over the input at the given report level.
static std::string reportOf(int32_t color, const CacheBlock& cache, const CacheBlock& headerCache) {
    resetAllRunState();
    runState.colorArg = color;
    runState.checkMode = color == 49;
    if (runState.checkMode) deriveLevelPrefix("ABCDEFG_1234-01.txt");
    DesignFileRecord dp;
    dp.path = "fuzz.dgn";
    for (int32_t number : {0, 1}) {
        ModelSlot slot;
        slot.loaded = 1;
        slot.modelNumber = number;
        slot.ModelCache = number == 0 ? headerCache : cache;
        slot.NonModelCaches = {cache};
        slot.nNonModelCaches = 1;
        slot.ControlCaches = {cache};
        slot.nControlCaches = 1;
        slot.GraphicCaches = {cache, cache};
        slot.nGraphicCaches = 2;
        dp.caches.push_back(slot);
    }
    dp.modelCount = 2;
    NWFileInfo.files.push_back(dp);
    NWFileInfo.numFiles = 1;
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* report = ::open_memstream(&buffer, &length);
    if (!report) std::abort();
    writeModelReports(report, color);
    std::fclose(report);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int callerDir = ::open(".", O_RDONLY | O_DIRECTORY);
    if (callerDir < 0 || ::chdir(privateDirectory().c_str()) != 0) std::abort();
    // The dump files go to a work area of the run's own in the private directory, made once.
    if (workFiles.areaFd < 0 && !createWorkArea()) std::abort();
    CacheBlock cache = blockOf(data, size);
    // The model header stream: its element at byte 4100 is the cache's first element (byte 4).
    std::vector<uint8_t> header(4096, 0);
    header.insert(header.end(), data, data + size);
    CacheBlock headerCache = blockOf(header.data(), header.size());
    // Report level 0 runs first and last: the same input must give the same report, or some
    // run-wide state of an earlier run outlived resetAllRunState.
    std::string first;
    bool haveFirst = false;
    for (int32_t color : {0, 2, 3, 49, 0}) {
        std::string text = reportOf(color, cache, headerCache);
        if (color != 0) continue;
        if (!haveFirst) {
            first = text;
            haveFirst = true;
        } else if (text != first) {
            std::fprintf(stderr, "fuzz_caches: a second run of the same input gave another report\n");
            std::abort();
        }
    }
    deleteWorkFiles(workFiles.dumpFileNames);
    resetAllRunState();
    if (::fchdir(callerDir) != 0) std::abort();
    ::close(callerDir);
    return 0;
}
