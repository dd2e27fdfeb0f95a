// Reader of compound files. Opening takes the header, the FAT (found through the header's DIFAT
// and the DIFAT sector chain), the mini FAT, the directory and the mini stream's sector list into
// memory and lays out every storage's entries once; stream data is read on demand, sector by
// sector, with positional reads, so the file itself is never held in memory.
#include "platform/cfb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/bytes.h"
#include "platform/file_read.h"

// Header, the first 512 bytes of the file (a 4096-byte-sector file pads it to a whole sector):
//   OFFSET  SIZE  MEANING
//   0       8     signature D0 CF 11 E0 A1 B1 1A E1
//   8       16    class id (unused)
//   24      2     minor version (unused)
//   26      2     major version: 3 or 4
//   28      2     byte order mark FFFE
//   30      2     sector shift: 9 (512-byte sectors) or 12 (4096-byte sectors)
//   32      2     mini sector shift: 6 (64-byte mini sectors)
//   34      6     reserved
//   40      4     directory sector count (unused: the directory chain gives it)
//   44      4     FAT sector count (unused: the DIFAT entries give it)
//   48      4     first directory sector
//   52      4     transaction signature (unused)
//   56      4     mini stream cutoff (unused: always 4096)
//   60      4     first mini FAT sector
//   64      4     mini FAT sector count (unused: the mini FAT chain gives it)
//   68      4     first DIFAT sector
//   72      4     DIFAT sector count (unused: the DIFAT chain gives it)
//   76      436   the first 109 FAT sector numbers
// Sector n lies at file offset (n + 1) * sector size. A DIFAT sector holds sector size / 4 - 1
// further FAT sector numbers and, last, the number of the next DIFAT sector.
//
// Directory entry, 128 bytes, sector size / 128 of them in each directory sector:
//   OFFSET  SIZE  MEANING
//   0       64    name, UTF-16 with its terminating NUL
//   64      2     name length in bytes, the NUL included
//   66      1     type: 0 unused, 1 storage, 2 stream, 5 root
//   67      1     red-black colour (unused)
//   68      4     left sibling id
//   72      4     right sibling id
//   76      4     child id: the root of the storage's sibling tree
//   80      16    class id (unused)
//   96      4     state bits (unused)
//   100     16    creation and modification times (unused)
//   116     4     first sector (a mini sector for a stream below 4096 bytes); for the root, the
//                 first sector of the mini stream
//   120     8     size in bytes; a version 3 file holds only the low 32 bits (the high ones are
//                 to be ignored)

namespace {

constexpr uint8_t CFB_SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t CFB_HEADER_BYTES = 512;
constexpr uint32_t CFB_HEADER_DIFAT_COUNT = 109;
constexpr uint32_t CFB_ENDOFCHAIN = 0xFFFFFFFE;
constexpr uint32_t CFB_SECTOR_LIMIT = 0xFFFFFFFB;  // regular sector numbers are below this
constexpr uint32_t CFB_MINI_SHIFT = 6;
constexpr uint32_t CFB_MINI_SECTOR = 1u << CFB_MINI_SHIFT;
constexpr uint64_t CFB_MINI_CUTOFF = 4096;
constexpr uint32_t CFB_ENTRY_BYTES = 128;
constexpr uint8_t CFB_TYPE_STORAGE = 1, CFB_TYPE_STREAM = 2, CFB_TYPE_ROOT = 5;

struct CfbDirEntry {
    char16_t name[32] = {};
    uint8_t nameLength = 0;  // UTF-16 units, the NUL not included
    uint8_t type = 0;
    uint32_t left = 0, right = 0, child = 0;
    uint32_t start = 0;
    uint64_t size = 0;
    uint32_t childBegin = 0, childCount = 0;  // a storage's entries in CfbFile::order and byName

    std::u16string_view nameView() const { return std::u16string_view(name, nameLength); }
};

}  // namespace

struct CfbFile {
    int fd = -1;
    FileId id;
    uint64_t fileSize = 0;
    uint32_t sectorShift = 9;
    uint32_t sectorSize = 512;
    uint32_t sectorCount = 0;      // whole or partial sectors after the header
    uint32_t miniSectorCount = 0;  // mini sectors the mini stream's chain really holds
    std::vector<uint32_t> fat, miniFat;
    std::vector<uint32_t> miniChain;  // the mini stream's sectors, in order
    std::vector<CfbDirEntry> dir;
    std::vector<uint32_t> order;   // every storage's entries, storage after storage, in listing order
    std::vector<uint32_t> byName;  // the same ranges, each sorted by kind and name
    std::vector<uint8_t> seen, miniSeen;  // scratch: sectors met on the chain being walked

    ~CfbFile() {
        if (fd >= 0) ::close(fd);
    }
};

void std::default_delete<CfbFile>::operator()(CfbFile* file) const { delete file; }

namespace {

// Reads len bytes at file offset off; bytes past the end of the file read as 0 (a truncated
// last sector). False, with errno set, on an I/O error.
bool cfbReadAt(const CfbFile& f, uint64_t off, uint8_t* out, uint64_t len) {
    uint64_t got = 0;
    if (!readFileAt(f.fd, off, out, len, got)) return false;
    if (got < len) std::memset(out + got, 0, size_t(len - got));
    return true;
}

uint64_t cfbSectorOffset(const CfbFile& f, uint32_t sector) { return (uint64_t(sector) + 1) << f.sectorShift; }

// The sectors of the chain that begins at start, following table, at most limit of them. It
// ends at ENDOFCHAIN and, on a damaged file, at any other special value, at a sector outside
// the file (count and above), at a sector that has no table entry (that sector still counts),
// or at a sector met before on this chain (a cycle).
std::vector<uint32_t> cfbWalkChain(const std::vector<uint32_t>& table, uint32_t start, uint32_t count,
                                   uint64_t limit, std::vector<uint8_t>& seen) {
    std::vector<uint32_t> chain;
    chain.reserve(size_t(std::min<uint64_t>(limit, std::min<uint64_t>(count, 1u << 16))));
    uint32_t sector = start;
    while (chain.size() < limit && sector < count && !seen[sector]) {
        seen[sector] = 1;
        chain.push_back(sector);
        sector = sector < table.size() ? table[sector] : CFB_ENDOFCHAIN;
    }
    for (uint32_t s : chain) seen[s] = 0;
    return chain;
}

uint64_t cfbUnits(uint64_t bytes, uint32_t shift) { return (bytes >> shift) + ((bytes & ((uint64_t(1) << shift) - 1)) != 0); }

CfbEntryKind cfbKind(const CfbDirEntry& e) {
    if (e.type == CFB_TYPE_STORAGE) return CFB_STORAGE;
    if (e.type == CFB_TYPE_STREAM) return CFB_STREAM;
    return CFB_OTHER;
}

// Reads the table held in the given sectors (FAT or mini FAT): sector size / 4 entries each.
bool cfbReadTable(const CfbFile& f, const std::vector<uint32_t>& sectors, std::vector<uint32_t>& table) {
    const uint32_t perSector = f.sectorSize / 4;
    std::vector<uint8_t> buf(f.sectorSize);
    table.reserve(sectors.size() * perSector);
    for (uint32_t s : sectors) {
        if (!cfbReadAt(f, cfbSectorOffset(f, s), buf.data(), buf.size())) return false;
        ByteView view(buf.data(), buf.size());
        for (uint32_t j = 0; j < perSector; ++j) table.push_back(view.u32(uint64_t(j) * 4));
    }
    return true;
}

// The FAT's sector numbers: the header's 109, then those of the DIFAT sector chain, no more than
// the FAT needs to cover every sector of the file. They end at the first number that is no
// sector of the file (a free entry, the chain's end, or damage) and at a DIFAT sector met before
// (a looping DIFAT chain). readFailed is set when a DIFAT sector could not be read.
std::vector<uint32_t> cfbFatSectors(CfbFile& f, ByteView header, bool& readFailed) {
    readFailed = false;
    const uint32_t perSector = f.sectorSize / 4;
    const uint64_t needed = cfbUnits(f.sectorCount, f.sectorShift - 2);
    std::vector<uint32_t> sectors;
    for (uint32_t i = 0; i < CFB_HEADER_DIFAT_COUNT && sectors.size() < needed; ++i) {
        uint32_t s = header.u32(76 + uint64_t(i) * 4);
        if (s >= f.sectorCount) return sectors;
        sectors.push_back(s);
    }
    std::vector<uint8_t> buf(f.sectorSize);
    std::vector<uint32_t> difat;
    uint32_t next = header.u32(68);
    while (sectors.size() < needed && next < f.sectorCount && !f.seen[next]) {
        f.seen[next] = 1;
        difat.push_back(next);
        if (!cfbReadAt(f, cfbSectorOffset(f, next), buf.data(), buf.size())) {
            readFailed = true;
            break;
        }
        ByteView view(buf.data(), buf.size());
        bool ended = false;
        for (uint32_t j = 0; j + 1 < perSector && sectors.size() < needed; ++j) {
            uint32_t s = view.u32(uint64_t(j) * 4);
            if (s >= f.sectorCount) {
                ended = true;
                break;
            }
            sectors.push_back(s);
        }
        if (ended) break;
        next = view.u32(uint64_t(perSector - 1) * 4);
    }
    for (uint32_t s : difat) f.seen[s] = 0;
    return sectors;
}

void cfbParseEntry(ByteView raw, bool version4, CfbDirEntry& e) {
    uint32_t units = std::min<uint32_t>(raw.u16(64), 64) / 2;
    if (units) --units;  // the terminating NUL
    uint32_t n = 0;
    while (n < units && raw.u16(uint64_t(n) * 2) != 0) {
        e.name[n] = char16_t(raw.u16(uint64_t(n) * 2));
        ++n;
    }
    e.nameLength = uint8_t(n);
    e.type = raw.u8(66);
    e.left = raw.u32(68);
    e.right = raw.u32(72);
    e.child = raw.u32(76);
    e.start = raw.u32(116);
    e.size = version4 ? raw.u64(120) : raw.u32(120);
}

// Lays out every storage's entries: the in-order walk of its sibling tree (left subtree, node,
// right subtree), storages taken breadth first from the root. Each entry is taken the first time
// any walk meets it and passed over after, so a cycle among siblings, a subtree shared by two
// storages, or a child that is its own ancestor (the root included) cannot repeat or loop.
void cfbLayOutTree(CfbFile& f) {
    const uint32_t count = uint32_t(f.dir.size());
    std::vector<uint8_t> taken(count, 0);
    taken[0] = 1;
    std::vector<uint32_t> storages{0};
    std::vector<uint32_t> stack;
    for (size_t q = 0; q < storages.size(); ++q) {
        CfbDirEntry& storage = f.dir[storages[q]];
        storage.childBegin = uint32_t(f.order.size());
        uint32_t cur = storage.child;
        stack.clear();
        for (;;) {
            while (cur < count && !taken[cur]) {
                taken[cur] = 1;
                stack.push_back(cur);
                cur = f.dir[cur].left;
            }
            if (stack.empty()) break;
            uint32_t node = stack.back();
            stack.pop_back();
            f.order.push_back(node);
            if (f.dir[node].type == CFB_TYPE_STORAGE) storages.push_back(node);
            cur = f.dir[node].right;
        }
        storage.childCount = uint32_t(f.order.size() - storage.childBegin);
    }
    f.byName = f.order;
    for (uint32_t s : storages) {
        const CfbDirEntry& storage = f.dir[s];
        auto first = f.byName.begin() + storage.childBegin;
        std::stable_sort(first, first + storage.childCount, [&f](uint32_t a, uint32_t b) {
            const CfbDirEntry& x = f.dir[a];
            const CfbDirEntry& y = f.dir[b];
            if (cfbKind(x) != cfbKind(y)) return cfbKind(x) < cfbKind(y);
            return x.nameView() < y.nameView();
        });
    }
}

bool cfbOpenable(const std::u16string& name) {
    if (name.empty()) return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
    return true;
}

// The entry of parent named name (exactly) and of the given kind; the first in listing order
// when several are.
bool cfbFindChild(const CfbStorage& parent, const std::u16string& name, CfbEntryKind kind, uint32_t& out) {
    if (!parent.file || !cfbOpenable(name)) return false;
    const CfbFile& f = *parent.file;
    if (parent.entry >= f.dir.size()) return false;
    const CfbDirEntry& storage = f.dir[parent.entry];
    auto first = f.byName.begin() + storage.childBegin;
    auto last = first + storage.childCount;
    std::u16string_view key(name);
    auto it = std::lower_bound(first, last, 0, [&](uint32_t a, int) {
        const CfbDirEntry& x = f.dir[a];
        if (cfbKind(x) != kind) return cfbKind(x) < kind;
        return x.nameView() < key;
    });
    if (it == last || cfbKind(f.dir[*it]) != kind || f.dir[*it].nameView() != key) return false;
    out = *it;
    return true;
}

// The sectors (or mini sectors) that hold the first want bytes of a stream entry, and their
// size as a shift.
std::vector<uint32_t> cfbStreamChain(CfbFile& f, const CfbDirEntry& e, uint64_t want, uint32_t& shift, bool& mini) {
    mini = e.size < CFB_MINI_CUTOFF;
    shift = mini ? CFB_MINI_SHIFT : f.sectorShift;
    if (mini) return cfbWalkChain(f.miniFat, e.start, f.miniSectorCount, cfbUnits(want, shift), f.miniSeen);
    return cfbWalkChain(f.fat, e.start, f.sectorCount, cfbUnits(want, shift), f.seen);
}

const CfbDirEntry* cfbStreamEntry(const CfbStream& stream) {
    if (!stream.file || stream.entry >= stream.file->dir.size()) return nullptr;
    const CfbDirEntry& e = stream.file->dir[stream.entry];
    return cfbKind(e) == CFB_STREAM ? &e : nullptr;
}

// Reads the first total bytes held in the stream's chain (sectors or mini sectors of 1 << shift
// bytes) into buffer; returns the count read, short of total only on an I/O error (readError
// set to its reason) or a mini sector that lies past the mini stream's chain.
uint64_t cfbReadChain(const CfbFile& f, const std::vector<uint32_t>& chain, uint32_t shift, bool mini,
                      uint64_t total, uint8_t* buffer, int& readError) {
    readError = 0;
    uint64_t done = 0;
    size_t i = 0;
    while (done < total) {
        uint64_t offset, run;
        if (mini) {
            uint64_t at = uint64_t(chain[i]) << CFB_MINI_SHIFT;
            uint64_t sector = at >> f.sectorShift;
            if (sector >= f.miniChain.size()) break;
            offset = cfbSectorOffset(f, f.miniChain[sector]) + (at & (f.sectorSize - 1));
            run = CFB_MINI_SECTOR;
            ++i;
        } else {
            // Neighbouring sectors are read in one go.
            size_t j = i + 1;
            while (j < chain.size() && chain[j] == chain[j - 1] + 1 && j - i < 4096) ++j;
            offset = cfbSectorOffset(f, chain[i]);
            run = uint64_t(j - i) << shift;
            i = j;
        }
        uint64_t n = std::min(run, total - done);
        if (!cfbReadAt(f, offset, buffer + done, n)) {
            readError = errno ? errno : EIO;
            break;
        }
        done += n;
    }
    return done;
}

}  // namespace

std::unique_ptr<CfbFile> cfbOpen(const std::string& path, CfbOpenError* error) {
    CfbOpenError unused;
    CfbOpenError& result = error ? *error : unused;
    result = CfbOpenError();
    auto notCompound = [&result]() -> std::unique_ptr<CfbFile> {
        result.status = CFB_NOT_COMPOUND;
        return nullptr;
    };
    auto failed = [&result](CfbOpenStatus status, const char* step) -> std::unique_ptr<CfbFile> {
        result.status = status;
        result.err = errno ? errno : EIO;
        result.step = step;
        return nullptr;
    };
    // Non-blocking, so that a FIFO in the file's place cannot hold the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return failed(CFB_OPEN_FAILED, "the file");
    std::unique_ptr<CfbFile> f(new CfbFile);
    f->fd = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) return failed(CFB_READ_FAILED, "the status");
    if (!S_ISREG(st.st_mode)) return notCompound();
    f->id = fileIdOf(st);
    f->fileSize = uint64_t(st.st_size);
    if (f->fileSize < CFB_HEADER_BYTES) return notCompound();

    uint8_t headerBytes[CFB_HEADER_BYTES];
    if (!cfbReadAt(*f, 0, headerBytes, sizeof headerBytes)) return failed(CFB_READ_FAILED, "the header");
    ByteView header(headerBytes, sizeof headerBytes);
    if (std::memcmp(headerBytes, CFB_SIGNATURE, sizeof CFB_SIGNATURE) != 0) return notCompound();
    const uint16_t major = header.u16(26);
    if (major != 3 && major != 4) return notCompound();  // an unknown format version
    if (header.u16(28) != 0xFFFE) return notCompound();  // a damaged byte order mark
    const uint16_t shift = header.u16(30);
    if (shift != 9 && shift != 12) return notCompound();           // a bad sector shift
    if (header.u16(32) != CFB_MINI_SHIFT) return notCompound();    // a bad mini sector shift
    const bool version4 = major == 4;
    f->sectorShift = shift;
    f->sectorSize = 1u << shift;
    if (f->fileSize > f->sectorSize)
        f->sectorCount = uint32_t(std::min<uint64_t>(cfbUnits(f->fileSize - f->sectorSize, shift), CFB_SECTOR_LIMIT));
    f->seen.assign(f->sectorCount, 0);

    bool difatFailed = false;
    const std::vector<uint32_t> fatSectors = cfbFatSectors(*f, header, difatFailed);
    if (difatFailed || !cfbReadTable(*f, fatSectors, f->fat)) return failed(CFB_READ_FAILED, "the sector tables");

    std::vector<uint32_t> dirSectors = cfbWalkChain(f->fat, header.u32(48), f->sectorCount, UINT64_MAX, f->seen);
    const uint32_t perSector = f->sectorSize / CFB_ENTRY_BYTES;
    if (dirSectors.empty()) return notCompound();  // no directory: no root entry
    f->dir.resize(std::min<uint64_t>(uint64_t(dirSectors.size()) * perSector, CFB_SECTOR_LIMIT));
    std::vector<uint8_t> buf(f->sectorSize);
    size_t index = 0;
    for (uint32_t s : dirSectors) {
        if (!cfbReadAt(*f, cfbSectorOffset(*f, s), buf.data(), buf.size()))
            return failed(CFB_READ_FAILED, "the directory");
        for (uint32_t k = 0; k < perSector && index < f->dir.size(); ++k, ++index)
            cfbParseEntry(ByteView(buf.data(), buf.size()).sub(uint64_t(k) * CFB_ENTRY_BYTES, CFB_ENTRY_BYTES),
                          version4, f->dir[index]);
    }
    if (f->dir[0].type != CFB_TYPE_ROOT) return notCompound();  // the first entry is no root

    const CfbDirEntry& root = f->dir[0];
    f->miniChain = cfbWalkChain(f->fat, root.start, f->sectorCount, cfbUnits(root.size, shift), f->seen);
    const uint64_t miniBytes = std::min<uint64_t>(root.size, uint64_t(f->miniChain.size()) << shift);
    f->miniSectorCount = uint32_t(std::min<uint64_t>(cfbUnits(miniBytes, CFB_MINI_SHIFT), CFB_SECTOR_LIMIT));
    f->miniSeen.assign(f->miniSectorCount, 0);
    std::vector<uint32_t> miniFatSectors = cfbWalkChain(
        f->fat, header.u32(60), f->sectorCount, cfbUnits(f->miniSectorCount, shift - 2), f->seen);
    if (!cfbReadTable(*f, miniFatSectors, f->miniFat)) return failed(CFB_READ_FAILED, "the mini sector table");

    cfbLayOutTree(*f);
    return f;
}

FileId cfbFileId(const CfbFile& file) { return file.id; }

CfbStorage cfbRoot(CfbFile& file) { return CfbStorage{&file, 0}; }

std::vector<CfbEntry> cfbList(const CfbStorage& storage) {
    std::vector<CfbEntry> entries;
    if (!storage.file || storage.entry >= storage.file->dir.size()) return entries;
    const CfbFile& f = *storage.file;
    const CfbDirEntry& s = f.dir[storage.entry];
    entries.reserve(s.childCount);
    for (uint32_t i = 0; i < s.childCount; ++i) {
        const CfbDirEntry& e = f.dir[f.order[s.childBegin + i]];
        CfbEntry out;
        out.name.assign(e.name, e.nameLength);
        out.kind = cfbKind(e);
        out.size = out.kind == CFB_STREAM ? e.size : 0;
        entries.push_back(std::move(out));
    }
    return entries;
}

bool cfbOpenStorage(const CfbStorage& parent, const std::u16string& name, CfbStorage& out) {
    uint32_t index;
    if (!cfbFindChild(parent, name, CFB_STORAGE, index)) return false;
    out = CfbStorage{parent.file, index};
    return true;
}

bool cfbOpenStream(const CfbStorage& parent, const std::u16string& name, CfbStream& out) {
    uint32_t index;
    if (!cfbFindChild(parent, name, CFB_STREAM, index)) return false;
    out = CfbStream{parent.file, index, parent.file->dir[index].size};
    return true;
}

uint64_t cfbRead(const CfbStream& stream, uint8_t* buffer, uint64_t length, int* readError) {
    int unused = 0;
    int& err = readError ? *readError : unused;
    err = 0;
    const CfbDirEntry* e = cfbStreamEntry(stream);
    if (!e || !buffer) return 0;
    CfbFile& f = *stream.file;
    const uint64_t want = std::min(length, e->size);
    uint32_t shift;
    bool mini;
    std::vector<uint32_t> chain = cfbStreamChain(f, *e, want, shift, mini);
    return cfbReadChain(f, chain, shift, mini, std::min<uint64_t>(want, uint64_t(chain.size()) << shift), buffer, err);
}

uint64_t cfbReadAllInto(const CfbStream& stream, uint64_t length, std::unique_ptr<uint8_t[]>& buffer,
                        size_t& capacity, int* readError) {
    int unused = 0;
    int& err = readError ? *readError : unused;
    err = 0;
    const CfbDirEntry* e = cfbStreamEntry(stream);
    const uint64_t want = e ? std::min(length, e->size) : 0;
    uint32_t shift = 0;
    bool mini = false;
    std::vector<uint32_t> chain;
    if (e) chain = cfbStreamChain(*stream.file, *e, want, shift, mini);
    const uint64_t total = std::min<uint64_t>(want, uint64_t(chain.size()) << shift);
    if (!buffer || capacity < size_t(total) + 1) {
        buffer.reset();  // the old buffer goes before the new one is taken
        buffer.reset(new uint8_t[size_t(total) + 1]);
        capacity = size_t(total) + 1;
    }
    return total ? cfbReadChain(*stream.file, chain, shift, mini, total, buffer.get(), err) : 0;
}

uint64_t cfbReadableSize(const CfbStream& stream) {
    const CfbDirEntry* e = cfbStreamEntry(stream);
    if (!e) return 0;
    uint32_t shift;
    bool mini;
    std::vector<uint32_t> chain = cfbStreamChain(*stream.file, *e, e->size, shift, mini);
    return std::min<uint64_t>(e->size, uint64_t(chain.size()) << shift);
}
