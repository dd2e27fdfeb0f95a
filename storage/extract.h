// Unpacking of a design file: every stream of the compound file, at any depth, becomes a work
// file in the current directory, named by its storage path joined with "@", and a stream that
// holds zlib data (from the first 78 5E pair on) is written inflated.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cfb.h"

// 0 when path is a DGN V8 design file (its root holds the storage "Dgn-Md") and was unpacked;
// non-zero when it cannot be opened as a compound file or is no design file.
int extractDesignFile(const std::string& path);
void extractStorage(const CfbStorage& parent, const std::string& parentPath, const std::u16string& name);
void writeWorkFile(const std::string& name, const uint8_t* data, uint64_t length);

// Position of the first 78 5E pair (the zlib header that marks compressed data) within data,
// or length when there is none.
uint64_t findZlibHeader(const uint8_t* data, uint64_t length);

// The work-file name of a joined UTF-16 storage path: UTF-8, with U+0005 as "$" and "^" as "_".
std::string mapWorkFileName(const std::u16string& joined);
