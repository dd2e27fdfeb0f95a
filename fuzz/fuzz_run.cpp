// Fuzz target: the whole run. The input is written as the design file into a private work
// directory, the run goes from the command line to the clean-up (at report level 0, in check
// mode, and at level 0 again), and whatever a data stop left behind in the work directory, files
// and folders alike, is removed before the next input. The caller's current directory is restored
// after each run, so that the fuzzing runtime's relative paths keep working.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/reset.h"
#include "app/run.h"
#include "fuzz_temp.h"

static std::string workDirectory() {
    static std::string dir;
    if (dir.empty()) {
        dir = fuzzTempDirectory("dgnprobe-fuzz-run");
        ::setenv("TEMP", dir.c_str(), 1);
    }
    return dir;
}

static std::string fileText(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = workDirectory();
    const std::string design = dir + "/input.dgn";
    std::FILE* f = std::fopen(design.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const int callerDir = ::open(".", O_RDONLY | O_DIRECTORY);
    if (callerDir < 0) std::abort();
    const std::string report = dir + "/report.txt";
    const std::string bitmap = dir + "/thumb.bmp";
    // Report level 0 runs first and last, with what the runs between left in the work directory:
    // the same exit code and report, or some run-wide state outlived resetAllRunState.
    int firstCode = 0;
    std::string firstReport;
    int runIndex = 0;
    for (const char* color : {"0", "49", "0"}) {
        resetAllRunState();
        std::vector<std::string> args = {"dgnprobe", design, "LEVEL", color, "0", "0", report, bitmap};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int code = runDgnprobe(int(args.size()), argv.data());
        if (::fchdir(callerDir) != 0) std::abort();
        const std::string text = fileText(report);
        if (runIndex == 0) {
            firstCode = code;
            firstReport = text;
        } else if (runIndex == 2 && (code != firstCode || text != firstReport)) {
            std::fprintf(stderr, "fuzz_run: a second run of the same input gave another outcome\n");
            std::abort();
        }
        ++runIndex;
    }
    resetAllRunState();
    fuzzEmptyDirectory(dir);
    ::close(callerDir);
    return 0;
}
