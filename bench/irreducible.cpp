// The work that no run of dgnprobe can avoid on a design file, to time a run against: read every
// stream of the compound file, at any depth, and inflate each one that holds the pair 78 5E from
// that pair on, as one zlib stream, writing nothing. Buffers are reused from stream to stream.
// Prints the counts, the largest inflated stream and the bytes that loading would hold.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cfb.h"
#include "storage/extract.h"

namespace {

constexpr uint64_t INFLATE_LIMIT = 50000000;

struct Totals {
    uint64_t streams = 0, compressed = 0, failed = 0;
    uint64_t bytesRead = 0, bytesOut = 0;
    uint64_t largestOut = 0;
    uint64_t cacheBytes = 0;  // model headers, control, graphic and non-model caches
};

std::vector<uint8_t> input, output;

// Inflates src into the shared output buffer; the inflated size, or -1 when the data does not
// inflate whole below the limit.
int64_t inflateAll(const uint8_t* src, uint64_t length) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) return -1;
    zs.next_in = const_cast<Bytef*>(src);
    zs.avail_in = uInt(length);
    int64_t result = -1;
    for (;;) {
        if (zs.total_out == output.size()) {
            if (output.size() >= INFLATE_LIMIT) break;
            size_t grown = std::min<size_t>(INFLATE_LIMIT, std::max<size_t>(output.size() * 2, 1 << 20));
            output.reserve(grown);
            output.resize(grown);
        }
        zs.next_out = output.data() + zs.total_out;
        zs.avail_out = uInt(output.size() - zs.total_out);
        int err = inflate(&zs, Z_NO_FLUSH);
        if (err == Z_STREAM_END) {
            if (zs.total_out < INFLATE_LIMIT) result = int64_t(zs.total_out);
            break;
        }
        if (err != Z_OK && !(err == Z_BUF_ERROR && zs.avail_out == 0)) break;
    }
    inflateEnd(&zs);
    return result;
}

bool isCachePath(const std::string& path) {
    return path.rfind("Dgn-Md/", 0) == 0 || path.rfind("Dgn^Nm/", 0) == 0;
}

void readStorage(const CfbStorage& storage, const std::string& path, Totals& t, int depth) {
    if (depth > 64) return;
    for (const CfbEntry& e : cfbList(storage)) {
        std::string name(e.name.begin(), e.name.end());
        std::string full = path.empty() ? name : path + "/" + name;
        if (e.kind == CFB_STORAGE) {
            CfbStorage child;
            if (cfbOpenStorage(storage, e.name, child)) readStorage(child, full, t, depth + 1);
            continue;
        }
        if (e.kind != CFB_STREAM) continue;
        CfbStream stream;
        if (!cfbOpenStream(storage, e.name, stream)) continue;
        uint64_t wanted = std::min<uint64_t>(stream.size & 0xFFFFFFFFu, cfbReadableSize(stream));
        if (input.size() < wanted) input.resize(size_t(wanted));
        uint64_t got = cfbRead(stream, input.data(), wanted);
        ++t.streams;
        t.bytesRead += got;
        uint64_t at = findZlibHeader(input.data(), got);
        uint64_t out = got;
        if (at < got) {
            ++t.compressed;
            int64_t n = inflateAll(input.data() + at, got - at);
            if (n < 0) ++t.failed;
            out = n < 0 ? 0 : uint64_t(n);
        }
        t.bytesOut += out;
        t.largestOut = std::max(t.largestOut, out);
        if (isCachePath(full)) t.cacheBytes += out;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DESIGN.dgn\n", argc > 0 ? argv[0] : "irreducible");
        return 2;
    }
    std::unique_ptr<CfbFile> file = cfbOpen(argv[1]);
    if (!file) {
        std::fprintf(stderr, "irreducible: %s is no compound file\n", argv[1]);
        return 1;
    }
    Totals t;
    readStorage(cfbRoot(*file), "", t, 0);
    std::printf("streams %llu compressed %llu failed %llu read %llu inflated %llu largest %llu caches %llu\n",
                (unsigned long long)t.streams, (unsigned long long)t.compressed, (unsigned long long)t.failed,
                (unsigned long long)t.bytesRead, (unsigned long long)t.bytesOut, (unsigned long long)t.largestOut,
                (unsigned long long)t.cacheBytes);
    return 0;
}
