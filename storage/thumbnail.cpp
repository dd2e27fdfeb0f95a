// The thumbnail bitmap: property 17 (clipboard data, type 71) of the summary-information work
// file is copied into the bitmap file behind "BM" and its stored 32-bit length. Only a summary
// work file that this run wrote is read, and every length it holds is checked against its size
// before the bitmap file is created.
//
// Summary-information work file (an OLE property set with one section at byte 48):
//   OFFSET        SIZE  MEANING
//   0             48    property-set stream header (not read)
//   48            4     section size; plus 48 it must equal the file's size
//   52            4     ni, number of properties (signed; 0 or less: none)
//   56 + 8k       4, 4  property k: id, offset of its value from byte 48
//   48 + offset   4     value type (71: clipboard data)
//   52 + offset   4     L, byte count of the clipboard data
//   56 + offset   L     clipboard data
// Bitmap file: "BM", L (4 bytes, as stored), the L bytes.
#include "storage/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/bytes.h"
#include "platform/check.h"
#include "platform/work_dir.h"

namespace {

const char* const SUMMARY_WORK_FILE = "$SummaryInformation";

constexpr uint64_t SECTION_OFFSET = 48;
constexpr uint64_t PROPERTY_TABLE_OFFSET = 56;
constexpr uint32_t THUMBNAIL_PROPERTY_ID = 17;
constexpr uint32_t CLIPBOARD_DATA_TYPE = 71;
constexpr uint64_t TABLE_CHUNK_PAIRS = 512;

// Reads exactly len bytes at off; false on a short read or an error.
bool readAt(int fd, uint64_t off, void* out, uint64_t len) {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (len > 0) {
        ssize_t n = ::pread(fd, p, size_t(std::min<uint64_t>(len, 1u << 30)), off_t(off));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        off += uint64_t(n);
        len -= uint64_t(n);
    }
    return true;
}

bool readU32At(int fd, uint64_t off, uint32_t& v) {
    uint8_t b[4];
    if (!readAt(fd, off, b, 4)) return false;
    v = ByteView(b, sizeof b).u32(0);
    return true;
}

// True when the len bytes at off lie inside a file of fsize bytes.
bool inside(uint64_t off, uint64_t len, uint64_t fsize) { return off <= fsize && fsize - off >= len; }

// The value offset of the first property 17 of type 71 whose type word lies in the file, or
// false when the table holds none before it ends or leaves the file.
bool findThumbnail(int fd, uint64_t fsize, int32_t ni, uint64_t& valueOffset) {
    std::vector<uint8_t> chunk;
    for (uint64_t k = 0; k < uint64_t(std::max<int32_t>(ni, 0));) {
        const uint64_t pairs = std::min<uint64_t>(TABLE_CHUNK_PAIRS, uint64_t(ni) - k);
        const uint64_t off = PROPERTY_TABLE_OFFSET + 8 * k;
        // A table that runs past the file's end (a damaged count): the pairs that lie in the file
        // are still scanned.
        const uint64_t available = off < fsize ? (fsize - off) / 8 : 0;
        const uint64_t n = std::min(pairs, available);
        if (n == 0) return false;
        chunk.resize(size_t(n * 8));
        if (!readAt(fd, off, chunk.data(), n * 8)) return false;
        const ByteView pairView(chunk.data(), chunk.size());
        for (uint64_t j = 0; j < n; ++j) {
            const uint32_t id = pairView.u32(8 * j);
            const uint32_t offset = pairView.u32(8 * j + 4);
            if (id != THUMBNAIL_PROPERTY_ID) continue;
            // A value whose type word lies past the file's end is no thumbnail.
            uint32_t type;
            if (!inside(SECTION_OFFSET + offset, 4, fsize) || !readU32At(fd, SECTION_OFFSET + offset, type)) continue;
            if (type == CLIPBOARD_DATA_TYPE) {
                valueOffset = offset;
                return true;
            }
        }
        if (n < pairs) return false;
        k += n;
    }
    return false;
}

void copyThumbnail(int fd, uint64_t fsize, const std::string& bitmapPath) {
    // Only exactly one section that starts at byte 48 and runs to the file's end is read.
    uint32_t sectionSize;
    uint32_t count;
    if (fsize < PROPERTY_TABLE_OFFSET) return;
    if (!readU32At(fd, SECTION_OFFSET, sectionSize) || uint64_t(sectionSize) + SECTION_OFFSET != fsize) return;
    if (!readU32At(fd, SECTION_OFFSET + 4, count)) return;
    const int32_t ni = int32_t(count);

    uint64_t valueOffset;
    if (!findThumbnail(fd, fsize, ni, valueOffset)) return;

    // L and its bytes must lie in the file: a length past its end gives no thumbnail, and the
    // bitmap file is not touched.
    const uint64_t lengthAt = SECTION_OFFSET + 4 + valueOffset;
    uint32_t length;
    if (!inside(lengthAt, 4, fsize) || !readU32At(fd, lengthAt, length)) return;
    if (!inside(lengthAt + 4, length, fsize)) return;

    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    DGN_CHECK(buffer != NULL);
    if (!readAt(fd, lengthAt + 4, buffer, length)) {
        std::free(buffer);
        return;
    }

    std::FILE* bitmap = std::fopen(bitmapPath.c_str(), "wb");
    if (bitmap) {
        const uint8_t head[6] = {0x42, 0x4D, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                 uint8_t(length >> 24)};
        std::fwrite(head, 1, sizeof head, bitmap);
        if (length) std::fwrite(buffer, 1, length, bitmap);
        keepFile(::fileno(bitmap));
        std::fclose(bitmap);
    }
    std::free(buffer);
}

}  // namespace

void extractThumbnail(const std::string& bitmapPath) {
    // A summary file that this run did not write (left by an earlier run, or put there by
    // someone else) is never taken for this design file's thumbnail.
    const std::vector<std::string>& names = workFiles.workFileNames;
    if (std::find(names.begin(), names.end(), SUMMARY_WORK_FILE) == names.end()) return;

    // O_NOFOLLOW: a symbolic link put in the work file's place is not followed; O_NONBLOCK: a
    // FIFO there cannot block the run, and it is refused below.
    int fd = ::open(SUMMARY_WORK_FILE, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) copyThumbnail(fd, uint64_t(st.st_size), bitmapPath);
    ::close(fd);
}
