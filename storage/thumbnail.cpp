// The thumbnail bitmap: property 17 (clipboard data, type 71) of the summary-information work
// file is copied into the bitmap file behind "BM" and its stored 32-bit length. Only a summary
// work file that this run wrote is read, and every length it holds is checked against its size
// before the bitmap file is created. The bitmap never replaces one of the run's inputs, never
// waits for a reader, and in a folder that others share it is written only as a file of the
// run's own user. A bitmap file that the run created and then cannot use is removed again; one
// that cannot be written whole is removed and ends the run as a failed check.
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

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/check.h"
#include "platform/output_file.h"
#include "platform/work_dir.h"

namespace {

const char* const SUMMARY_WORK_FILE = "$SummaryInformation";

constexpr uint64_t SECTION_OFFSET = 48;
constexpr uint64_t PROPERTY_TABLE_OFFSET = 56;
constexpr uint32_t THUMBNAIL_PROPERTY_ID = 17;
constexpr uint32_t CLIPBOARD_DATA_TYPE = 71;

// The value offset of the first property 17 of type 71 whose type word lies in the file, or
// false when the table holds none before it ends or leaves the file.
bool findThumbnail(ByteView file, int32_t ni, uint64_t& valueOffset) {
    for (uint64_t k = 0; k < uint64_t(std::max<int32_t>(ni, 0)); ++k) {
        // A table that runs past the file's end (a damaged count): the pairs that lie in the
        // file are still scanned.
        const uint64_t pairAt = PROPERTY_TABLE_OFFSET + 8 * k;
        if (!file.has(pairAt, 8)) return false;
        if (file.u32(pairAt) != THUMBNAIL_PROPERTY_ID) continue;
        const uint64_t offset = file.u32(pairAt + 4);
        // A value whose type word lies past the file's end is no thumbnail.
        if (!file.has(SECTION_OFFSET + offset, 4)) continue;
        if (file.u32(SECTION_OFFSET + offset) == CLIPBOARD_DATA_TYPE) {
            valueOffset = offset;
            return true;
        }
    }
    return false;
}

void noBitmap(const std::string& bitmapPath, const std::string& why) {
    std::fprintf(stderr, "dgnprobe: no bitmap written to %s: %s\n", bitmapPath.c_str(), why.c_str());
}

// Opens the bitmap file for writing and empties it; false, with the reason on the error stream,
// when it cannot be created or must not be written: no waiting for the reader of a FIFO, never
// one of the run's inputs, and in a folder that is sticky and writable by others, neither a
// symbolic link nor a file of another user. A file that this open created and that then cannot
// be used is removed.
bool openBitmap(const std::string& bitmapPath, const BitmapInputs& inputs, OutputFile& out, std::FILE*& stream) {
    std::string why;
    const std::vector<OutputInput> refused = {{inputs.designFile, "it is the design file"},
                                              {inputs.reportFile, "it is the report file"}};
    if (openOutputFile(bitmapPath, true, true, refused, out, why) != OUTPUT_OPENED) {
        noBitmap(bitmapPath, why);
        return false;
    }
    stream = ::fdopen(out.fd, "wb");
    if (!stream) {
        const int err = errno;
        discardOutputFile(out);
        noBitmap(bitmapPath, std::strerror(err));
        return false;
    }
    return true;
}

// A bitmap that could not be written whole: the partial file goes, unless the name no longer
// stands for the regular file that was written (a device such as /dev/full stays).
[[noreturn]] void failBitmap(const std::string& bitmapPath, const OutputFile& bitmap, int err) {
    if (S_ISREG(bitmap.st.st_mode)) unlinkIfSameFile(bitmap.dirFd, bitmap.name.c_str(), fileIdOf(bitmap.st), 0);
    std::string what = "writing the bitmap file " + bitmapPath;
    if (err) what += std::string(": ") + std::strerror(err);
    failCheck(what.c_str());
}

void copyThumbnail(ByteView file, const std::string& bitmapPath, const BitmapInputs& inputs) {
    // Only exactly one section that starts at byte 48 and runs to the file's end is read.
    const uint64_t fsize = file.size;
    if (fsize < PROPERTY_TABLE_OFFSET) return;
    if (uint64_t(file.u32(SECTION_OFFSET)) + SECTION_OFFSET != fsize) return;
    const int32_t ni = file.i32(SECTION_OFFSET + 4);

    uint64_t valueOffset;
    if (!findThumbnail(file, ni, valueOffset)) return;

    // L and its bytes must lie in the file: a length past its end gives no thumbnail, and the
    // bitmap file is not touched.
    const uint64_t lengthAt = SECTION_OFFSET + 4 + valueOffset;
    if (!file.has(lengthAt, 4)) return;
    const uint32_t length = file.u32(lengthAt);
    if (!file.has(lengthAt + 4, length)) return;
    const uint8_t* buffer = file.data + lengthAt + 4;

    OutputFile opened;
    std::FILE* bitmap = nullptr;
    if (!openBitmap(bitmapPath, inputs, opened, bitmap)) return;
    const uint8_t head[6] = {0x42, 0x4D, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                             uint8_t(length >> 24)};
    bool whole = std::fwrite(head, 1, sizeof head, bitmap) == sizeof head;
    if (whole && length) whole = std::fwrite(buffer, 1, length, bitmap) == length;
    if (whole) whole = std::fflush(bitmap) == 0;
    int err = whole ? 0 : errno;
    // The close can still report a failed write (a file system that writes at the close).
    if (std::fclose(bitmap) != 0 && whole) {
        whole = false;
        err = errno;
    }
    if (!whole) failBitmap(bitmapPath, opened, err);
    closeOutputFolder(opened);
}

}  // namespace

void extractThumbnail(const std::string& bitmapPath, const BitmapInputs& inputs) {
    // A summary file that this run did not write is never taken for this design file's
    // thumbnail.
    const std::vector<std::string>& names = workFiles.workFileNames;
    if (std::find(names.begin(), names.end(), SUMMARY_WORK_FILE) == names.end()) return;
    const WorkFileBytes summary = loadWorkFile(SUMMARY_WORK_FILE, UINT32_MAX);
    copyThumbnail(summary.view(), bitmapPath, inputs);
}
