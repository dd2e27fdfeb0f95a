// Compound-file writer for test fixtures. Lays the sectors out as: FAT, DIFAT, directory, mini
// FAT, mini stream, then each big stream's data (in directory order), unless shuffled; every
// sibling tree is a balanced binary tree coloured as a valid red-black tree.
#include "tests/support/cfb_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

namespace fx {

using namespace cfb;

// Ends the test binary at once, so a bad fixture request never yields a half-built file.
static void die(const std::string& what) {
    std::fprintf(stderr, "cfb_writer: %s\n", what.c_str());
    std::abort();
}

// cfbWrite writes entry 0 as TYPE_ROOT and black whatever its name, so the name only reaches the
// file's bytes.
CfbNode cfbRoot(std::vector<CfbNode> children) {
    CfbNode n;
    n.name = u"Root Entry";
    n.storage = true;
    n.children = std::move(children);
    return n;
}

CfbNode cfbStorage(std::u16string name, std::vector<CfbNode> children) {
    CfbNode n;
    n.name = std::move(name);
    n.storage = true;
    n.children = std::move(children);
    return n;
}

CfbNode cfbStream(std::u16string name, Bytes data) {
    CfbNode n;
    n.name = std::move(name);
    n.data = std::move(data);
    return n;
}

// Upper-cases ASCII a to z and the units 0xE0 to 0xFE except 0xF7 by subtracting 32, so 0xE9
// becomes 0xC9; every other unit is returned unchanged.
static char16_t upperUnit(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    return c;
}

// Length decides first, so "Z" sorts before "AA"; names of equal length that differ only in case,
// such as "abc" and "ABC", compare as 0.
int cfbCompareNames(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = upperUnit(a[i]), y = upperUnit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::string utf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // A high surrogate joins the next unit only when that unit is a low surrogate; a lone
        // surrogate falls through and is written as a three-byte sequence.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        uint8_t b = uint8_t(s[i]);
        uint32_t c;
        int extra;
        // The lead byte fixes how many continuation bytes follow; their top two bits are not
        // checked, and a sequence cut by the end of the string keeps the bits read so far.
        if (b < 0x80) { c = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
        else { c = b & 0x07; extra = 3; }
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) c = (c << 6) | (uint8_t(s[i]) & 0x3F);
        // Example: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 +
        // 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// Truncates any existing file; false when the open or the write fails.
bool writeFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

const CfbEntryLayout& CfbLayout::entry(const std::string& path) const {
    for (const CfbEntryLayout& e : entries)
        if (e.path == path) return e;
    // die aborts, so the return below it is never reached.
    die("no entry \"" + path + "\"");
    return entries.front();
}

// Each FAT sector holds sectorSize / 4 entries; in version 3, sector 300 is entry 44 of
// fatSectors[2], at that sector's offset plus 176.
size_t CfbLayout::fatEntryOffset(uint32_t sector) const {
    uint32_t per = sectorSize / 4;
    if (sector / per >= fatSectors.size()) die("sector beyond the FAT");
    return sectorOffset(fatSectors[sector / per]) + size_t(sector % per) * 4;
}

size_t CfbLayout::miniFatEntryOffset(uint32_t miniSector) const {
    uint32_t per = sectorSize / 4;
    if (miniSector / per >= miniFatSectors.size()) die("mini sector beyond the mini FAT");
    return sectorOffset(miniFatSectors[miniSector / per]) + size_t(miniSector % per) * 4;
}

// The mini stream's sectors need not be contiguous, so the byte position is split per sector; in
// version 3, mini sector 10 is byte 640, which is 128 bytes into miniStreamSectors[1].
size_t CfbLayout::miniSectorOffset(uint32_t miniSector) const {
    size_t pos = size_t(miniSector) * MINI_SECTOR;
    if (pos / sectorSize >= miniStreamSectors.size()) die("mini sector beyond the mini stream");
    return sectorOffset(miniStreamSectors[pos / sectorSize]) + pos % sectorSize;
}

// The first 109 FAT sector numbers sit in the header; each DIFAT sector holds one fewer than
// sectorSize / 4 because its last slot links the next DIFAT sector, so in version 3 index 239 is
// slot 3 of difatSectors[1].
size_t CfbLayout::difatEntryOffset(uint32_t index) const {
    if (index < HDR_DIFAT_COUNT) return HDR_DIFAT + size_t(index) * 4;
    uint32_t per = sectorSize / 4 - 1;
    uint32_t k = index - uint32_t(HDR_DIFAT_COUNT);
    if (k / per >= difatSectors.size()) die("index beyond the DIFAT");
    return sectorOffset(difatSectors[k / per]) + size_t(k % per) * 4;
}

namespace {

// One directory entry per element, indexed by directory id; node points into the caller's tree,
// which must outlive the vector, and colour starts black.
struct Flat {
    const CfbNode* node;
    std::string path;
    std::vector<uint32_t> kids;  // ids, in the node's order
    uint32_t left = NO_STREAM, right = NO_STREAM, child = NO_STREAM;
    uint8_t color = 1;
};

// Numbers entries depth-first, each node before its children, so the root is always id 0. Names
// are limited to 31 units because the 64-byte name field also holds the terminating NUL.
void flatten(const CfbNode& n, const std::string& path, std::vector<Flat>& out) {
    if (n.name.size() > 31) die("name longer than 31 units: " + utf8(n.name));
    uint32_t id = uint32_t(out.size());
    out.push_back(Flat{&n, path, {}});
    for (const CfbNode& c : n.children) {
        uint32_t cid = uint32_t(out.size());
        flatten(c, path.empty() ? utf8(c.name) : path + "/" + utf8(c.name), out);
        out[id].kids.push_back(cid);
    }
}

// Builds a balanced tree over ids[lo, hi) and returns its root; nodes at maxDepth are red when
// that level is not full, so that every path holds the same number of black nodes.
uint32_t buildTree(std::vector<Flat>& f, const std::vector<uint32_t>& ids, size_t lo, size_t hi, int depth,
                   int redDepth) {
    if (lo >= hi) return NO_STREAM;
    // Taking the midpoint as root keeps both subtrees within one node of each other, and because
    // ids arrive in name order the left subtree holds the smaller names.
    size_t mid = lo + (hi - lo) / 2;
    uint32_t id = ids[mid];
    f[id].left = buildTree(f, ids, lo, mid, depth + 1, redDepth);
    f[id].right = buildTree(f, ids, mid + 1, hi, depth + 1, redDepth);
    f[id].color = depth == redDepth ? 0 : 1;
    return id;
}

// Example: 1 node gives 0, 3 give 1, 4 give 2 (4, 2, 1 before reaching 0).
int treeHeight(size_t n) {  // depth of the deepest node of a midpoint-built tree of n nodes
    int h = -1;
    while (n > 0) {
        n /= 2;
        ++h;
    }
    return h;
}

void shuffleIn(std::vector<uint32_t>& v, std::mt19937& rng) {
    // A seeded Fisher-Yates pass, so one seed always yields the same layout.
    for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[rng() % i]);
}

// Rounds up; 0 gives 0, so an empty part takes no sectors.
size_t ceilDiv(size_t a, size_t b) { return (a + b - 1) / b; }

}  // namespace

CfbOutput cfbWrite(const CfbNode& root, const CfbOptions& options) {
    if (options.version != 3 && options.version != 4) die("version must be 3 or 4");
    const uint32_t S = options.version == 3 ? 512 : 4096;
    const uint32_t per = S / 4;
    std::mt19937 rng(options.seed);

    std::vector<Flat> flat;
    flatten(root, "", flat);
    if (!root.storage) die("the root must be a storage");

    for (Flat& e : flat) {
        // Streams and empty storages keep child at NO_STREAM.
        if (!e.node->storage || e.kids.empty()) continue;
        std::vector<uint32_t> order = e.kids;
        // stable_sort keeps names that compare equal in their given order.
        if (options.sortSiblings)
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                return cfbCompareNames(flat[a].node->name, flat[b].node->name) < 0;
            });
        int h = treeHeight(order.size());
        // A tree of 2^(h+1) - 1 nodes is full and stays all black (-1 matches no depth); with 4
        // nodes h is 2, so the single depth-2 node is red and every path passes the same two black
        // nodes.
        bool full = order.size() == (size_t(1) << (h + 1)) - 1;
        e.child = buildTree(flat, order, 0, order.size(), 0, full ? -1 : h);
    }

    // Mini sectors: each small stream's run, in id order, then optionally shuffled.
    std::vector<std::vector<uint32_t>> chains(flat.size());
    std::vector<bool> isMini(flat.size(), false);
    size_t miniCount = 0;
    for (size_t i = 0; i < flat.size(); ++i) {
        const CfbNode& n = *flat[i].node;
        // Only non-empty streams under 4096 bytes go to the mini stream; an empty stream gets no
        // chain, so its start is written as END_OF_CHAIN.
        if (n.storage || n.data.empty() || n.data.size() >= MINI_CUTOFF) continue;
        isMini[i] = true;
        miniCount += ceilDiv(n.data.size(), MINI_SECTOR);
    }
    // Each small stream takes the next run of this permutation in id order, so without shuffling
    // every mini chain is contiguous and ascending; a 100-byte stream takes 2 mini sectors.
    std::vector<uint32_t> miniPlace(miniCount);
    for (size_t i = 0; i < miniCount; ++i) miniPlace[i] = uint32_t(i);
    if (options.shuffle) shuffleIn(miniPlace, rng);
    {
        size_t k = 0;
        for (size_t i = 0; i < flat.size(); ++i) {
            if (!isMini[i]) continue;
            size_t n = ceilDiv(flat[i].node->data.size(), MINI_SECTOR);
            for (size_t j = 0; j < n; ++j) chains[i].push_back(miniPlace[k++]);
        }
    }

    // Example: 10 mini sectors are 640 bytes, which need 2 version-3 sectors, and their mini FAT
    // needs 40 bytes, so 1 sector.
    const size_t miniStreamSectors = ceilDiv(miniCount * MINI_SECTOR, S);
    const size_t miniFatSectors = ceilDiv(miniCount * 4, S);
    const size_t dirSectors = ceilDiv(flat.size() * DE_BYTES, S);
    size_t dataSectors = 0;
    for (size_t i = 0; i < flat.size(); ++i) {
        const CfbNode& n = *flat[i].node;
        if (!n.storage && n.data.size() >= MINI_CUTOFF) dataSectors += ceilDiv(n.data.size(), S);
    }
    const size_t nonFat = miniStreamSectors + miniFatSectors + dirSectors + dataSectors;
    size_t fatCount = 1, difatCount = 0;
    // The FAT must also cover its own sectors and the DIFAT's, and more FAT sectors can need more
    // DIFAT sectors, so the counts are raised until they stop changing; max keeps them from
    // shrinking, so the loop ends. Example in version 3 with 200 other sectors: 201 sectors need 2
    // FAT sectors, and 202 still need 2.
    for (;;) {
        size_t total = nonFat + fatCount + difatCount;
        size_t f = ceilDiv(total, per);
        size_t d = f > HDR_DIFAT_COUNT ? ceilDiv(f - HDR_DIFAT_COUNT, per - 1) : 0;
        if (f == fatCount && d == difatCount) break;
        fatCount = std::max(f, fatCount);
        difatCount = std::max(d, difatCount);
    }
    const size_t total = nonFat + fatCount + difatCount;
    // Sector numbers from MAX_REG_SECT up are reserved markers, so no real sector may reach them.
    if (total >= MAX_REG_SECT) die("file too large");

    std::vector<uint32_t> place(total);
    for (size_t i = 0; i < total; ++i) place[i] = uint32_t(i);
    if (options.shuffle) shuffleIn(place, rng);
    size_t next = 0;
    // Hands out consecutive slices of the permutation; the counts taken below add up to total, so
    // next ends exactly at place.size().
    auto take = [&](size_t n) {
        std::vector<uint32_t> v(place.begin() + next, place.begin() + next + n);
        next += n;
        return v;
    };

    CfbOutput out;
    CfbLayout& L = out.layout;
    L.sectorSize = S;
    L.sectorCount = uint32_t(total);
    L.fatSectors = take(fatCount);
    L.difatSectors = take(difatCount);
    L.directorySectors = take(dirSectors);
    L.miniFatSectors = take(miniFatSectors);
    L.miniStreamSectors = take(miniStreamSectors);
    for (size_t i = 0; i < flat.size(); ++i) {
        const CfbNode& n = *flat[i].node;
        if (!n.storage && n.data.size() >= MINI_CUTOFF) chains[i] = take(ceilDiv(n.data.size(), S));
    }
    // The root's chain is the mini stream itself; it is linked in the big FAT below because the
    // root is not a mini entry.
    chains[0] = L.miniStreamSectors;

    Bytes& b = out.bytes;
    // One extra sector holds the header, which is why sectorOffset adds 1.
    b.assign(size_t(total + 1) * S, 0);

    // Entries past the last real sector, up to the end of the last FAT sector, stay FREE_SECT.
    std::vector<uint32_t> fat(fatCount * per, FREE_SECT);
    auto link = [&](const std::vector<uint32_t>& chain) {
        for (size_t i = 0; i < chain.size(); ++i) fat[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : END_OF_CHAIN;
    };
    for (uint32_t s : L.fatSectors) fat[s] = FAT_SECT;
    for (uint32_t s : L.difatSectors) fat[s] = DIF_SECT;
    link(L.directorySectors);
    link(L.miniFatSectors);
    for (size_t i = 0; i < flat.size(); ++i)
        if (!isMini[i]) link(chains[i]);
    for (size_t k = 0; k < fat.size(); ++k) put32(b, L.sectorOffset(L.fatSectors[k / per]) + (k % per) * 4, fat[k]);

    std::vector<uint32_t> miniFat(miniFatSectors * per, FREE_SECT);
    for (size_t i = 0; i < flat.size(); ++i) {
        if (!isMini[i]) continue;
        const std::vector<uint32_t>& c = chains[i];
        for (size_t j = 0; j < c.size(); ++j) miniFat[c[j]] = j + 1 < c.size() ? c[j + 1] : END_OF_CHAIN;
    }
    for (size_t k = 0; k < miniFat.size(); ++k)
        put32(b, L.sectorOffset(L.miniFatSectors[k / per]) + (k % per) * 4, miniFat[k]);

    // Header.
    const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) b[i] = sig[i];
    put16(b, HDR_MINOR_VERSION, 0x003E);
    put16(b, HDR_MAJOR_VERSION, uint16_t(options.version));
    put16(b, HDR_BYTE_ORDER, 0xFFFE);
    put16(b, HDR_SECTOR_SHIFT, options.version == 3 ? 9 : 12);
    put16(b, HDR_MINI_SHIFT, 6);
    // Version 3 stores 0 here; only version 4 records the directory sector count.
    put32(b, HDR_DIR_SECTORS, options.version == 3 ? 0 : uint32_t(dirSectors));
    put32(b, HDR_FAT_SECTORS, uint32_t(fatCount));
    put32(b, HDR_FIRST_DIR, L.directorySectors[0]);
    put32(b, HDR_MINI_CUTOFF, MINI_CUTOFF);
    put32(b, HDR_FIRST_MINIFAT, miniFatSectors ? L.miniFatSectors[0] : END_OF_CHAIN);
    put32(b, HDR_MINIFAT_SECTORS, uint32_t(miniFatSectors));
    put32(b, HDR_FIRST_DIFAT, difatCount ? L.difatSectors[0] : END_OF_CHAIN);
    put32(b, HDR_DIFAT_SECTORS, uint32_t(difatCount));
    // Slots beyond the FAT sector count are filled with FREE_SECT.
    for (size_t i = 0; i < HDR_DIFAT_COUNT; ++i)
        put32(b, HDR_DIFAT + i * 4, i < fatCount ? L.fatSectors[i] : FREE_SECT);
    for (size_t d = 0; d < difatCount; ++d) {
        size_t base = L.sectorOffset(L.difatSectors[d]);
        for (size_t k = 0; k + 1 < per; ++k) {
            size_t idx = HDR_DIFAT_COUNT + d * (per - 1) + k;
            put32(b, base + k * 4, idx < fatCount ? L.fatSectors[idx] : FREE_SECT);
        }
        // The last slot of each DIFAT sector chains to the next, or ends the chain.
        put32(b, base + (per - 1) * 4, d + 1 < difatCount ? L.difatSectors[d + 1] : END_OF_CHAIN);
    }

    // Directory entries, then the data.
    const uint32_t perDir = S / DE_BYTES;
    auto entryOffset = [&](size_t id) { return L.sectorOffset(L.directorySectors[id / perDir]) + (id % perDir) * DE_BYTES; };
    // Slots after the last real entry get NO_STREAM links; their other bytes stay zero, which
    // marks them TYPE_FREE.
    for (size_t id = flat.size(); id < dirSectors * perDir; ++id) {
        size_t o = entryOffset(id);
        put32(b, o + DE_LEFT, NO_STREAM);
        put32(b, o + DE_RIGHT, NO_STREAM);
        put32(b, o + DE_CHILD, NO_STREAM);
    }
    for (size_t id = 0; id < flat.size(); ++id) {
        const Flat& e = flat[id];
        const CfbNode& n = *e.node;
        size_t o = entryOffset(id);
        for (size_t k = 0; k < n.name.size(); ++k) put16(b, o + DE_NAME + 2 * k, n.name[k]);
        // Counts the NUL, so "Root Entry" (10 units) stores 22; the NUL bytes are already zero.
        put16(b, o + DE_NAME_LEN, uint16_t((n.name.size() + 1) * 2));
        b[o + DE_TYPE] = id == 0 ? TYPE_ROOT : n.storage ? TYPE_STORAGE : TYPE_STREAM;
        b[o + DE_COLOR] = id == 0 ? 1 : e.color;
        put32(b, o + DE_LEFT, e.left);
        put32(b, o + DE_RIGHT, e.right);
        put32(b, o + DE_CHILD, e.child);
        // The root's size is the mini stream's length, a whole number of 64-byte mini sectors;
        // storages report 0.
        uint64_t size = id == 0 ? uint64_t(miniCount) * MINI_SECTOR : n.storage ? 0 : n.data.size();
        uint32_t start = id == 0 ? (miniStreamSectors ? L.miniStreamSectors[0] : END_OF_CHAIN)
                         : n.storage ? 0
                         : chains[id].empty() ? END_OF_CHAIN
                                              : chains[id][0];
        put32(b, o + DE_START, start);
        put64(b, o + DE_SIZE, size);

        CfbEntryLayout el;
        el.path = e.path;
        el.id = uint32_t(id);
        el.offset = o;
        el.storage = n.storage;
        el.mini = isMini[id];
        el.size = size;
        el.left = e.left;
        el.right = e.right;
        el.child = e.child;
        el.chain = chains[id];
        L.entries.push_back(el);
    }
    for (CfbEntryLayout& el : L.entries) {
        const CfbNode& n = *flat[el.id].node;
        if (el.chain.empty()) continue;
        // The root also gets dataOffset, the mini stream's first byte, but its bytes are those the
        // mini streams copy in, so nothing more is copied for it.
        el.dataOffset = el.mini ? L.miniSectorOffset(el.chain[0]) : L.sectorOffset(el.chain[0]);
        if (el.id == 0) continue;
        if (el.mini) {
            for (size_t j = 0; j < el.chain.size(); ++j) {
                // The last sector takes only the remaining bytes; a 100-byte mini stream copies 64
                // and then 36, and the rest stays zero.
                size_t from = j * MINI_SECTOR, len = std::min<size_t>(MINI_SECTOR, n.data.size() - from);
                std::copy_n(n.data.begin() + from, len, b.begin() + L.miniSectorOffset(el.chain[j]));
            }
        } else {
            for (size_t j = 0; j < el.chain.size(); ++j) {
                size_t from = j * S, len = std::min<size_t>(S, n.data.size() - from);
                std::copy_n(n.data.begin() + from, len, b.begin() + L.sectorOffset(el.chain[j]));
            }
        }
    }
    return out;
}

// Each helper overwrites one field through the recorded layout and leaves the rest of the file
// unchanged, so a test can damage exactly one value; an unknown path or out-of-range sector aborts
// through die.
void cfbSetFat(CfbOutput& f, uint32_t sector, uint32_t value) { put32(f.bytes, f.layout.fatEntryOffset(sector), value); }

void cfbSetMiniFat(CfbOutput& f, uint32_t miniSector, uint32_t value) {
    put32(f.bytes, f.layout.miniFatEntryOffset(miniSector), value);
}

void cfbSetEntry32(CfbOutput& f, const std::string& path, size_t field, uint32_t value) {
    put32(f.bytes, f.layout.entry(path).offset + field, value);
}

void cfbSetEntrySize(CfbOutput& f, const std::string& path, uint64_t size) {
    put64(f.bytes, f.layout.entry(path).offset + DE_SIZE, size);
}

// field is an absolute file offset, one of the HDR_ constants.
void cfbSetHeader32(CfbOutput& f, size_t field, uint32_t value) { put32(f.bytes, field, value); }

}  // namespace fx
