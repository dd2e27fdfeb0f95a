// Test fixture writer of compound files (the OLE structured-storage container): builds a whole
// file from a tree of storages and streams, version 3 or 4, with mini stream, DIFAT for large
// files and optionally shuffled sector placement, and records where every field lies so that a
// test can damage a named field. Written from the container format alone, apart from the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/element_builder.h"

namespace fx {

namespace cfb {
// Special sector numbers and the "no entry" directory id.
constexpr uint32_t MAX_REG_SECT = 0xFFFFFFFA;
constexpr uint32_t DIF_SECT = 0xFFFFFFFC;
constexpr uint32_t FAT_SECT = 0xFFFFFFFD;
constexpr uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr uint32_t FREE_SECT = 0xFFFFFFFF;
constexpr uint32_t NO_STREAM = 0xFFFFFFFF;

// Header fields: byte offsets in the file.
constexpr size_t HDR_SIGNATURE = 0;        // 8 bytes D0 CF 11 E0 A1 B1 1A E1
constexpr size_t HDR_CLSID = 8;            // 16 bytes, zero
constexpr size_t HDR_MINOR_VERSION = 24;   // u16 0x003E
constexpr size_t HDR_MAJOR_VERSION = 26;   // u16 3 or 4
constexpr size_t HDR_BYTE_ORDER = 28;      // u16 0xFFFE
constexpr size_t HDR_SECTOR_SHIFT = 30;    // u16 9 (v3) or 12 (v4)
constexpr size_t HDR_MINI_SHIFT = 32;      // u16 6
constexpr size_t HDR_DIR_SECTORS = 40;     // u32, 0 in version 3
constexpr size_t HDR_FAT_SECTORS = 44;     // u32
constexpr size_t HDR_FIRST_DIR = 48;       // u32
constexpr size_t HDR_TRANSACTION = 52;     // u32, 0
constexpr size_t HDR_MINI_CUTOFF = 56;     // u32 4096
constexpr size_t HDR_FIRST_MINIFAT = 60;   // u32
constexpr size_t HDR_MINIFAT_SECTORS = 64; // u32
constexpr size_t HDR_FIRST_DIFAT = 68;     // u32
constexpr size_t HDR_DIFAT_SECTORS = 72;   // u32
constexpr size_t HDR_DIFAT = 76;           // 109 x u32: the first FAT sector numbers
constexpr size_t HDR_DIFAT_COUNT = 109;

// Directory entry fields: byte offsets within the 128-byte entry.
constexpr size_t DE_NAME = 0;       // 64 bytes UTF-16 with its NUL
constexpr size_t DE_NAME_LEN = 64;  // u16 bytes of name including the NUL
constexpr size_t DE_TYPE = 66;      // u8 0 free, 1 storage, 2 stream, 5 root
constexpr size_t DE_COLOR = 67;     // u8 0 red, 1 black
constexpr size_t DE_LEFT = 68;      // u32 left sibling id
constexpr size_t DE_RIGHT = 72;     // u32 right sibling id
constexpr size_t DE_CHILD = 76;     // u32 child id (root of the children's tree)
constexpr size_t DE_CLSID = 80;     // 16 bytes
constexpr size_t DE_STATE = 96;     // u32
constexpr size_t DE_CTIME = 100;    // u64
constexpr size_t DE_MTIME = 108;    // u64
constexpr size_t DE_START = 116;    // u32 first sector (mini sector for a small stream)
constexpr size_t DE_SIZE = 120;     // u64 stream size
constexpr size_t DE_BYTES = 128;

constexpr uint8_t TYPE_FREE = 0, TYPE_STORAGE = 1, TYPE_STREAM = 2, TYPE_ROOT = 5;
constexpr uint32_t MINI_CUTOFF = 4096;
constexpr uint32_t MINI_SECTOR = 64;
}  // namespace cfb

// A storage or a stream. The tree's root is the root storage (its name is written as given;
// "Root Entry" unless set).
struct CfbNode {
    std::u16string name;
    bool storage = false;
    Bytes data;                     // a stream's bytes
    std::vector<CfbNode> children;  // a storage's entries, in any order
};
CfbNode cfbRoot(std::vector<CfbNode> children = {});
CfbNode cfbStorage(std::u16string name, std::vector<CfbNode> children = {});
CfbNode cfbStream(std::u16string name, Bytes data);

struct CfbOptions {
    int version = 3;            // 3: 512-byte sectors; 4: 4096-byte sectors
    bool shuffle = false;       // place sectors and mini sectors in a seeded random order
    uint32_t seed = 1;
    bool sortSiblings = true;   // false: build each sibling tree in the children's given order
                                // (a tree the format's name order does not hold)
};

// Where one directory entry and its data lie.
struct CfbEntryLayout {
    std::string path;     // UTF-8 names joined by "/"; "" is the root
    uint32_t id = 0;      // directory entry number
    size_t offset = 0;    // file offset of the 128-byte entry
    bool storage = false; // storage or root
    bool mini = false;    // stream held in the mini stream
    uint64_t size = 0;
    uint32_t left = cfb::NO_STREAM, right = cfb::NO_STREAM, child = cfb::NO_STREAM;
    // The stream's chain: sector numbers, or mini sector numbers when mini. For the root: the
    // mini stream's sectors.
    std::vector<uint32_t> chain;
    size_t dataOffset = 0;  // file offset of the first data byte (0 when there is none)
};

struct CfbLayout {
    uint32_t sectorSize = 512;
    uint32_t sectorCount = 0;  // sectors after the header
    std::vector<uint32_t> fatSectors, difatSectors, directorySectors, miniFatSectors, miniStreamSectors;
    std::vector<CfbEntryLayout> entries;  // by directory id (free entries not listed)

    // The entry at path ("" is the root; "A/B" is stream B of storage A). Aborts when absent.
    const CfbEntryLayout& entry(const std::string& path) const;
    size_t sectorOffset(uint32_t sector) const { return size_t(sector + 1) * sectorSize; }
    size_t fatEntryOffset(uint32_t sector) const;        // file offset of the sector's FAT entry
    size_t miniFatEntryOffset(uint32_t miniSector) const;
    size_t miniSectorOffset(uint32_t miniSector) const;  // file offset of a mini sector's bytes
    size_t difatEntryOffset(uint32_t index) const;       // the index-th FAT sector number
};

struct CfbOutput {
    Bytes bytes;
    CfbLayout layout;
};

// Builds the file. Aborts on a name longer than 31 UTF-16 units.
CfbOutput cfbWrite(const CfbNode& root, const CfbOptions& options = {});

// Damage helpers: rewrite one field of a built file.
void cfbSetFat(CfbOutput& f, uint32_t sector, uint32_t value);
void cfbSetMiniFat(CfbOutput& f, uint32_t miniSector, uint32_t value);
void cfbSetEntry32(CfbOutput& f, const std::string& path, size_t field, uint32_t value);  // DE_LEFT, DE_START...
void cfbSetEntrySize(CfbOutput& f, const std::string& path, uint64_t size);
void cfbSetHeader32(CfbOutput& f, size_t field, uint32_t value);

// The name order of sibling trees: shorter first, then by upper-cased UTF-16 units. <0, 0, >0.
int cfbCompareNames(const std::u16string& a, const std::u16string& b);

std::string utf8(const std::u16string& s);
std::u16string utf16(const std::string& s);  // from UTF-8

// Writes bytes to path (replacing it). False on failure.
bool writeFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace fx
