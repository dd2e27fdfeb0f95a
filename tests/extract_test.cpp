// Unpacking into work files: the name mapping, inflation from the first 78 5E pair with its
// 50,000,000-byte limit, the probe for "Dgn-Md", depth-first naming, collisions and names that
// cannot become work files.
#include "storage/extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/work_dir.h"
#include "tests/support/cfb_writer.h"
#include "tests/support/e2e.h"

namespace {

using fx::Bytes;

// Sizes the buffer with compressBound, then shrinks it to the length compress2 reports.
Bytes deflate(const Bytes& data, int level) {
    uLongf len = compressBound(uLong(data.size()));
    Bytes out(len);
    EXPECT_EQ(compress2(out.data(), &len, data.data(), uLong(data.size()), level), Z_OK);
    out.resize(len);
    return out;
}

// zlib data whose header is 78 5E (compression levels 2 to 5).
Bytes zlib5E(const Bytes& data) {
    // Level 4 lies in the range whose zlib header is 78 5E.
    Bytes z = deflate(data, 4);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x5E);
    return z;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each test runs in a fresh work directory as the current directory, with the run's private
// work area in it and an empty work-file registry.
class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current directory is saved so TearDown can return to it. The sandbox is removed
        // afterwards.
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_ = buf;
        box_ = std::make_unique<fx::E2eSandbox>();
        // The work area is created relative to the current directory, so the sandbox's work
        // directory must be current first.
        ASSERT_EQ(chdir(box_->work().c_str()), 0);
        resetWorkFiles();
        ASSERT_TRUE(createWorkArea());
        // Files are read back from this private area, not from the work directory itself.
        area_ = box_->work() + "/" + workFiles.areaName;
    }
    void TearDown() override {
        resetWorkFiles();
        ASSERT_EQ(chdir(saved_.c_str()), 0);
        box_.reset();
    }
    std::string file(const std::string& name) const { return fx::readFileText(area_ + "/" + name); }
    std::vector<std::string> files() const { return fx::listDir(area_); }
    // Deletes the files this run registered and empties the registry, so one test can unpack
    // several files in turn.
    void cleanUpWorkDir() {
        deleteWorkFiles(workFiles.workFileNames);
        resetWorkFiles();
    }

    // Writes the compound file to "in.cfb" of the sandbox's starting directory and unpacks it.
    int unpack(const fx::CfbNode& root) {
        // The input sits in the start directory, so it never shows up among the listed work files.
        std::string path = box_->start() + "/in.cfb";
        EXPECT_TRUE(fx::writeFileBytes(path, fx::cfbWrite(root).bytes));
        return extractDesignFile(path);
    }

    std::string saved_, area_;
    std::unique_ptr<fx::E2eSandbox> box_;
};

TEST(ExtractNames, MapsControlCharacterAndCaretOnlyAndWritesUtf8) {
    struct Case {
        std::u16string joined;
        std::string name;
    } cases[] = {
        {u"\x0005SummaryInformation", "$SummaryInformation"},
        {u"Dgn-Md@#000000@Dgn~Mh", "Dgn-Md@#000000@Dgn~Mh"},
        {u"a^b^\x0005", "a_b_$"},
        {u"x@y@@z", "x@y@@z"},
        {u"caf\u00e9 \u6587", "caf\xc3\xa9 \xe6\x96\x87"},
        {u"\U0001F600", "\xf0\x9f\x98\x80"},
        {u"\x0001\x0004\x0006_$", "\x01\x04\x06_$"},
    };
    // Only U+0005 becomes '$' and only '^' becomes '_'. '@', other control characters and
    // non-ASCII text pass through, written as UTF-8. A surrogate pair becomes one 4-byte
    // character.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapWorkFileName(c.joined), c.name);
    }
    // Two lone surrogates stay apart rather than both becoming one replacement character.
    EXPECT_NE(mapWorkFileName(std::u16string(1, char16_t(0xD800))), mapWorkFileName(std::u16string(1, char16_t(0xDC00))));
}

TEST_F(ExtractTest, WritesStreamBytesOrInflatesFromFirstPair) {
    Bytes content = text(std::string(3000, 'q') + "the content");
    Bytes junk100(100, 0x11);
    junk100[50] = 0x78;  // a lone 78 is no header
    Bytes raw9C = deflate(content, 6);
    ASSERT_EQ(raw9C[1], 0x9C);
    Bytes damaged = zlib5E(content);
    // Flipping a byte in the middle of the compressed data damages the deflate stream.
    damaged[damaged.size() / 2] ^= 0xFF;
    Bytes badSum = zlib5E(content);
    // The last four zlib bytes are the Adler-32 checksum, so this breaks only the checksum.
    badSum.back() ^= 0x01;
    Bytes cut = zlib5E(content);
    cut.resize(cut.size() - 3);
    struct Case {
        const char* what;
        Bytes stream;
        std::string expected;
    } cases[] = {
        {"empty stream", {}, ""},
        {"one byte", {0x78}, "\x78"},
        {"plain bytes", text(std::string("abc\0def", 7)), std::string("abc\0def", 7)},
        {"pair at 0", zlib5E(content), std::string(content.begin(), content.end())},
        {"pair at 100", concat(junk100, zlib5E(content)), std::string(content.begin(), content.end())},
        {"78 9C data is copied raw", raw9C, std::string(raw9C.begin(), raw9C.end())},
        {"trailing bytes after the zlib data", concat(zlib5E(content), text("trailing")), std::string(content.begin(), content.end())},
        {"damaged data", damaged, ""},
        {"bad checksum", badSum, ""},
        {"truncated data", cut, ""},
        {"pair inside plain data", text("plain \x78\x5E then more plain text"), ""},
        {"pair before the real zlib data", concat(text("\x78\x5E"), zlib5E(content)), ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "w" + std::to_string(n++);
        writeWorkFile(name, c.stream.data(), c.stream.size());
        EXPECT_EQ(file(name), std::string(c.expected.begin(), c.expected.end()));
        // Each write adds its name to the registry, even when the file comes out empty.
        EXPECT_EQ(workFiles.workFileNames.back(), name);
    }
}

TEST_F(ExtractTest, InflatedContentMustStayBelowFiftyMillionBytes) {
    // 49,999,999 bytes is written in full. 50,000,000 or more leaves an existing but empty file.
    Bytes below(49999999, 0x41);
    Bytes z = zlib5E(below);
    writeWorkFile("below", z.data(), z.size());
    EXPECT_EQ(file("below").size(), 49999999u);

    Bytes exact(50000000, 0x41);
    z = zlib5E(exact);
    writeWorkFile("exact", z.data(), z.size());
    EXPECT_TRUE(fx::fileExists(area_ + "/exact"));
    EXPECT_EQ(file("exact").size(), 0u);

    Bytes above(60000000, 0x41);
    z = zlib5E(above);
    writeWorkFile("above", z.data(), z.size());
    EXPECT_EQ(file("above").size(), 0u);
    EXPECT_EQ(workFiles.workFileNames, (std::vector<std::string>{"below", "exact", "above"}));
}

TEST_F(ExtractTest, WorkFilesGoIntoThePrivateFolderOnly) {
    // Entries of the work directory under work-file names (another user's files, links, a
    // folder) are neither followed, replaced nor read.
    std::string outside = box_->root() + "/outside.txt";
    // The work directory gets a link to a file outside it, a hard link, a folder and a plain file,
    // all under names later used for work files.
    box_->put(outside, std::string("keep"));
    ASSERT_EQ(symlink(outside.c_str(), "linked"), 0);
    ASSERT_EQ(link(outside.c_str(), "hardlinked"), 0);
    ASSERT_EQ(mkdir("folder", 0700), 0);
    box_->put(box_->work() + "/old", std::string("old content"));
    const auto before = fx::snapshotTree(box_->root());
    Bytes data = text("new");
    for (const char* name : {"linked", "hardlinked", "folder", "old"}) writeWorkFile(name, data.data(), data.size());
    auto after = fx::snapshotTree(box_->root());
    for (const char* name : {"linked", "hardlinked", "folder", "old"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file(name), "new");
        struct stat st;
        ASSERT_EQ(lstat((area_ + "/" + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The new files in the private area are dropped from the comparison, so it proves nothing
        // else in the tree changed.
        after.erase("work/" + workFiles.areaName + "/" + name);
    }
    EXPECT_EQ(after, before);
    struct stat st;
    ASSERT_EQ(lstat(area_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(workFiles.workFileNames, (std::vector<std::string>{"linked", "hardlinked", "folder", "old"}));

    // A name this run wrote already is its own file, written again.
    Bytes again = text("again");
    // The same name is not added to the registry a second time.
    writeWorkFile("old", again.data(), again.size());
    EXPECT_EQ(file("old"), "again");
    EXPECT_EQ(workFiles.workFileNames.size(), 4u);
}

TEST_F(ExtractTest, MemoryFailureInsideZlibEndsTheRun) {
    // A failing allocator at zlib's first allocation (inflateInit's state) and at its second
    // (inflate's window, taken once a first piece of output is out and more is to come): both
    // end the run as a failed allocation, never as damaged data.
    static int allocationsLeft;
    Bytes content(1 << 20);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t((i * 7919) >> 5);
    const Bytes z = zlib5E(content);
    for (int succeed : {0, 1}) {
        SCOPED_TRACE(succeed);
        allocationsLeft = succeed;
        InflateAllocator failing;
        failing.zalloc = [](voidpf, uInt items, uInt size) -> voidpf {
            return allocationsLeft-- > 0 ? std::calloc(items, size) : nullptr;
        };
        failing.zfree = [](voidpf, voidpf p) { std::free(p); };
        // inflateToFile needs a FILE* to write to; a temporary file is enough.
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        // EXPECT_EXIT runs the call in a child process, which must exit with code 248 and this
        // message.
        EXPECT_EXIT(inflateToFile(z.data(), z.size(), f, &failing), ::testing::ExitedWithCode(248),
                    "failed check: memory allocation");
        std::fclose(f);
    }
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // With zlib's own allocator, the same data inflates completely.
    EXPECT_EQ(inflateToFile(z.data(), z.size(), f), INFLATE_WHOLE);
    std::fclose(f);
}

TEST_F(ExtractTest, ProbeWantsRootStorageNamedExactlyDgnMd) {
    struct Case {
        const char* what;
        fx::CfbNode root;
        int designFile;
    } cases[] = {
        {"root storage Dgn-Md", fx::cfbRoot({fx::cfbStorage(u"Dgn-Md", {fx::cfbStream(u"s", text("x"))})}), 1},
        {"other case", fx::cfbRoot({fx::cfbStorage(u"dgn-md", {fx::cfbStream(u"s", text("x"))})}), 0},
        {"a stream named Dgn-Md", fx::cfbRoot({fx::cfbStream(u"Dgn-Md", text("x"))}), 0},
        {"one level down", fx::cfbRoot({fx::cfbStorage(u"A", {fx::cfbStorage(u"Dgn-Md")})}), 0},
        {"empty root", fx::cfbRoot(), 0},
    };
    // Only a storage named exactly "Dgn-Md" directly under the root counts. Case, entry kind and
    // depth all matter. Anything else returns nonzero and writes no work file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetWorkFiles();
        int result = unpack(c.root);
        EXPECT_EQ(result == 0, c.designFile == 1);
        if (!c.designFile) {
            EXPECT_TRUE(files().empty());
        }
        cleanUpWorkDir();
    }
    // A missing path and a file that is not a compound file also return nonzero.
    EXPECT_NE(extractDesignFile(box_->start() + "/missing.dgn"), 0);
    box_->put(box_->start() + "/plain.dgn", std::string(4096, 'p'));
    EXPECT_NE(extractDesignFile(box_->start() + "/plain.dgn"), 0);
    EXPECT_TRUE(files().empty());
}

TEST_F(ExtractTest, NamesFollowTheStoragePathDepthFirst) {
    fx::CfbNode root = fx::cfbRoot({
        fx::cfbStream(u"\x0005SummaryInformation", text("summary")),
        fx::cfbStorage(u"Dgn-Md", {
            fx::cfbStorage(u"#000000", {fx::cfbStream(u"Dgn~Mh", text("header")), fx::cfbStream(u"Dgn~Gc", text("graphic"))}),
            fx::cfbStorage(u"A", {fx::cfbStorage(u"B", {fx::cfbStorage(u"C", {fx::cfbStream(u"s", text("deep"))})})}),
            fx::cfbStream(u"top", text("top")),
        }),
    });
    // Storage names are joined with '@'. Root-level streams get no prefix beyond their mapped
    // name.
    ASSERT_EQ(unpack(root), 0);
    EXPECT_EQ(file("$SummaryInformation"), "summary");
    EXPECT_EQ(file("Dgn-Md@#000000@Dgn~Mh"), "header");
    EXPECT_EQ(file("Dgn-Md@#000000@Dgn~Gc"), "graphic");
    EXPECT_EQ(file("Dgn-Md@A@B@C@s"), "deep");
    EXPECT_EQ(file("Dgn-Md@top"), "top");
    EXPECT_EQ(files().size(), 5u);
    // Each storage's entries in the directory's name order (shorter names first), everything
    // below a storage before that storage's next sibling.
    EXPECT_EQ(workFiles.workFileNames, (std::vector<std::string>{"Dgn-Md@A@B@C@s", "Dgn-Md@top", "Dgn-Md@#000000@Dgn~Gc",
                                                                 "Dgn-Md@#000000@Dgn~Mh", "$SummaryInformation"}));
}

TEST_F(ExtractTest, CollidingNamesKeepTheLastWrittenAndAreListedOnce) {
    // Walk order within a storage is the directory's name order: shorter names first, then by
    // upper-cased characters, so "a" comes before "a@b", and "c^d" (5E) before "c_d" (5F).
    fx::CfbNode root = fx::cfbRoot({fx::cfbStorage(u"Dgn-Md", {
        fx::cfbStorage(u"a", {fx::cfbStream(u"b@x", text("first"))}),
        fx::cfbStorage(u"a@b", {fx::cfbStream(u"x", text("second"))}),
        fx::cfbStream(u"c^d", text("caret")),
        fx::cfbStream(u"c_d", text("underscore")),
        fx::cfbStream(u"\x0005" u"e", text("control")),
        fx::cfbStream(u"$e", text("dollar")),
    })});
    // "a"/"b@x" and "a@b"/"x" both map to Dgn-Md@a@b@x. "a" is walked first, so "second" wins.
    // "c^d" maps onto "c_d" and comes first, so "underscore" wins. U+0005 and '$' both give "$e",
    // and the three names are registered once each.
    ASSERT_EQ(unpack(root), 0);
    EXPECT_EQ(file("Dgn-Md@a@b@x"), "second");
    EXPECT_EQ(file("Dgn-Md@c_d"), "underscore");
    EXPECT_EQ(files(), (std::vector<std::string>{"Dgn-Md@$e", "Dgn-Md@a@b@x", "Dgn-Md@c_d"}));
    EXPECT_EQ(workFiles.workFileNames.size(), 3u);
}

TEST_F(ExtractTest, NamesThatCannotBeWorkFilesGiveNoFile) {
    const std::u16string a31(31, u'a');
    // Dgn-Md and seven 31-character storages: 230 characters; a stream name of 24 makes 255.
    fx::CfbNode deepest = fx::cfbStorage(a31, {
        fx::cfbStream(std::u16string(24, u'x'), text("fits")),
        fx::cfbStream(std::u16string(25, u'y'), text("too long")),
        fx::cfbStorage(std::u16string(31, u'b'), {fx::cfbStream(u"s", text("below a storage that is too long"))}),
    });
    // Six more wrappings make seven levels of 31-character storages.
    for (int i = 0; i < 6; ++i) deepest = fx::cfbStorage(a31, {deepest});
    fx::CfbNode root = fx::cfbRoot({
        fx::cfbStream(u".", text("dot")),
        fx::cfbStream(u"..", text("dotdot")),
        fx::cfbStorage(u"Dgn-Md", {
            fx::cfbStream(u"a/b", text("slash")),
            fx::cfbStream(u"a\\b", text("backslash")),
            fx::cfbStream(u"a:b", text("colon")),
            fx::cfbStream(u"a!b", text("bang")),
            fx::cfbStorage(u"s/t", {fx::cfbStream(u"in", text("below a slash"))}),
            fx::cfbStream(u"ok", text("ok")),
            deepest,
        }),
    });
    // Names holding '/', '\', ':' or '!', and the names "." and "..", give no file. Nothing under
    // a storage whose name holds '/' is written either.
    ASSERT_EQ(unpack(root), 0);
    std::string prefix = "Dgn-Md";
    for (int i = 0; i < 7; ++i) prefix += "@" + std::string(31, 'a');
    EXPECT_EQ(files(), (std::vector<std::string>{prefix + "@" + std::string(24, 'x'), "Dgn-Md@ok"}));
    EXPECT_EQ(file(prefix + "@" + std::string(24, 'x')), "fits");
    // The sandbox root still holds only its two directories, so no name reached outside the work
    // area.
    EXPECT_EQ(fx::listDir(box_->root()), (std::vector<std::string>{"start", "work"}));
}

}  // namespace
