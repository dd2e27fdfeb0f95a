// Tests of the compound-file reader: files built by the fixture writer (versions 3 and 4, mini
// stream, DIFAT, shuffled sectors), the same files damaged field by field, and the sample design
// files compared with an independent reader (Debian's olefile).
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cfb.h"
#include "tests/support/cfb_writer.h"
#include "tests/support/element_builder.h"

using namespace fx;

namespace {

// The pid and the counter keep names apart between test processes and between calls within one
// process. The tag becomes the file's suffix.
std::string tempPath(const std::string& tag) {
    static int counter = 0;
    return testing::TempDir() + "cfb_reader_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + tag;
}

// Opens bytes as a file; the file is removed at once (the open descriptor keeps it readable).
std::unique_ptr<CfbFile> openBytes(const Bytes& bytes, CfbOpenError* error = nullptr) {
    std::string path = tempPath(".cfb");
    // If the bytes cannot be written, the failure is recorded and null is returned, so the
    // caller's ASSERT_TRUE(file) stops the test too.
    if (!writeFileBytes(path, bytes)) {
        ADD_FAILURE() << "cannot write " << path;
        return nullptr;
    }
    std::unique_ptr<CfbFile> file = cfbOpen(path, error);
    std::remove(path.c_str());
    return file;
}

// i * 7 repeats every 256 bytes, so without i >> 9 any two 512-byte sectors would hold the same
// bytes. The added term raises each sector by one: with seed 0, byte 0 is 0 and byte 512 is 1. A
// swapped or repeated sector therefore shows in a compare.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed + (i >> 9));
    return b;
}

// What the reader gave for one path. size is the entry's stated size and readable is what the
// stream can deliver. The defaulted == compares all four fields, so any difference fails the
// compare.
struct Item {
    CfbEntryKind kind = CFB_OTHER;
    uint64_t size = 0;
    uint64_t readable = 0;
    Bytes data;  // what a read of the readable size gave
    bool operator==(const Item&) const = default;
};
using Walk = std::map<std::string, Item>;  // by "/"-joined path

// gtest prints Items in failure messages; this gives counts instead of a byte dump.
std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << "{kind " << i.kind << ", size " << i.size << ", readable " << i.readable << ", " << i.data.size()
              << " bytes}";
}

// Lists every storage at every depth, opens and reads every stream. The walk of the test itself
// is bounded, so that a reader fault shows as a failure rather than a hang.
void walkStorage(const CfbStorage& storage, const std::string& prefix, int depth, Walk& out,
                 std::vector<std::string>* order = nullptr) {
    // In a void function an ASSERT only returns from this call. The walk therefore stops below 64
    // levels and the test records the failure.
    ASSERT_LT(depth, 64) << "storage nesting runs away at " << prefix;
    for (const CfbEntry& e : cfbList(storage)) {
        ASSERT_LT(out.size(), 100000u) << "listing runs away";
        std::string path = prefix.empty() ? utf8(e.name) : prefix + "/" + utf8(e.name);
        Item item;
        item.kind = e.kind;
        item.size = e.size;
        if (e.kind == CFB_STREAM) {
            CfbStream stream;
            if (cfbOpenStream(storage, e.name, stream)) {
                EXPECT_EQ(stream.size, e.size) << path;
                item.readable = cfbReadableSize(stream);
                EXPECT_LE(item.readable, e.size) << path;
                // The buffer is filled with 0xCC so that bytes the read leaves unwritten differ
                // from real zeros.
                item.data.assign(size_t(item.readable), 0xCC);
                uint64_t got = cfbRead(stream, item.data.data(), item.data.size());
                EXPECT_EQ(got, item.readable) << path;
            }
        }
        // A path is recorded before its children, so order is the listing order of every storage,
        // taken depth first.
        if (order) order->push_back(path);
        out[path] = item;
        if (e.kind == CFB_STORAGE) {
            CfbStorage child;
            // A storage that cannot be opened still appears in the walk, but its contents do not.
            if (cfbOpenStorage(storage, e.name, child)) walkStorage(child, path, depth + 1, out, order);
        }
    }
}

Walk walkFile(CfbFile& file, std::vector<std::string>* order = nullptr) {
    Walk out;
    walkStorage(cfbRoot(file), "", 0, out, order);
    return out;
}

// What a sound reader gives for the writer's tree; order gets the paths in listing order when
// the writer sorted the sibling trees by the format's name order.
void expectedWalk(const CfbNode& node, const std::string& prefix, Walk& out, std::vector<std::string>& order) {
    // stable_sort by cfbCompareNames gives each storage's listing order as the writer's sorted
    // sibling trees hold it. Storages keep size, readable and data at zero, as walkStorage leaves
    // them.
    std::vector<const CfbNode*> kids;
    for (const CfbNode& c : node.children) kids.push_back(&c);
    std::stable_sort(kids.begin(), kids.end(),
                     [](const CfbNode* a, const CfbNode* b) { return cfbCompareNames(a->name, b->name) < 0; });
    for (const CfbNode* c : kids) {
        std::string path = prefix.empty() ? utf8(c->name) : prefix + "/" + utf8(c->name);
        Item item;
        item.kind = c->storage ? CFB_STORAGE : CFB_STREAM;
        if (!c->storage) {
            item.size = c->data.size();
            item.readable = c->data.size();
            item.data = c->data;
        }
        order.push_back(path);
        out[path] = item;
        if (c->storage) expectedWalk(*c, path, out, order);
    }
}

// "Exact" (4096 bytes) and "Just" (4095) straddle the format's mini-stream cutoff of 4096.
// "Small", "Empty" and the one-byte "Dgn~S" use mini sectors, "Big" spans many regular sectors,
// and "Hollow" is an empty storage.
CfbNode sampleTree() {
    return cfbRoot({
        cfbStream(u"\u0005SummaryInformation", pattern(300, 1)),
        cfbStorage(u"Dgn-Md",
                   {
                       cfbStorage(u"#000000",
                                  {
                                      cfbStream(u"Dgn~Mh", pattern(5000, 2)),
                                      cfbStream(u"Small", pattern(64, 3)),
                                      cfbStream(u"Empty", {}),
                                      cfbStream(u"Exact", pattern(4096, 4)),
                                      cfbStream(u"Just", pattern(4095, 5)),
                                  }),
                       cfbStream(u"Dgn~S", pattern(1, 6)),
                   }),
        cfbStream(u"Big", pattern(70000, 7)),
        cfbStorage(u"Hollow"),
    });
}

TEST(CfbReader, ReadsWriterFilesOfBothVersions) {
    const CfbNode tree = sampleTree();
    Walk expected;
    std::vector<std::string> expectedOrder;
    expectedWalk(tree, "", expected, expectedOrder);
    // Versions 3 and 4 use sectors of 512 and 4096 bytes. The fixed seed makes the shuffled sector
    // order the same on every run.
    for (int version : {3, 4}) {
        for (bool shuffle : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(version) + (shuffle ? ", shuffled" : ""));
            CfbOptions options;
            options.version = version;
            options.shuffle = shuffle;
            options.seed = 7;
            std::unique_ptr<CfbFile> file = openBytes(cfbWrite(tree, options).bytes);
            ASSERT_TRUE(file);
            std::vector<std::string> order;
            EXPECT_EQ(walkFile(*file, &order), expected);
            EXPECT_EQ(order, expectedOrder);
        }
    }
}

TEST(CfbReader, ListsInTheTreesOwnOrder) {
    // Sibling trees built in the given order, which is not the format's name order: the listing
    // is the in-order walk of the tree as stored, not a sorted one.
    CfbOptions options;
    options.sortSiblings = false;
    CfbNode tree = cfbRoot({cfbStream(u"Zeta", pattern(3, 1)), cfbStream(u"a", pattern(3, 2)),
                            cfbStorage(u"Mid", {cfbStream(u"y", {}), cfbStream(u"B", {}), cfbStream(u"xx", {})}),
                            cfbStream(u"Alpha", pattern(3, 3))});
    std::unique_ptr<CfbFile> file = openBytes(cfbWrite(tree, options).bytes);
    ASSERT_TRUE(file);
    std::vector<std::string> order;
    walkFile(*file, &order);
    EXPECT_EQ(order, (std::vector<std::string>{"Zeta", "a", "Mid", "Mid/y", "Mid/B", "Mid/xx", "Alpha"}));
}

// Names match exactly, case included, and the entry's kind must match too. Only the storage's own
// children are searched.
TEST(CfbReader, OpensByExactNameAndKind) {
    CfbNode tree = cfbRoot({cfbStorage(u"Dgn-Md", {cfbStream(u"S", pattern(10, 1))}), cfbStream(u"Data", pattern(10, 2))});
    std::unique_ptr<CfbFile> file = openBytes(cfbWrite(tree).bytes);
    ASSERT_TRUE(file);
    CfbStorage root = cfbRoot(*file), storage;
    CfbStream stream;
    EXPECT_TRUE(cfbOpenStorage(root, u"Dgn-Md", storage));
    EXPECT_FALSE(cfbOpenStorage(root, u"dgn-md", storage));
    EXPECT_FALSE(cfbOpenStream(root, u"Dgn-Md", stream));  // a storage is no stream
    EXPECT_FALSE(cfbOpenStorage(root, u"Data", storage));  // nor a stream a storage
    EXPECT_FALSE(cfbOpenStream(root, u"S", stream));       // one level down only
    EXPECT_FALSE(cfbOpenStream(root, u"Dat", stream));
    EXPECT_TRUE(cfbOpenStream(root, u"Data", stream));
    EXPECT_EQ(stream.size, 10u);
    // A shorter read than the stream, then a longer one.
    uint8_t buf[16] = {};
    // The second read returns 10, not 6, so each cfbRead starts at the stream's beginning rather
    // than where the previous read stopped.
    EXPECT_EQ(cfbRead(stream, buf, 4), 4u);
    const Bytes data = pattern(10, 2);
    EXPECT_EQ(Bytes(buf, buf + 4), Bytes(data.begin(), data.begin() + 4));
    EXPECT_EQ(cfbRead(stream, buf, sizeof buf), 10u);
}

// Names holding "/", "\", ":" or "!", and the empty name, are listed (7 entries in all) but cannot
// be opened. The stream inside "x:y" is reachable only through that refused storage.
TEST(CfbReader, ForbiddenNamesAreListedButCannotBeOpened) {
    const std::vector<std::u16string> forbidden = {u"a/b", u"a\\b", u"a:b", u"a!b", u""};
    std::vector<CfbNode> kids;
    for (const std::u16string& name : forbidden) kids.push_back(cfbStream(name, pattern(5, 1)));
    kids.push_back(cfbStorage(u"x:y", {cfbStream(u"In", pattern(5, 2))}));
    kids.push_back(cfbStream(u"Fine", pattern(5, 3)));
    std::unique_ptr<CfbFile> file = openBytes(cfbWrite(cfbRoot(kids)).bytes);
    ASSERT_TRUE(file);
    CfbStorage root = cfbRoot(*file);
    std::vector<CfbEntry> entries = cfbList(root);
    EXPECT_EQ(entries.size(), forbidden.size() + 2);
    for (const std::u16string& name : forbidden) {
        SCOPED_TRACE(utf8(name));
        CfbStream stream;
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const CfbEntry& e) { return e.name == name; }));
        EXPECT_FALSE(cfbOpenStream(root, name, stream));
    }
    CfbStorage storage;
    EXPECT_FALSE(cfbOpenStorage(root, u"x:y", storage));
    CfbStream stream;
    EXPECT_TRUE(cfbOpenStream(root, u"Fine", stream));
}

TEST(CfbReader, LargeFileWithDifat) {
    // 8 MB in 512-byte sectors needs more FAT sectors than the header's 109 entries name.
    CfbNode tree = cfbRoot({cfbStream(u"Huge", pattern(8u << 20, 9)), cfbStream(u"Tail", pattern(100, 1))});
    CfbOptions options;
    options.shuffle = true;
    CfbOutput base = cfbWrite(tree, options);
    ASSERT_FALSE(base.layout.difatSectors.empty());
    Walk expected;
    std::vector<std::string> order;
    expectedWalk(tree, "", expected, order);
    {
        std::unique_ptr<CfbFile> file = openBytes(base.bytes);
        ASSERT_TRUE(file);
        EXPECT_EQ(walkFile(*file), expected);
    }
    {
        SCOPED_TRACE("DIFAT chain that points back at itself");
        CfbOutput f = base;
        const uint32_t difat = f.layout.difatSectors.back();
        // The last four bytes of a DIFAT sector name the next one. Pointing the last sector at
        // itself makes a loop, and the walk must still come out whole and unchanged.
        put32(f.bytes, f.layout.sectorOffset(difat) + f.layout.sectorSize - 4, difat);
        std::unique_ptr<CfbFile> file = openBytes(f.bytes);
        ASSERT_TRUE(file);
        EXPECT_EQ(walkFile(*file), expected);
    }
    {
        SCOPED_TRACE("DIFAT that ends early: the FAT misses its tail, the chains through it end");
        CfbOutput f = base;
        // The first entry of the first DIFAT sector is made free. The file may then be refused. If
        // it opens, Huge keeps its stated size and reads fewer bytes, and those it does read must
        // match the start of the sound data.
        put32(f.bytes, f.layout.sectorOffset(f.layout.difatSectors[0]), cfb::FREE_SECT);
        std::unique_ptr<CfbFile> file = openBytes(f.bytes);
        if (file) {
            Walk w = walkFile(*file);
            ASSERT_TRUE(w.count("Huge"));
            EXPECT_EQ(w["Huge"].size, 8u << 20);
            const Bytes& want = expected["Huge"].data;
            EXPECT_LT(w["Huge"].readable, 8u << 20);
            EXPECT_TRUE(std::equal(w["Huge"].data.begin(), w["Huge"].data.end(), want.begin()));
        }
    }
}

// One damage to the base file and how the walk differs from the sound one.
struct Damage {
    const char* what;
    std::function<void(CfbOutput&)> damage;
    // With a null expect, the case checks only that opening and walking end, whether or not the
    // file opens.
    std::function<void(Walk&, const CfbOutput&)> expect;  // edits the sound walk; null: only ends
};

// Big is 5120 bytes, 10 regular sectors. Mini's 300 bytes take 5 mini sectors of 64. The two
// storage levels give child pointers to damage.
CfbNode hostileTree() {
    return cfbRoot({
        cfbStream(u"Big", pattern(5120, 1)),
        cfbStream(u"Mini", pattern(300, 2)),
        cfbStorage(u"Sub", {cfbStream(u"Inner", pattern(100, 3)), cfbStorage(u"Deep", {cfbStream(u"Leaf", pattern(10, 4))})}),
        cfbStream(u"Other", pattern(10, 5)),
    });
}

// A read stops at the damage, so readable and data are cut. size stays as the entry states it.
void cutTo(Item& item, uint64_t readable) {
    item.readable = readable;
    item.data.resize(size_t(readable));
}

// The prefix of a mini chain that lies inside a mini stream of count mini sectors.
uint64_t miniPrefix(const std::vector<uint32_t>& chain, uint32_t count) {
    uint64_t n = 0;
    while (n < chain.size() && chain[n] < count) ++n;
    return n;
}

TEST(CfbHostile, DamagedChainsAndTreesEndWithWhatTheChainsHold) {
    const CfbNode tree = hostileTree();
    auto chainOf = [](const CfbOutput& f, const char* path) { return f.layout.entry(path).chain; };
    auto idOf = [](const CfbOutput& f, const char* path) { return f.layout.entry(path).id; };
    // The FAT cases are traced as follows. Big's chain sends sector 2 back to sector 0, so sectors
    // 0, 1 and 2 are read once each, 1536 bytes. A self-pointing first sector gives 512. A free
    // link after sector 3 gives 4 sectors. A link past the file's end after sector 1 gives 2. A
    // start past the end gives nothing. A mini loop after mini sector 1 gives 2 × 64 = 128. A
    // stated size beyond the chain changes only size, and readable stays what the chain holds.
    const std::vector<Damage> cases = {
        {"FAT chain that loops back to its start",
         [&](CfbOutput& f) { cfbSetFat(f, chainOf(f, "Big")[2], chainOf(f, "Big")[0]); },
         [](Walk& w, const CfbOutput&) { cutTo(w["Big"], 3 * 512); }},
        {"FAT chain whose sector points at itself",
         [&](CfbOutput& f) { cfbSetFat(f, chainOf(f, "Big")[0], chainOf(f, "Big")[0]); },
         [](Walk& w, const CfbOutput&) { cutTo(w["Big"], 512); }},
        {"FAT chain that runs into a free sector",
         [&](CfbOutput& f) { cfbSetFat(f, chainOf(f, "Big")[3], cfb::FREE_SECT); },
         [](Walk& w, const CfbOutput&) { cutTo(w["Big"], 4 * 512); }},
        {"FAT chain with a sector past the end of the file",
         [&](CfbOutput& f) { cfbSetFat(f, chainOf(f, "Big")[1], 0x00FFFFFF); },
         [](Walk& w, const CfbOutput&) { cutTo(w["Big"], 2 * 512); }},
        {"stream starting past the end of the file",
         [&](CfbOutput& f) { cfbSetEntry32(f, "Big", cfb::DE_START, 0x7FFFFFF0); },
         [](Walk& w, const CfbOutput&) { cutTo(w["Big"], 0); }},
        {"mini chain that loops",
         [&](CfbOutput& f) { cfbSetMiniFat(f, chainOf(f, "Mini")[1], chainOf(f, "Mini")[0]); },
         [](Walk& w, const CfbOutput&) { cutTo(w["Mini"], 128); }},
        {"mini stream start past the mini stream",
         [&](CfbOutput& f) { cfbSetEntry32(f, "Mini", cfb::DE_START, 100000); },
         [](Walk& w, const CfbOutput&) { cutTo(w["Mini"], 0); }},
        {"stream size far larger than its chain",
         [&](CfbOutput& f) { cfbSetEntrySize(f, "Big", 0xFFFFFFF0); },
         [](Walk& w, const CfbOutput&) { w["Big"].size = 0xFFFFFFF0; }},
        {"mini stream size larger than its mini chain",
         [&](CfbOutput& f) { cfbSetEntrySize(f, "Mini", 4000); },
         [](Walk& w, const CfbOutput&) {
             // Five mini sectors: the 300 bytes and the zeros that fill the last one.
             w["Mini"].size = 4000;
             cutTo(w["Mini"], 5 * 64);
         }},
        {"version 3 size with high bits set: they are ignored",
         [&](CfbOutput& f) { cfbSetEntrySize(f, "Other", 0x700000000ull + 10); }, [](Walk&, const CfbOutput&) {}},
        {"root's mini stream shorter than the mini sectors in use",
         [&](CfbOutput& f) { cfbSetEntrySize(f, "", 2 * 64); },
         [&](Walk& w, const CfbOutput& f) {
             // The root's mini stream is cut to 2 mini sectors. Each mini stream keeps the part of
             // its chain that lies in mini sectors 0 and 1, at most its own size.
             for (const char* path : {"Mini", "Sub/Inner", "Sub/Deep/Leaf", "Other"})
                 cutTo(w[path], std::min<uint64_t>(miniPrefix(chainOf(f, path), 2) * 64, w[path].size));
         }},
        {"sibling that points back at the tree's root",
         [&](CfbOutput& f) {
             // Every top-level entry without a right sibling now points back at the root's child,
             // which makes a cycle. The walk must still list each entry once and come out
             // unchanged.
             for (const CfbEntryLayout& e : f.layout.entries)
                 if (e.id != 0 && e.path.find('/') == std::string::npos && e.right == cfb::NO_STREAM)
                     cfbSetEntry32(f, e.path, cfb::DE_RIGHT, f.layout.entry("").child);
         },
         [](Walk&, const CfbOutput&) {}},
        {"sibling that is its own left sibling",
         [&](CfbOutput& f) {
             for (const CfbEntryLayout& e : f.layout.entries)
                 if (e.id != 0 && e.left == cfb::NO_STREAM) cfbSetEntry32(f, e.path, cfb::DE_LEFT, e.id);
         },
         [](Walk&, const CfbOutput&) {}},
        {"sibling id past the directory",
         [&](CfbOutput& f) { cfbSetEntry32(f, "Sub/Deep/Leaf", cfb::DE_LEFT, 0x7FFFFFFF); }, [](Walk&, const CfbOutput&) {}},
        {"storage whose child is its parent",
         [&](CfbOutput& f) { cfbSetEntry32(f, "Sub/Deep", cfb::DE_CHILD, idOf(f, "Sub")); },
         [](Walk& w, const CfbOutput&) { w.erase("Sub/Deep/Leaf"); }},
        {"storage whose child is itself",
         [&](CfbOutput& f) { cfbSetEntry32(f, "Sub", cfb::DE_CHILD, idOf(f, "Sub")); },
         [](Walk& w, const CfbOutput&) {
             // A child pointer that leads back into entries already walked (the storage itself,
             // its parent, the root or another storage's child) leaves that storage listed but
             // empty.
             w.erase("Sub/Inner");
             w.erase("Sub/Deep");
             w.erase("Sub/Deep/Leaf");
         }},
        {"storage whose child is the root",
         [&](CfbOutput& f) { cfbSetEntry32(f, "Sub/Deep", cfb::DE_CHILD, 0); },
         [](Walk& w, const CfbOutput&) { w.erase("Sub/Deep/Leaf"); }},
        {"storage whose child is a sibling of its own",
         [&](CfbOutput& f) { cfbSetEntry32(f, "Sub/Deep", cfb::DE_CHILD, idOf(f, "Sub/Inner")); },
         [](Walk& w, const CfbOutput&) { w.erase("Sub/Deep/Leaf"); }},
        {"directory chain that loops",
         [&](CfbOutput& f) { cfbSetFat(f, f.layout.directorySectors.back(), f.layout.directorySectors[0]); },
         [](Walk&, const CfbOutput&) {}},
        {"directory chain that runs on through stream data",
         [&](CfbOutput& f) { cfbSetFat(f, f.layout.directorySectors.back(), chainOf(f, "Big")[0]); },
         [](Walk&, const CfbOutput&) {}},
        {"FAT sector past the end of the file", [&](CfbOutput& f) { cfbSetHeader32(f, cfb::HDR_DIFAT, 0x00FFFFFF); }, nullptr},
        {"every FAT entry pointing at sector 0",
         [&](CfbOutput& f) {
             // Every FAT entry is set to 0, so each chain turns into a loop at sector 0. The only
             // demand is that opening and walking end.
             for (uint32_t s = 0; s < f.layout.sectorCount; ++s) cfbSetFat(f, s, 0);
         },
         nullptr},
        {"mini FAT chain that loops",
         [&](CfbOutput& f) { cfbSetFat(f, f.layout.miniFatSectors[0], f.layout.miniFatSectors[0]); },
         [](Walk&, const CfbOutput&) {}},
        {"file cut short in the middle of a stream",
         [&](CfbOutput& f) { f.bytes.resize(f.layout.sectorOffset(chainOf(f, "Big")[5]) + 100); },
         [](Walk& w, const CfbOutput&) {
             // The sector that the end cuts still counts; its missing bytes read as 0.
             cutTo(w["Big"], 6 * 512);
             // Sector 5 is cut 100 bytes in, so sectors 0 to 5 still count: 6 × 512 readable. The
             // missing bytes from 5 × 512 + 100 on read as 0.
             std::fill(w["Big"].data.begin() + 5 * 512 + 100, w["Big"].data.end(), 0);
         }},
    };
    CfbOutput base = cfbWrite(tree);
    // With 10 sectors in Big's chain, the indexes up to [5] used above exist.
    ASSERT_EQ(base.layout.entry("Big").chain.size(), 10u);
    // The damage above relies on the writer's plain layout: directory, mini FAT, mini stream, data.
    ASSERT_LT(base.layout.directorySectors.back(), base.layout.entry("Big").chain[0]);
    Walk sound;
    {
        std::unique_ptr<CfbFile> file = openBytes(base.bytes);
        ASSERT_TRUE(file);
        sound = walkFile(*file);
    }
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        CfbOutput f = base;
        c.damage(f);
        std::unique_ptr<CfbFile> file = openBytes(f.bytes);
        if (!c.expect) {
            if (file) walkFile(*file);
            continue;
        }
        ASSERT_TRUE(file);
        // Each case starts from the sound walk and edits only what its damage changes.
        Walk want = sound;
        c.expect(want, f);
        Walk got = walkFile(*file);
        EXPECT_EQ(got, want);
    }
}

// The stated size of 2^40 is kept as given. 10000 bytes take 3 sectors of 4096, so 12288 bytes are
// readable and the first 10000 match the data.
TEST(CfbHostile, Version4SizeBeyondTheFile) {
    CfbOptions options;
    options.version = 4;
    CfbOutput f = cfbWrite(cfbRoot({cfbStream(u"Big", pattern(10000, 1))}), options);
    cfbSetEntrySize(f, "Big", uint64_t(1) << 40);
    std::unique_ptr<CfbFile> file = openBytes(f.bytes);
    ASSERT_TRUE(file);
    Walk w = walkFile(*file);
    EXPECT_EQ(w["Big"].size, uint64_t(1) << 40);
    EXPECT_EQ(w["Big"].readable, 3 * 4096u);
    const Bytes data = pattern(10000, 1);
    EXPECT_EQ(Bytes(w["Big"].data.begin(), w["Big"].data.begin() + 10000), data);
}

// Damage is a verdict on the file; a file that cannot be opened says why, apart from it.
TEST(CfbHostile, NoCompoundFileGivesNull) {
    const CfbOutput base = cfbWrite(hostileTree());
    // Each case damages the header or the file's length and must give CFB_NOT_COMPOUND. Among them
    // are sector shifts of 0 and 31, a file of 512 bytes holding only a header, a directory that
    // is missing or out of reach, and a root entry whose type was changed.
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> cases = {
        {"bad signature", [](Bytes& b) { b[7] = 0xE0; }},
        {"unknown major version", [](Bytes& b) { put16(b, cfb::HDR_MAJOR_VERSION, 5); }},
        {"bad byte order mark", [](Bytes& b) { put16(b, cfb::HDR_BYTE_ORDER, 0xFEFF); }},
        {"bad sector shift", [](Bytes& b) { put16(b, cfb::HDR_SECTOR_SHIFT, 31); }},
        {"sector shift 0", [](Bytes& b) { put16(b, cfb::HDR_SECTOR_SHIFT, 0); }},
        {"bad mini sector shift", [](Bytes& b) { put16(b, cfb::HDR_MINI_SHIFT, 40); }},
        {"header cut short", [](Bytes& b) { b.resize(300); }},
        {"header alone", [](Bytes& b) { b.resize(512); }},
        {"empty file", [](Bytes& b) { b.clear(); }},
        {"no directory", [](Bytes& b) { put32(b, cfb::HDR_FIRST_DIR, cfb::END_OF_CHAIN); }},
        {"directory past the end of the file", [](Bytes& b) { put32(b, cfb::HDR_FIRST_DIR, 0x00FFFFFF); }},
        {"first entry is no root", [&](Bytes& b) { b[base.layout.entry("").offset + cfb::DE_TYPE] = cfb::TYPE_STORAGE; }},
        {"text file", [](Bytes& b) { b.assign(4096, 'x'); }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        Bytes b = base.bytes;
        damage(b);
        CfbOpenError error;
        EXPECT_FALSE(openBytes(b, &error));
        EXPECT_EQ(error.status, CFB_NOT_COMPOUND);
    }
    CfbOpenError error;
    // A missing path is CFB_OPEN_FAILED with the errno kept. A directory and a FIFO, although they
    // open, are CFB_NOT_COMPOUND.
    EXPECT_FALSE(cfbOpen(tempPath(".missing"), &error));
    EXPECT_EQ(error.status, CFB_OPEN_FAILED);
    EXPECT_EQ(error.err, ENOENT);
    EXPECT_FALSE(cfbOpen(testing::TempDir(), &error));
    EXPECT_EQ(error.status, CFB_NOT_COMPOUND);
    std::string fifo = tempPath(".fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(cfbOpen(fifo, &error));  // a FIFO neither blocks the open nor counts as a file
    EXPECT_EQ(error.status, CFB_NOT_COMPOUND);
    std::remove(fifo.c_str());
    // A good open sets the status to CFB_OPENED, so error does not keep the FIFO's verdict.
    ASSERT_TRUE(openBytes(base.bytes, &error));
    EXPECT_EQ(error.status, CFB_OPENED);
}

// The sample design files, read by this reader and by olefile.
std::string runPython(const std::string& path) {
    // The script prints "S path size crc32" for each stream and "D path" for each storage, in the
    // same form as the listing built in MatchAnIndependentReader. Error output is discarded, so a
    // failing script gives empty output and the compare fails.
    const std::string code =
        "import olefile,sys,zlib\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "for e in o.listdir(streams=True,storages=True):\n"
        "  p=\"/\".join(e)\n"
        "  if o.get_type(e)==olefile.STGTY_STREAM:\n"
        "    d=o.openstream(e).read()\n"
        "    print(\"S\",p,o.get_size(e),zlib.crc32(d))\n"
        "  else:\n"
        "    print(\"D\",p)\n";
    // UTF-8 output makes non-ASCII names print as utf8() gives them.
    std::string cmd = "PYTHONIOENCODING=utf-8 /usr/bin/python3 -c '" + code + "' '" + path + "' 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The lines are sorted so the compare does not depend on either reader's listing order. A final
// "\n" adds no empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(CfbSamples, MatchAnIndependentReader) {
    const std::filesystem::path dir = DGNPROBE_SOURCE_DIR "/../shared/samples";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample folder";
    // Without olefile the reader's own checks still run for every sample. Only the cross-compare
    // is left out, and the skip is reported after the loop.
    const bool haveOlefile = std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") == 0;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".dgn") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::unique_ptr<CfbFile> file = cfbOpen(path.string());
        ASSERT_TRUE(file);
        std::vector<std::string> order;
        Walk walk = walkFile(*file, &order);
        EXPECT_TRUE(walk.count("Dgn-Md"));
        std::string ours;
        for (const auto& [p, item] : walk) {
            if (item.kind == CFB_STORAGE) {
                ours += "D " + p + "\n";
            } else if (item.kind == CFB_STREAM) {
                // Each sample is taken as a sound file, so every stream must be readable to its
                // full stated size.
                EXPECT_EQ(item.readable, item.size) << p;
                uLong crc = crc32(0, item.data.data(), uInt(item.data.size()));
                ours += "S " + p + " " + std::to_string(item.size) + " " + std::to_string(crc) + "\n";
            }
        }
        // A sound file's sibling trees hold the format's name order, so each storage's listing
        // (its children in walk order) comes out in that order.
        std::map<std::string, std::vector<std::u16string>> byParent;
        // Names are grouped by their parent path, with the root's children under "".
        for (const std::string& p : order) {
            size_t slash = p.rfind('/');
            byParent[slash == std::string::npos ? "" : p.substr(0, slash)].push_back(
                utf16(slash == std::string::npos ? p : p.substr(slash + 1)));
        }
        // The order must rise strictly, so no two siblings may compare equal either.
        for (const auto& [parent, names] : byParent)
            for (size_t i = 1; i < names.size(); ++i)
                EXPECT_LT(cfbCompareNames(names[i - 1], names[i]), 0) << parent << ": " << utf8(names[i]);
        if (!haveOlefile) continue;
        EXPECT_EQ(lines(ours), lines(runPython(path.string())));
    }
    // The skip comes after the loop, so the checks already made still count.
    if (!haveOlefile) GTEST_SKIP() << "/usr/bin/python3 has no olefile: listings not compared";
}

}  // namespace
