// Fuzz target: the compound-file reader. The input is taken as a whole file: open it, list every
// storage at every depth and read every stream. The input is written as a file in a private
// folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cfb.h"
#include "fuzz_temp.h"

static std::string inputPath() {
    static std::string path = fuzzTempDirectory("dgnprobe-fuzz-cfb") + "/input";
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = inputPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::unique_ptr<CfbFile> file = cfbOpen(path);
    if (file) {
        std::vector<CfbStorage> pending{cfbRoot(*file)};
        size_t visits = 0;
        while (!pending.empty() && visits++ < 10000) {
            CfbStorage storage = pending.back();
            pending.pop_back();
            for (const CfbEntry& entry : cfbList(storage)) {
                if (entry.kind == CFB_STORAGE) {
                    CfbStorage child;
                    if (cfbOpenStorage(storage, entry.name, child)) pending.push_back(child);
                } else if (entry.kind == CFB_STREAM) {
                    CfbStream stream;
                    if (!cfbOpenStream(storage, entry.name, stream)) continue;
                    std::vector<uint8_t> buffer(size_t(cfbReadableSize(stream)));
                    cfbRead(stream, buffer.data(), buffer.size());
                }
            }
        }
    }
    ::unlink(path.c_str());
    return 0;
}
