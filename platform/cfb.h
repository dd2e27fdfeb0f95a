// Reader of compound files (the OLE structured-storage format): the stand-in for the platform's
// structured-storage service. It opens a file for reading, lists a storage's entries one at a
// time in the directory's own order (an in-order walk of the storage's sibling tree), opens a
// sub-storage or a stream by name, and reads a stream. Version 3 and 4 files (512- and
// 4096-byte sectors), FAT, DIFAT, mini FAT and mini stream are read. It ends on every hostile
// file: every chain and tree walk is bounded, a read returns the bytes that the stream's chain
// really holds, and no buffer is larger than what the file can hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_id.h"

struct CfbFile;  // an open compound file; released by its unique_ptr

// Releases an open file (closes its descriptor); lets every unit hold a unique_ptr<CfbFile>
// without seeing the record.
namespace std {
template <>
struct default_delete<CfbFile> {
    void operator()(CfbFile* file) const;
};
}  // namespace std

enum CfbEntryKind { CFB_OTHER = 0, CFB_STORAGE = 1, CFB_STREAM = 2 };

struct CfbEntry {
    std::u16string name;  // UTF-16, as stored
    CfbEntryKind kind = CFB_OTHER;
    uint64_t size = 0;    // a stream's stored 64-bit size
};

// An open storage: the root, or a sub-storage opened by name.
struct CfbStorage {
    CfbFile* file = nullptr;
    uint32_t entry = 0;  // directory entry index
};

// An open stream.
struct CfbStream {
    CfbFile* file = nullptr;
    uint32_t entry = 0;
    uint64_t size = 0;  // stored size
};

// Why cfbOpen gave no file. A read that fails is the system's failure, never a verdict on the
// file; a read that ends early at the file's end is damage, and the bytes past the end read as 0.
enum CfbOpenStatus {
    CFB_OPENED = 0,
    CFB_NOT_COMPOUND,  // not a regular file, too short, or a header or directory of no compound file
    CFB_OPEN_FAILED,   // the file could not be opened (err says why)
    CFB_READ_FAILED,   // a read of the file failed (err says why; step names what was read)
};

struct CfbOpenError {
    CfbOpenStatus status = CFB_OPENED;
    int err = 0;
    const char* step = "";  // "the header", "the sector tables", "the directory" ...
};

// Opens path for reading; null when it cannot be opened or is no compound file, and error, when
// given, says which.
std::unique_ptr<CfbFile> cfbOpen(const std::string& path, CfbOpenError* error = nullptr);

// The identity of the open file.
FileId cfbFileId(const CfbFile& file);

CfbStorage cfbRoot(CfbFile& file);

// The entries of a storage, in the directory's own order.
std::vector<CfbEntry> cfbList(const CfbStorage& storage);

// Opens the entry name of parent, of the right kind. False when there is none, or when the name
// is one the format forbids ("/", "\\", ":", "!" or empty).
bool cfbOpenStorage(const CfbStorage& parent, const std::u16string& name, CfbStorage& out);
bool cfbOpenStream(const CfbStorage& parent, const std::u16string& name, CfbStream& out);

// Reads up to length bytes from the stream's start into buffer; returns the count read, which
// falls short when the stream's sector chain holds fewer bytes than asked for. readError, when
// given, is set to the system's reason when a read of the file failed (the count then stops
// there), else to 0.
uint64_t cfbRead(const CfbStream& stream, uint8_t* buffer, uint64_t length, int* readError = nullptr);

// Reads up to length bytes from the stream's start into buffer, which holds capacity bytes and is
// replaced by one as large as what the stream's chain really holds (one byte more, so it is never
// empty) only when the stream needs more room: one buffer serves every stream of a walk. Returns
// the count read; readError as for cfbRead.
uint64_t cfbReadAllInto(const CfbStream& stream, uint64_t length, std::unique_ptr<uint8_t[]>& buffer,
                        size_t& capacity, int* readError = nullptr);

// The number of bytes the stream's chain can really deliver (at most its stored size), so a
// caller can size its buffer without trusting the stored size.
uint64_t cfbReadableSize(const CfbStream& stream);
