// Replays inputs through a fuzz target without the fuzzing runtime, so any compiler (with the
// sanitizers) can run the seeds and past findings: every argument is a file or a directory of
// files, each handed to the target once.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool replayFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

int main(int argc, char** argv) {
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::string path = argv[i];
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
            return 2;
        }
        if (S_ISDIR(st.st_mode)) {
            DIR* d = ::opendir(path.c_str());
            std::vector<std::string> names;
            while (dirent* e = d ? ::readdir(d) : nullptr)
                if (e->d_name[0] != '.') names.push_back(path + "/" + e->d_name);
            if (d) ::closedir(d);
            for (const std::string& name : names) replayed += replayFile(name);
        } else {
            replayed += replayFile(path);
        }
    }
    std::printf("replay: %d inputs, no fault\n", replayed);
    return 0;
}
