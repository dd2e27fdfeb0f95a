// Fuzz target: the whole run. The input is written as the design file into a private work
// directory, the run goes from the command line to the clean-up, and whatever a data stop left
// behind is removed before the next input. The caller's current directory is restored after
// each run, so that the fuzzing runtime's relative paths keep working.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/reset.h"
#include "app/run.h"

static std::string workDirectory() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/dgnprobe-fuzz-run-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        dir = pattern;
        ::setenv("TEMP", dir.c_str(), 1);
    }
    return dir;
}

static void emptyDirectory(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : names) ::unlink((dir + "/" + name).c_str());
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
    for (const char* color : {"0", "49"}) {
        resetAllRunState();
        std::vector<std::string> args = {"dgnprobe", design, "LEVEL", color, "0", "0", report, bitmap};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        runDgnprobe(int(args.size()), argv.data());
        if (::fchdir(callerDir) != 0) std::abort();
    }
    resetAllRunState();
    emptyDirectory(dir);
    ::close(callerDir);
    return 0;
}
