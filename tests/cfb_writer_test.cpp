// Pins the test compound-file writer: one tiny file compared with bytes written out by hand,
// field by field, and a set of larger outputs read back by independent readers from the system
// (Debian's olefile and 7-Zip) when they are installed.
#include "tests/support/cfb_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fx::Bytes;

struct Field {
    size_t offset;
    std::vector<uint8_t> bytes;
    const char* meaning;
};
struct Fill {
    size_t offset;
    size_t size;
    uint8_t value;
    const char* meaning;
};

// Root "Root Entry" with children given as {"CC" (stream "xyz"), "A" (storage)}, and "A" holding
// stream "b" ("hello"); version 3, no shuffling. Directory ids are given in tree order (root 0,
// CC 1, A 2, b 3); the mini stream holds CC in mini sector 0 and b in mini sector 1.
//
// Sectors: 0 FAT, 1 directory, 2 mini FAT, 3 mini stream. File size 5 x 512 = 2560.
const std::vector<Fill> kFills = {
    // OFFSET  SIZE  MEANING
    {76 + 4, 108 * 4, 0xFF, "header DIFAT[1..108]: FREESECT"},
    {512 + 16, 512 - 16, 0xFF, "FAT entries 4..127: FREESECT"},
    {1536 + 8, 512 - 8, 0xFF, "mini FAT entries 2..127: FREESECT"},
};
const std::vector<Field> kFields = {
    // OFFSET  SIZE  MEANING
    // Header (sector -1, 512 bytes).
    {0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, "0 8 signature"},
    // 8 16 header CLSID: zero
    {24, {0x3E, 0x00}, "24 2 minor version 0x003E"},
    {26, {0x03, 0x00}, "26 2 major version 3"},
    {28, {0xFE, 0xFF}, "28 2 byte order mark 0xFFFE"},
    {30, {0x09, 0x00}, "30 2 sector shift 9 (512-byte sectors)"},
    {32, {0x06, 0x00}, "32 2 mini sector shift 6 (64-byte mini sectors)"},
    // 34 6 reserved: zero
    {40, {0, 0, 0, 0}, "40 4 directory sectors: 0 in version 3"},
    {44, {1, 0, 0, 0}, "44 4 FAT sectors: 1"},
    {48, {1, 0, 0, 0}, "48 4 first directory sector: 1"},
    {52, {0, 0, 0, 0}, "52 4 transaction signature: 0"},
    {56, {0x00, 0x10, 0, 0}, "56 4 mini stream cutoff: 4096"},
    {60, {2, 0, 0, 0}, "60 4 first mini FAT sector: 2"},
    {64, {1, 0, 0, 0}, "64 4 mini FAT sectors: 1"},
    {68, {0xFE, 0xFF, 0xFF, 0xFF}, "68 4 first DIFAT sector: ENDOFCHAIN"},
    {72, {0, 0, 0, 0}, "72 4 DIFAT sectors: 0"},
    {76, {0, 0, 0, 0}, "76 4 DIFAT[0]: FAT sector 0"},
    // FAT (sector 0, offset 512).
    {512, {0xFD, 0xFF, 0xFF, 0xFF}, "512 4 FAT[0]: FATSECT (this sector)"},
    {516, {0xFE, 0xFF, 0xFF, 0xFF}, "516 4 FAT[1]: ENDOFCHAIN (directory, one sector)"},
    {520, {0xFE, 0xFF, 0xFF, 0xFF}, "520 4 FAT[2]: ENDOFCHAIN (mini FAT, one sector)"},
    {524, {0xFE, 0xFF, 0xFF, 0xFF}, "524 4 FAT[3]: ENDOFCHAIN (mini stream, one sector)"},
    // Directory (sector 1, offset 1024), entry 0: the root.
    {1024, {'R', 0, 'o', 0, 'o', 0, 't', 0, ' ', 0, 'E', 0, 'n', 0, 't', 0, 'r', 0, 'y', 0, 0, 0},
     "1024 22 entry 0 name \"Root Entry\" + NUL"},
    {1024 + 64, {22, 0}, "1088 2 entry 0 name length 22"},
    {1024 + 66, {5}, "1090 1 entry 0 type 5 (root)"},
    {1024 + 67, {1}, "1091 1 entry 0 colour black"},
    {1024 + 68, {0xFF, 0xFF, 0xFF, 0xFF}, "1092 4 entry 0 left: none"},
    {1024 + 72, {0xFF, 0xFF, 0xFF, 0xFF}, "1096 4 entry 0 right: none"},
    {1024 + 76, {1, 0, 0, 0}, "1100 4 entry 0 child: 1 (CC, the root of {A, CC})"},
    {1024 + 116, {3, 0, 0, 0}, "1140 4 entry 0 start: sector 3 (mini stream)"},
    {1024 + 120, {128, 0, 0, 0, 0, 0, 0, 0}, "1144 8 entry 0 size: 128 (mini stream)"},
    // Entry 1 (offset 1152): stream "CC". Name order: "A" before "CC" (shorter first), so the
    // two-node tree is CC (black) with A (red) on its left.
    {1152, {'C', 0, 'C', 0, 0, 0}, "1152 6 entry 1 name \"CC\" + NUL"},
    {1152 + 64, {6, 0}, "1216 2 entry 1 name length 6"},
    {1152 + 66, {2}, "1218 1 entry 1 type 2 (stream)"},
    {1152 + 67, {1}, "1219 1 entry 1 colour black"},
    {1152 + 68, {2, 0, 0, 0}, "1220 4 entry 1 left: 2 (A)"},
    {1152 + 72, {0xFF, 0xFF, 0xFF, 0xFF}, "1224 4 entry 1 right: none"},
    {1152 + 76, {0xFF, 0xFF, 0xFF, 0xFF}, "1228 4 entry 1 child: none"},
    {1152 + 116, {0, 0, 0, 0}, "1268 4 entry 1 start: mini sector 0"},
    {1152 + 120, {3, 0, 0, 0, 0, 0, 0, 0}, "1272 8 entry 1 size 3"},
    // Entry 2 (offset 1280): storage "A".
    {1280, {'A', 0, 0, 0}, "1280 4 entry 2 name \"A\" + NUL"},
    {1280 + 64, {4, 0}, "1344 2 entry 2 name length 4"},
    {1280 + 66, {1}, "1346 1 entry 2 type 1 (storage)"},
    {1280 + 67, {0}, "1347 1 entry 2 colour red"},
    {1280 + 68, {0xFF, 0xFF, 0xFF, 0xFF}, "1348 4 entry 2 left: none"},
    {1280 + 72, {0xFF, 0xFF, 0xFF, 0xFF}, "1352 4 entry 2 right: none"},
    {1280 + 76, {3, 0, 0, 0}, "1356 4 entry 2 child: 3 (b)"},
    {1280 + 116, {0, 0, 0, 0}, "1396 4 entry 2 start: 0 (storage)"},
    {1280 + 120, {0, 0, 0, 0, 0, 0, 0, 0}, "1400 8 entry 2 size: 0 (storage)"},
    // Entry 3 (offset 1408): stream "b".
    {1408, {'b', 0, 0, 0}, "1408 4 entry 3 name \"b\" + NUL"},
    {1408 + 64, {4, 0}, "1472 2 entry 3 name length 4"},
    {1408 + 66, {2}, "1474 1 entry 3 type 2 (stream)"},
    {1408 + 67, {1}, "1475 1 entry 3 colour black"},
    {1408 + 68, {0xFF, 0xFF, 0xFF, 0xFF}, "1476 4 entry 3 left: none"},
    {1408 + 72, {0xFF, 0xFF, 0xFF, 0xFF}, "1480 4 entry 3 right: none"},
    {1408 + 76, {0xFF, 0xFF, 0xFF, 0xFF}, "1484 4 entry 3 child: none"},
    {1408 + 116, {1, 0, 0, 0}, "1524 4 entry 3 start: mini sector 1"},
    {1408 + 120, {5, 0, 0, 0, 0, 0, 0, 0}, "1528 8 entry 3 size 5"},
    // Mini FAT (sector 2, offset 1536).
    {1536, {0xFE, 0xFF, 0xFF, 0xFF}, "1536 4 mini FAT[0]: ENDOFCHAIN (CC)"},
    {1540, {0xFE, 0xFF, 0xFF, 0xFF}, "1540 4 mini FAT[1]: ENDOFCHAIN (b)"},
    // Mini stream (sector 3, offset 2048): mini sector 0 at 2048, mini sector 1 at 2112.
    {2048, {'x', 'y', 'z'}, "2048 3 CC's bytes"},
    {2112, {'h', 'e', 'l', 'l', 'o'}, "2112 5 b's bytes"},
};
// Every other byte is zero. The directory sector's four entries are all in use.

Bytes expectedTinyFile() {
    // Starts as 2560 zero bytes, five 512-byte sectors counting the header, so every byte that
    // neither table covers (the CLSID, the reserved bytes, unused entry fields) is expected to be
    // zero.
    Bytes b(2560, 0);
    // Fill and field ranges are disjoint (fills start at 80, 528 and 1544, just past the last
    // field before each), so applying fills first and fields second gives the same bytes as the
    // reverse order.
    for (const Fill& f : kFills) std::fill_n(b.begin() + f.offset, f.size, f.value);
    // Field offsets are absolute: the header occupies the first 512 bytes, so sector k starts at
    // 512 * (k + 1), e.g. directory sector 1 at 1024.
    for (const Field& f : kFields) std::copy(f.bytes.begin(), f.bytes.end(), b.begin() + f.offset);
    return b;
}

// Returns the description of the range that covers a byte offset, for the failure message; since
// the ranges are disjoint, at most one matches. For example, 1000 falls in the FAT fill, and 10
// falls in the CLSID and yields "(zero)".
const char* meaningAt(size_t off) {
    for (const Field& f : kFields)
        if (off >= f.offset && off < f.offset + f.bytes.size()) return f.meaning;
    for (const Fill& f : kFills)
        if (off >= f.offset && off < f.offset + f.size) return f.meaning;
    return "(zero)";
}

// Children are listed CC then A, the reverse of name order, so the writer itself must sort them
// into the sibling tree; both streams are far below the 4096-byte cutoff and go to the mini
// stream.
fx::CfbNode tinyTree() {
    return fx::cfbRoot({fx::cfbStream(u"CC", {'x', 'y', 'z'}),
                        fx::cfbStorage(u"A", {fx::cfbStream(u"b", {'h', 'e', 'l', 'l', 'o'})})});
}

// Compares byte by byte with ASSERT so that only the first mismatch is reported, together with its
// offset and the field it belongs to.
TEST(CfbWriter, TinyFileMatchesHandWrittenBytes) {
    fx::CfbOutput f = fx::cfbWrite(tinyTree());
    Bytes want = expectedTinyFile();
    ASSERT_EQ(f.bytes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(int(f.bytes[i]), int(want[i])) << "byte " << i << ": " << meaningAt(i);

    // Cross-checks the layout the writer reports against the same hand-placed bytes, so tests that
    // locate structures through the layout point at the right places.
    const fx::CfbLayout& L = f.layout;
    EXPECT_EQ(L.fatSectors, std::vector<uint32_t>{0});
    EXPECT_EQ(L.directorySectors, std::vector<uint32_t>{1});
    EXPECT_EQ(L.miniFatSectors, std::vector<uint32_t>{2});
    EXPECT_EQ(L.miniStreamSectors, std::vector<uint32_t>{3});
    // Entries are looked up by slash-joined path, and the empty path is the root.
    EXPECT_EQ(L.entry("").offset, 1024u);
    EXPECT_EQ(L.entry("CC").offset, 1152u);
    EXPECT_EQ(L.entry("A").offset, 1280u);
    EXPECT_EQ(L.entry("A/b").offset, 1408u);
    EXPECT_TRUE(L.entry("A/b").mini);
    EXPECT_EQ(L.entry("A/b").chain, std::vector<uint32_t>{1});
    EXPECT_EQ(L.entry("A/b").dataOffset, 2112u);
    // FAT entry 3 lies at FAT sector 0's offset 512 plus 3 * 4 = 524; mini FAT entry 1 is 1536 +
    // 4; mini sector 1's data is 2048 + 64 = 2112.
    EXPECT_EQ(L.fatEntryOffset(3), 524u);
    EXPECT_EQ(L.miniFatEntryOffset(1), 1540u);
    EXPECT_EQ(L.difatEntryOffset(0), 76u);
}

// Reads the directory straight from the bytes and checks each storage's sibling tree: in-order
// walk in name order, root black, no red node with a red child, the same black count on every path.
struct TreeCheck {
    // Both members are references, so a TreeCheck must not outlive the output it was built from.
    const Bytes& b;
    const fx::CfbLayout& L;
    // Little-endian read; the top byte is widened to uint32_t before the shift by 24, so a byte of
    // 0x80 or more is not shifted into a signed int's sign bit.
    uint32_t u32(size_t o) const { return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24; }
    // Directory entries are 128 bytes, so a 512-byte sector holds 4 of them; id 5 is then in the
    // second directory sector at offset 128 within it.
    size_t at(uint32_t id) const {
        uint32_t per = L.sectorSize / 128;
        return L.sectorOffset(L.directorySectors[id / per]) + (id % per) * 128;
    }
    // The length field at +64 counts bytes including the UTF-16 terminator: 6 for "CC" gives 6 / 2
    // - 1 = 2 characters.
    std::u16string name(uint32_t id) const {
        size_t o = at(id);
        size_t len = (b[o + 64] | b[o + 65] << 8) / 2 - 1;
        std::u16string s;
        for (size_t i = 0; i < len; ++i) s += char16_t(b[o + 2 * i] | b[o + 2 * i + 1] << 8);
        return s;
    }
    // Colour byte at +67: 0 is red, 1 is black.
    bool red(uint32_t id) const { return b[at(id) + 67] == 0; }
    // Returns the black height; appends names in order.
    int walk(uint32_t id, bool parentRed, std::vector<std::u16string>& names) const {
        // Empty links count as black leaves, so every path ends with one black node.
        if (id == fx::cfb::NO_STREAM) return 1;
        // Each call passes its own colour down, which is how a red child under a red parent is
        // caught.
        EXPECT_FALSE(parentRed && red(id)) << "red node with a red parent";
        size_t o = at(id);
        // Left (+68) and right (+72) sibling links are visited around the node's own name, giving
        // an in-order walk.
        int l = walk(u32(o + 68), red(id), names);
        names.push_back(name(id));
        int r = walk(u32(o + 72), red(id), names);
        EXPECT_EQ(l, r) << "black heights differ";
        // For the tiny tree, red A has leaves of height 1 and returns 1; CC's right link is empty
        // (1); the heights match and black CC returns 2.
        return l + (red(id) ? 0 : 1);
    }
};

// Trees of 1 to 20 siblings catch different rebalancing shapes.
TEST(CfbWriter, SiblingTreesAreOrderedRedBlackTrees) {
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        std::vector<fx::CfbNode> kids;
        for (int i = n; i > 0; --i)
            kids.push_back(fx::cfbStream(fx::utf16((i % 2 ? "s" : "T") + std::string(size_t(i % 4 + 1), 'a' + char(i))), {1}));
        fx::CfbOutput f = fx::cfbWrite(fx::cfbRoot(kids));
        TreeCheck t{f.bytes, f.layout};
        // The root's child link is the top of the sibling tree and must be black.
        uint32_t top = f.layout.entry("").child;
        EXPECT_FALSE(t.red(top));
        std::vector<std::u16string> names;
        t.walk(top, false, names);
        ASSERT_EQ(names.size(), size_t(n));
        // A strictly negative comparison for each neighbouring pair requires the walk to be sorted
        // and to contain no names that compare equal.
        for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(fx::cfbCompareNames(names[i - 1], names[i]), 0);
    }
    EXPECT_LT(fx::cfbCompareNames(u"ZZ", u"aaa"), 0);   // shorter first
    EXPECT_EQ(fx::cfbCompareNames(u"abc", u"ABC"), 0);  // case folded
    EXPECT_GT(fx::cfbCompareNames(u"A_", u"Aa"), 0);    // 'a' compares as 'A' (0x41), below '_' (0x5F)
}

// ---- Independent readers -------------------------------------------------------------------

std::string runCommand(const std::string& cmd, int* status) {
    // Runs the command through the shell and collects its standard output only; stderr is captured
    // only where the command redirects it with 2>&1.
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = pclose(p);
    return out;
}

bool haveOlefile() {
    int st;
    // Probes the fixed interpreter path that the test later runs, so that a python3 found
    // elsewhere on PATH does not count.
    runCommand("/usr/bin/python3 -c 'import olefile' 2>/dev/null", &st);
    return st == 0;
}

bool have7zz() {
    int st;
    runCommand("command -v 7zz >/dev/null 2>&1", &st);
    return st == 0;
}

std::string tempPath(const std::string& leaf) {
    // The process id in the name keeps test binaries running at the same time from sharing files;
    // within one process the same leaf is reused and overwritten case after case.
    return (std::filesystem::temp_directory_path() / ("cfbw_" + std::to_string(getpid()) + "_" + leaf)).string();
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    // i * 31 repeats every 256 bytes, so the i >> 9 term shifts each 512-byte block by one more;
    // the content of a sector then differs from its neighbours, and a sector placed in the wrong
    // spot shows up as different data.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + seed + (i >> 9));
    return b;
}

// Every entry as "S path size crc32" or "D path", sorted.
void listTree(const fx::CfbNode& n, const std::string& path, std::vector<std::string>& out) {
    // The root's own name is never listed; top-level paths have no leading slash.
    for (const fx::CfbNode& c : n.children) {
        std::string p = path.empty() ? fx::utf8(c.name) : path + "/" + fx::utf8(c.name);
        if (c.storage) {
            out.push_back("D " + p);
            listTree(c, p, out);
        } else {
            // zlib's crc32 from an initial value of 0, which matches the unsigned value Python's
            // zlib.crc32 prints, so both listings use the same numbers.
            uLong crc = crc32(0, c.data.data(), uInt(c.data.size()));
            out.push_back("S " + p + " " + std::to_string(c.data.size()) + " " + std::to_string(crc));
        }
    }
}

// DEFECT_INCORRECT makes olefile raise on defects of that severity or worse instead of tolerating
// them, so a structural problem ends the script with a nonzero status. The output is sorted with a
// trailing newline, in the same form as the expected text built in C++.
const char* kOlefileScript =
    "import sys, zlib, olefile\n"
    "o = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)\n"
    "lines = []\n"
    "for e in o.listdir(streams=True, storages=True):\n"
    "    p = '/'.join(e)\n"
    "    if o.get_type(p) == olefile.STGTY_STREAM:\n"
    "        d = o.openstream(p).read()\n"
    "        lines.append('S %s %d %d' % (p, len(d), zlib.crc32(d)))\n"
    "    else:\n"
    "        lines.append('D ' + p)\n"
    "sys.stdout.buffer.write(('\\n'.join(sorted(lines)) + '\\n').encode('utf-8'))\n";

struct CrossCase {
    const char* name;
    fx::CfbOptions options;
    fx::CfbNode tree;
};

std::vector<CrossCase> crossCases() {
    using namespace fx;
    std::vector<CrossCase> v;
    // Sizes straddle the 4096 mini stream cutoff (4095, 4096, 4200), and the tree includes an
    // empty stream, a one-byte stream, nested storages, and names with a control character and
    // non-ASCII letters.
    CfbNode mixed = cfbRoot({
        cfbStorage(u"Dgn-Md", {cfbStorage(u"#000000", {cfbStream(u"Dgn~Mh", pattern(4200, 1))}),
                               cfbStorage(u"Dgn^C", {cfbStream(u"$1", pattern(100, 2)), cfbStream(u"$2", pattern(64, 3)),
                                                     cfbStream(u"$3", {})}),
                               cfbStream(u"tiny", pattern(1, 4))}),
        cfbStream(u"\u0005SummaryInformation", pattern(4095, 5)),
        cfbStream(u"exact", pattern(4096, 6)),
        cfbStream(u"Zeta", pattern(20000, 7)),
        cfbStream(u"\u00e9t\u00e9", pattern(700, 8)),
    });
    // The "v3" case uses default-constructed options.
    CfbOptions v3;
    CfbOptions v4;
    v4.version = 4;
    CfbOptions v3s;
    v3s.shuffle = true;
    v3s.seed = 7;
    // Copied from v4 so that the shuffled case keeps version 4.
    CfbOptions v4s = v4;
    v4s.shuffle = true;
    v4s.seed = 99;
    v.push_back({"v3", v3, mixed});
    v.push_back({"v4", v4, mixed});
    v.push_back({"v3 shuffled", v3s, mixed});
    v.push_back({"v4 shuffled", v4s, mixed});
    std::vector<CfbNode> many;
    // Sizes are i * 37 % 300, so the first stream is empty and all of them are under 300 bytes;
    // 150 such streams take more mini sectors than one 128-entry mini FAT sector can chain.
    for (int i = 0; i < 150; ++i) many.push_back(cfbStream(utf16("$" + std::to_string(i + 1)), pattern(size_t(i * 37 % 300), uint8_t(i))));
    v.push_back({"many small streams (mini FAT over several sectors)", v3s, cfbRoot({cfbStorage(u"Dgn^G", many)})});
    // 8 MB: more FAT sectors than the header's 109 DIFAT entries.
    v.push_back({"large, DIFAT", v3s, cfbRoot({cfbStream(u"big", pattern(8u << 20, 9)), cfbStream(u"small", pattern(10, 10))})});
    return v;
}

TEST(CfbWriter, OlefileReadsWhatWasWritten) {
    // Skips rather than fails where the reader is not installed, so the test passes on machines
    // without it.
    if (!haveOlefile()) GTEST_SKIP() << "/usr/bin/python3 with olefile not installed";
    std::string script = tempPath("check.py");
    // The script is written once and reused for every case.
    ASSERT_TRUE(fx::writeFileBytes(script, Bytes(kOlefileScript, kOlefileScript + std::strlen(kOlefileScript))));
    for (const CrossCase& c : crossCases()) {
        SCOPED_TRACE(c.name);
        fx::CfbOutput f = fx::cfbWrite(c.tree, c.options);
        // The case is picked out by its name string, so renaming it in crossCases silently drops
        // these checks.
        if (std::string(c.name) == "large, DIFAT") {
            EXPECT_GT(f.layout.fatSectors.size(), 109u);
            EXPECT_GE(f.layout.difatSectors.size(), 1u);
        }
        std::string path = tempPath("case.cfb");
        ASSERT_TRUE(fx::writeFileBytes(path, f.bytes));
        std::vector<std::string> want;
        listTree(c.tree, "", want);
        std::sort(want.begin(), want.end());
        std::string wantText;
        for (const std::string& l : want) wantText += l + "\n";
        int st;
        // stderr is merged into the output, so a Python traceback appears in the failure message
        // and in the mismatch with the expected text.
        std::string got = runCommand("/usr/bin/python3 " + script + " " + path + " 2>&1", &st);
        EXPECT_EQ(st, 0) << got;
        EXPECT_EQ(got, wantText);
        std::remove(path.c_str());
    }
    std::remove(script.c_str());
}

TEST(CfbWriter, SevenZipListsWhatWasWritten) {
    if (!have7zz()) GTEST_SKIP() << "7zz not installed";
    for (const CrossCase& c : crossCases()) {
        SCOPED_TRACE(c.name);
        fx::CfbOutput f = fx::cfbWrite(c.tree, c.options);
        std::string path = tempPath("case7.cfb");
        ASSERT_TRUE(fx::writeFileBytes(path, f.bytes));
        int st;
        // -slt prints a technical listing: one block of "Key = value" lines per item.
        std::string got = runCommand("7zz l -slt " + path + " 2>&1", &st);
        EXPECT_EQ(st, 0) << got;
        // Each stream appears as "Path = p" with "Size = n" after it.
        std::vector<std::string> want, seen;
        listTree(c.tree, "", want);
        std::istringstream in(got);
        std::string line, pathLine;
        // Each Path line is paired with the next Size line. Clearing pathLine stops one path from
        // being paired twice. Extra pairs, such as the archive's own entry, are harmless because
        // only the expected streams are looked up.
        while (std::getline(in, line)) {
            if (line.rfind("Path = ", 0) == 0) pathLine = line.substr(7);
            if (line.rfind("Size = ", 0) == 0 && !pathLine.empty()) {
                seen.push_back(pathLine + " " + line.substr(7));
                pathLine.clear();
            }
        }
        // Only streams are checked, and 7-Zip's output is not used to verify the CRC.
        for (const std::string& w : want) {
            if (w[0] != 'S') continue;
            std::string rest = w.substr(2);
            // "S exact 4096 <crc>" loses its "S " and then everything after the last space,
            // leaving "exact 4096" in the same form as the collected pairs.
            std::string pathAndSize = rest.substr(0, rest.rfind(' '));
            if (pathAndSize.find('\x05') != std::string::npos) continue;  // 7-Zip renders U+0005 its own way
            EXPECT_NE(std::find(seen.begin(), seen.end(), pathAndSize), seen.end()) << pathAndSize << "\n" << got;
        }
        std::remove(path.c_str());
    }
}

}  // namespace
