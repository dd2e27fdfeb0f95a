// Unpacking of a design file into work files: a probe for the root storage "Dgn-Md", then a
// depth-first walk that writes every stream as a work file named by its "@"-joined storage path,
// inflating a stream from its first 78 5E pair on.
#include "storage/extract.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/check.h"
#include "platform/text.h"
#include "platform/work_dir.h"

namespace {

// A work-file name holds at most this many UTF-16 characters.
constexpr size_t MAX_WORK_FILE_NAME_CHARS = 511;
// Inflated content of this size or more is not written.
constexpr uint64_t INFLATE_LIMIT = 50000000;
// Inflated bytes are written out in chunks of this size.
constexpr size_t INFLATE_CHUNK = 1 << 18;

const std::u16string DESIGN_ROOT_STORAGE = u"Dgn-Md";

// The unpacking in progress: the design file's path as given (for the message of a failed read)
// and the stream bytes, read one stream at a time; released when it ends.
struct UnpackState {
    std::string designPath;
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
};
UnpackState unpack;

// A read of the design file that failed: a failure of the system, not damage of the file, so
// the run ends as a failed check and takes its files with it.
[[noreturn]] void failDesignFileRead(const std::string& what, int err) {
    const std::string message = "reading " + what + " of the design file " + unpack.designPath + ": " + std::strerror(err);
    failCheck(message.c_str());
}

// A joined name that cannot name a work file: neither it nor any name made longer from it.
bool isTooLongForWorkFile(const std::string& joined) {
    return utf16Units(joined) > MAX_WORK_FILE_NAME_CHARS || joined.size() > NAME_MAX;
}

std::string joinName(const std::string& parentPath, const std::u16string& name) {
    std::string mapped = mapWorkFileName(name);
    return parentPath.empty() ? mapped : parentPath + "@" + mapped;
}

void streamToWorkFile(const CfbStorage& storage, const std::u16string& name, const std::string& joined) {
    // A name the compound-file format forbids is refused by the open, so it never becomes part of
    // a work-file name.
    if (isTooLongForWorkFile(joined) || !isUsableWorkFileName(joined)) return;
    CfbStream stream;
    if (!cfbOpenStream(storage, name, stream)) return;
    // Only the low 32 bits of the stored size count, and the buffer holds no more than the chain
    // does, so a damaged size cannot make it larger than the file. One buffer serves every stream
    // of the unpacking, so its pages are taken once, not once per stream.
    int readError = 0;
    uint64_t got = cfbReadAllInto(stream, stream.size & 0xFFFFFFFFu, unpack.bytes, unpack.capacity, &readError);
    if (readError) failDesignFileRead("the stream " + joined, readError);
    writeWorkFile(joined, unpack.bytes.get(), got);
}

void extractEntries(const CfbStorage& storage, const std::string& joined) {
    for (const CfbEntry& e : cfbList(storage)) {
        if (e.kind == CFB_STORAGE)
            extractStorage(storage, joined, e.name);
        else if (e.kind == CFB_STREAM)
            streamToWorkFile(storage, e.name, joinName(joined, e.name));
    }
}

// zlib's codes that say the data is no whole zlib stream (damaged data, a bad header or
// checksum, a preset dictionary, or input that ends before the stream does); every other failure
// is one of resources (memory), which ends the run.
bool isDataError(int err) { return err == Z_DATA_ERROR || err == Z_NEED_DICT || err == Z_BUF_ERROR; }

[[noreturn]] void failInflateResources() { failCheck("memory allocation"); }

}  // namespace

InflateOutcome inflateToFile(const uint8_t* src, uint64_t srcLen, std::FILE* f, const InflateAllocator* allocator) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (allocator) {
        zs.zalloc = allocator->zalloc;
        zs.zfree = allocator->zfree;
        zs.opaque = allocator->opaque;
    }
    // inflateInit reads no data: any failure of it is one of resources.
    if (inflateInit(&zs) != Z_OK) failInflateResources();
    // One output area serves every stream of the run: it is taken once and never zero-filled.
    static const std::unique_ptr<uint8_t[]> chunk(new uint8_t[INFLATE_CHUNK]);
    uint64_t inLeft = srcLen;
    zs.next_in = const_cast<Bytef*>(src);
    zs.avail_in = 0;
    InflateOutcome outcome = INFLATE_BAD_DATA;
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            zs.avail_in = uInt(std::min<uint64_t>(inLeft, UINT_MAX));
            inLeft -= zs.avail_in;
        }
        const uint64_t room = std::min<uint64_t>(INFLATE_CHUNK, INFLATE_LIMIT - zs.total_out);
        if (room == 0) break;  // the content reaches the limit
        zs.next_out = chunk.get();
        zs.avail_out = uInt(room);
        const int err = inflate(&zs, Z_NO_FLUSH);
        const size_t produced = size_t(room - zs.avail_out);
        if (produced && std::fwrite(chunk.get(), 1, produced, f) != produced) {
            outcome = INFLATE_WRITE_FAILED;
            break;
        }
        if (err == Z_STREAM_END) {
            if (zs.total_out < INFLATE_LIMIT) outcome = INFLATE_WHOLE;
            break;
        }
        if (err == Z_OK) continue;
        if (!isDataError(err)) {
            inflateEnd(&zs);
            failInflateResources();
        }
        break;
    }
    inflateEnd(&zs);
    return outcome;
}

// Position of the first 78 5E pair within data, or length when there is none.
uint64_t findZlibHeader(const uint8_t* data, uint64_t length) {
    for (uint64_t i = 0; i + 1 < length; ++i) {
        const void* hit = std::memchr(data + i, 0x78, size_t(length - 1 - i));
        if (!hit) break;
        i = uint64_t(static_cast<const uint8_t*>(hit) - data);
        if (data[i + 1] == 0x5E) return i;
    }
    return length;
}

std::string mapWorkFileName(const std::u16string& joined) {
    std::string out;
    out.reserve(joined.size());
    for (size_t i = 0; i < joined.size(); ++i) {
        uint32_t c = joined[i];
        if (c == 0x0005) c = '$';
        else if (c == '^') c = '_';
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < joined.size() && joined[i + 1] >= 0xDC00 && joined[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(joined[i + 1]) - 0xDC00);
            ++i;
        }
        // A lone surrogate keeps its own three-byte form, so distinct names stay distinct.
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

int extractDesignFile(const std::string& path, FileId* designId) {
    unpack = UnpackState();
    unpack.designPath = path;
    CfbOpenError error;
    std::unique_ptr<CfbFile> file = cfbOpen(path, &error);
    if (!file) {
        if (error.status == CFB_READ_FAILED) failDesignFileRead(error.step, error.err);
        // A file that cannot be opened is no design file to this run, but the reason is said.
        if (error.status == CFB_OPEN_FAILED)
            std::fprintf(stderr, "dgnprobe: cannot open the design file %s: %s\n", path.c_str(), std::strerror(error.err));
        return 1;
    }
    if (designId) *designId = cfbFileId(*file);
    CfbStorage root = cfbRoot(*file);
    std::vector<CfbEntry> entries = cfbList(root);
    bool isDesignFile = std::any_of(entries.begin(), entries.end(), [](const CfbEntry& e) {
        return e.kind == CFB_STORAGE && e.name == DESIGN_ROOT_STORAGE;
    });
    if (!isDesignFile) return 1;
    extractEntries(root, std::string());
    unpack = UnpackState();
    return 0;
}

void extractStorage(const CfbStorage& parent, const std::string& parentPath, const std::u16string& name) {
    std::string joined = joinName(parentPath, name);
    if (isTooLongForWorkFile(joined)) return;
    CfbStorage storage;
    if (!cfbOpenStorage(parent, name, storage)) return;
    extractEntries(storage, joined);
}

void writeWorkFile(const std::string& name, const uint8_t* data, uint64_t length) {
    WorkFileOutcome outcome;
    std::FILE* f = createWorkFile(name, WORK_FILE, &outcome);
    if (!f) {
        if (outcome == WORK_FILE_FAILED) failWorkFile("creating", name, errno);
        return;
    }

    bool whole = true;
    uint64_t at = findZlibHeader(data, length);
    if (at < length) {
        const InflateOutcome inflated = inflateToFile(data + at, length - at, f);
        if (inflated == INFLATE_BAD_DATA) {
            // Data that does not inflate, or inflates to the limit, leaves the work file empty.
            whole = std::fflush(f) == 0 && ::ftruncate(::fileno(f), 0) == 0;
        }
        whole = whole && inflated != INFLATE_WRITE_FAILED;
    } else if (length) {
        whole = std::fwrite(data, 1, size_t(length), f) == length;
    }
    whole = std::fflush(f) == 0 && whole && !std::ferror(f);
    int err = errno;
    if (std::fclose(f) != 0) {
        whole = false;
        err = errno;
    }
    if (!whole) failWorkFile("writing", name, err);
}
