// Unpacking of a design file: every stream of the compound file, at any depth, becomes a work
// file in the current directory, named by its storage path joined with "@", and a stream that
// holds zlib data (from the first 78 5E pair on) is written inflated.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/cfb.h"
#include "platform/file_id.h"

// 0 when path is a DGN V8 design file (its root holds the storage "Dgn-Md") and was unpacked;
// non-zero when it cannot be opened as a compound file or is no design file (a file that cannot
// be opened at all also gets its reason on the error stream). A read of the file that fails ends
// the run as a failed check. designId, when given, receives the identity of the file read.
int extractDesignFile(const std::string& path, FileId* designId = nullptr);
void extractStorage(const CfbStorage& parent, const std::string& parentPath, const std::u16string& name);
void writeWorkFile(const std::string& name, const uint8_t* data, uint64_t length);

// How inflateToFile ended. A failure of resources inside zlib (memory) is none of these: it ends
// the run as a failed allocation.
enum InflateOutcome {
    INFLATE_WHOLE,         // the zlib stream ended, checksum included, below 50,000,000 bytes
    INFLATE_BAD_DATA,      // damaged or truncated data, or content of 50,000,000 bytes or more
    INFLATE_WRITE_FAILED,  // a piece of the output could not be written to f
};

// The memory functions zlib is given; null ones are zlib's own.
struct InflateAllocator {
    alloc_func zalloc = nullptr;
    free_func zfree = nullptr;
    voidpf opaque = nullptr;
};

// Inflates the zlib data at src into f with the outcome of a one-shot uncompress into a
// 50,000,000-byte area; bytes after the stream's end are ignored. The output goes to the file
// piece by piece, so memory does not grow with the content; on INFLATE_BAD_DATA the caller
// empties the file.
InflateOutcome inflateToFile(const uint8_t* src, uint64_t srcLen, std::FILE* f,
                             const InflateAllocator* allocator = nullptr);

// Position of the first 78 5E pair (the zlib header that marks compressed data) within data,
// or length when there is none.
uint64_t findZlibHeader(const uint8_t* data, uint64_t length);

// The work-file name of a joined UTF-16 storage path: UTF-8, with U+0005 as "$" and "^" as "_".
std::string mapWorkFileName(const std::u16string& joined);
