// Loading of work files into model slots: which files are read, where each cache lands, and
// that release leaves nothing behind. Each test writes its work files into a fresh directory
// and registers them as this run's work files.
#include "model/design_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/check.h"
#include "platform/work_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Load : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dgnprobe-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        startDir_ = std::filesystem::current_path();
        // The process moves into the directory before createWorkArea, and the area is then found
        // at dir_ / areaName; TearDown moves back before removing the tree, so the process never
        // stands in a deleted directory.
        std::filesystem::current_path(dir_);
        resetWorkFiles();
        ASSERT_TRUE(createWorkArea());
        area_ = dir_ / workFiles.areaName;
        // NWFileInfo is global, so each test starts from an empty record and TearDown empties it
        // again.
        NWFileInfo = NWFileInfoRecord();
    }
    void TearDown() override {
        NWFileInfo = NWFileInfoRecord();
        resetWorkFiles();
        std::filesystem::current_path(startDir_);
        std::filesystem::remove_all(dir_);
    }

    // Writes a file into the work area; registered as written by this run unless told not.
    void write(const std::string& name, const std::string& content, bool registered = true) {
        std::FILE* f = std::fopen((area_ / name).c_str(), "wb");
        ASSERT_NE(f, nullptr) << name;
        // Empty content leaves a zero-length file, which the tests expect to load as an empty
        // cache that still has a buffer.
        if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
        // loadDesignFile reads only names in workFileNames, so an unregistered file stays in the
        // directory unread.
        if (registered) workFiles.workFileNames.push_back(name);
    }

    static std::string text(const CacheBlock& c) {
        return c.bytes ? std::string(reinterpret_cast<const char*>(c.bytes.get()), c.size) : std::string("<none>");
    }

    DesignFileRecord& loaded() { return NWFileInfo.files.at(0); }

    std::filesystem::path dir_, startDir_, area_;
};

TEST_F(Load, ModelsZeroAndTwoOnly) {
    write("Dgn-Md@#000002@Dgn~Mh", "header2");
    write("Dgn-Md@#000000@Dgn~Mh", "header0");
    write("Dgn_Nm@$1", "nm1");
    // modelCount is the highest header number plus one, 3 here, yet slots exist only for the
    // numbers with a header, 0 and 2, and each loaded slot holds every non-model cache.
    loadDesignFile("drawing.dgn");

    ASSERT_EQ(NWFileInfo.numFiles, 1);
    DesignFileRecord& dp = loaded();
    EXPECT_EQ(dp.path, "drawing.dgn");
    EXPECT_EQ(dp.modelCount, 3);
    ASSERT_EQ(dp.caches.size(), 2u);
    EXPECT_EQ(dp.caches[0].modelNumber, 0);
    EXPECT_EQ(dp.caches[1].modelNumber, 2);
    EXPECT_EQ(text(findModelSlot(dp, 0)->ModelCache), "header0");
    EXPECT_EQ(text(findModelSlot(dp, 2)->ModelCache), "header2");
    EXPECT_EQ(findModelSlot(dp, 1), nullptr);
    for (const ModelSlot& slot : dp.caches) {
        EXPECT_EQ(slot.loaded, 1);
        ASSERT_EQ(slot.nNonModelCaches, 1);
        EXPECT_EQ(text(slot.NonModelCaches[0]), "nm1");
    }
}

TEST_F(Load, NoModelHeaderGivesNoSlot) {
    write("Dgn_Nm@$1", "nm1");
    loadDesignFile("x.dgn");
    EXPECT_EQ(loaded().modelCount, 0);
    EXPECT_TRUE(loaded().caches.empty());
}

TEST_F(Load, HighestModelNumberAllocatesOneSlot) {
    write("Dgn-Md@#ffffff@Dgn~Mh", "last");
    loadDesignFile("x.dgn");
    // Model 0xFFFFFF gives a count of 16777216 but allocates one slot, not one per number.
    EXPECT_EQ(loaded().modelCount, 16777216);
    ASSERT_EQ(loaded().caches.size(), 1u);
    EXPECT_EQ(loaded().caches[0].modelNumber, 0xFFFFFF);
}

TEST_F(Load, LowerCaseModelNumberFindsCachesOfEitherCase) {
    write("Dgn-Md@#00000a@Dgn~Mh", "header10");
    write("Dgn-Md@#00000A@Dgn_C@$1", "control");
    write("Dgn-Md@#00000a@Dgn_G@$1", "graphic");
    // Matches the pattern, but its literal text differs in case, so no number scans from it.
    write("Dgn-Md@#00000A@dgn_c@$2", "miscased");
    loadDesignFile("x.dgn");

    const ModelSlot* slot = findModelSlot(loaded(), 10);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->nControlCaches, 2);
    EXPECT_EQ(text(slot->ControlCaches[0]), "control");
    EXPECT_EQ(text(slot->ControlCaches[1]), "<none>");
    ASSERT_EQ(slot->nGraphicCaches, 1);
    EXPECT_EQ(text(slot->GraphicCaches[0]), "graphic");
}

TEST_F(Load, NonHexCharacterCountsAsZeroAndFirstHeaderOfANumberWins) {
    write("Dgn-Md@#00001G@Dgn~Mh", "first16");
    write("Dgn-Md@#000010@Dgn~Mh", "second16");
    write("Dgn-Md@#00001G@Dgn_C@$1", "not-ours");
    write("Dgn-Md@#000010@Dgn_C@$1", "ours");
    // 00001G reads as 0x10, the same model as 000010. The header written first is kept, the count
    // is 16 + 1 = 17, and only the control cache spelled 000010 lands in slot 16.
    loadDesignFile("x.dgn");

    EXPECT_EQ(loaded().modelCount, 17);
    ASSERT_EQ(loaded().caches.size(), 1u);
    const ModelSlot& slot = loaded().caches[0];
    EXPECT_EQ(slot.modelNumber, 16);
    EXPECT_EQ(text(slot.ModelCache), "first16");
    ASSERT_EQ(slot.nControlCaches, 1);
    EXPECT_EQ(text(slot.ControlCaches[0]), "ours");
}

TEST_F(Load, CacheNumberPlacesEachCache) {
    write("Dgn-Md@#000000@Dgn~Mh", "h");
    write("Dgn-Md@#000000@Dgn_G@$3", "g3");
    write("Dgn-Md@#000000@Dgn_G@$1", "g1");
    write("Dgn-Md@#000000@Dgn_G@$2", "g2");
    write("Dgn-Md@#000000@Dgn_C@$1", "");
    // Caches land by their number, not by write order, and an empty control file gives an entry of
    // size 0 whose view is also empty.
    loadDesignFile("x.dgn");

    const ModelSlot& slot = loaded().caches.at(0);
    ASSERT_EQ(slot.nGraphicCaches, 3);
    EXPECT_EQ(text(slot.GraphicCaches[0]), "g1");
    EXPECT_EQ(text(slot.GraphicCaches[1]), "g2");
    EXPECT_EQ(text(slot.GraphicCaches[2]), "g3");
    ASSERT_EQ(slot.nControlCaches, 1);
    EXPECT_EQ(slot.ControlCaches[0].size, 0u);
    EXPECT_EQ(slot.ControlCaches[0].view().size, 0u);
}

// Names that match the pattern but give no cache number, or a number already taken, fill no entry.
TEST_F(Load, CacheNumbersThatDoNotFitGiveNoEntry) {
    struct Case { const char* name; const char* content; };
    const Case files[] = {
        {"Dgn_Nm@$2", "two"},
        {"Dgn_Nm@$02", "repeat-of-two"},
        {"dgn_nm@$1", "literal-case-differs"},
        {"Dgn_Nm@$0", "zero"},
        {"Dgn_Nm@$-1", "negative"},
        {"Dgn_Nm@$4294967297", "beyond-32-bits"},
        {"Dgn_Nm@$ +3x", "three"},
        {"Dgn_Nm@$99", "beyond-count"},
        {"Dgn_Nm@$x", "no-digits"},
        {"Dgn_Nm@$5", ""},
        {"Dgn_Nm@$005", "repeat-of-empty-five"},
    };
    write("Dgn-Md@#000000@Dgn~Mh", "h");
    for (const Case& c : files) write(c.name, c.content);
    // Eleven names match, so there are eleven entries. $2 fills entry 1 and its repeat $02 is
    // passed over; $ +3x scans as 3 past the space and sign and fills entry 2; $5 fills entry 4
    // with empty text and $005 is passed over. $0, $-1, $x, the miscased name, $99 beyond the
    // eleven entries and 4294967297, which does not wrap to 1, fill nothing.
    loadDesignFile("x.dgn");

    const ModelSlot& slot = loaded().caches.at(0);
    ASSERT_EQ(slot.nNonModelCaches, 11);
    const char* expected[11] = {"<none>", "two", "three", "<none>", "", "<none>", "<none>",
                                "<none>", "<none>", "<none>", "<none>"};
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(slot.NonModelCaches[i]), expected[i]);
    }
}

TEST_F(Load, LoadedModelsHoldEqualNonModelCaches) {
    write("Dgn_Nm@$1", "nm-one");
    write("Dgn-Md@#000000@Dgn~Mh", "h0");
    write("Dgn_Nm@$2", "nm-two");
    write("Dgn-Md@#000001@Dgn~Mh", "h1");
    loadDesignFile("x.dgn");

    DesignFileRecord& dp = loaded();
    ASSERT_EQ(dp.caches.size(), 2u);
    for (const ModelSlot& slot : dp.caches) {
        ASSERT_EQ(slot.nNonModelCaches, 2);
        EXPECT_EQ(text(slot.NonModelCaches[0]), "nm-one");
        EXPECT_EQ(text(slot.NonModelCaches[1]), "nm-two");
    }
    // Freeing model 0 leaves model 1's non-model caches readable, so releasing one slot must not
    // take buffers another slot still holds.
    freeModelSlot(dp.caches[0]);
    EXPECT_EQ(dp.caches[0].loaded, 0);
    ASSERT_EQ(dp.caches[1].nNonModelCaches, 2);
    EXPECT_EQ(text(dp.caches[1].NonModelCaches[0]), "nm-one");
    EXPECT_EQ(text(dp.caches[1].NonModelCaches[1]), "nm-two");
}

TEST_F(Load, FileThisRunDidNotWriteIsNeverRead) {
    write("Dgn-Md@#000000@Dgn~Mh", "h0");
    write("Dgn_Nm@$1", "ours");
    write("Dgn_Nm@$2", "stranger", false);
    // The unregistered model 1 header adds nothing to the model count, and the unregistered
    // graphic cache gives model 0 no graphic cache.
    write("Dgn-Md@#000001@Dgn~Mh", "stranger", false);
    write("Dgn-Md@#000000@Dgn_G@$1", "stranger", false);
    loadDesignFile("x.dgn");

    DesignFileRecord& dp = loaded();
    EXPECT_EQ(dp.modelCount, 1);
    ASSERT_EQ(dp.caches.size(), 1u);
    ASSERT_EQ(dp.caches[0].nNonModelCaches, 1);
    EXPECT_EQ(text(dp.caches[0].NonModelCaches[0]), "ours");
    EXPECT_EQ(dp.caches[0].nGraphicCaches, 0);
}

TEST_F(Load, ReleaseLeavesNothing) {
    write("Dgn-Md@#000000@Dgn~Mh", "h0");
    write("Dgn-Md@#000003@Dgn~Mh", "h3");
    write("Dgn_Nm@$1", "nm");
    write("Dgn-Md@#000003@Dgn_C@$1", "c");
    write("Dgn-Md@#000003@Dgn_G@$1", "g");
    loadDesignFile("x.dgn");

    // Weak pointers watch each buffer without keeping it alive; the non-model cache is pushed once
    // per slot.
    std::vector<std::weak_ptr<const uint8_t[]>> buffers;
    for (const ModelSlot& slot : loaded().caches) {
        buffers.push_back(slot.ModelCache.bytes);
        for (const CacheBlock& c : slot.NonModelCaches) buffers.push_back(c.bytes);
        for (const CacheBlock& c : slot.ControlCaches) buffers.push_back(c.bytes);
        for (const CacheBlock& c : slot.GraphicCaches) buffers.push_back(c.bytes);
    }
    // Two model headers, one non-model cache in each of the two slots, one control cache and one
    // graphic cache make six.
    ASSERT_EQ(buffers.size(), 6u);
    freeDesignFile(loaded());

    EXPECT_EQ(loaded().modelCount, 0);
    EXPECT_TRUE(loaded().caches.empty());
    EXPECT_TRUE(loaded().path.empty());
    // Every buffer expiring shows that nothing outside the record still owned one after
    // freeDesignFile.
    for (const auto& b : buffers) EXPECT_TRUE(b.expired());
}

TEST_F(Load, ParseHexReadsEveryCharacter) {
    struct Case { const char* text; int32_t value; };
    // Each character is one digit, a non-hex one counting as 0: 1 2 reads as digits 1, 0, 2 =
    // 0x102, and eight F digits wrap the 32-bit value to -1. v starts at 99, so the empty text
    // must still set it to 0.
    const Case cases[] = {{"", 0}, {"00000a", 10}, {"00001G", 16}, {"ffffff", 0xFFFFFF},
                          {"FFFFFFFF", -1}, {"1 2", 0x102}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t v = 99;
        parseHex(v, c.text);
        EXPECT_EQ(v, c.value);
    }
}

TEST_F(Load, MatchedWorkFileThatCannotBeReadEndsTheRun) {
    write("Dgn-Md@#000000@Dgn~Mh", "h0");
    workFiles.workFileNames.push_back("Dgn_Nm@$1");  // registered, but gone from the directory
    // The message carries the system error text, and the dollar sign is escaped because the
    // expected text is a regular expression.
    EXPECT_EXIT(loadDesignFile("x.dgn"), ::testing::ExitedWithCode(248),
                "failed check: opening the work file Dgn_Nm@\\$1: No such file or directory");
}

TEST_F(Load, LargeCacheArrivesByteForByteAndEmptyOneHasBytes) {
    std::string big(300000, '\0');
    // Bytes from (i * 131) >> 3 change along the file, so a shifted or repeated block would not
    // compare equal.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 131) >> 3);
    write("Dgn-Md@#000000@Dgn~Mh", "h0");
    write("Dgn-Md@#000000@Dgn_G@$1", big);
    write("Dgn-Md@#000000@Dgn_G@$2", "");
    loadDesignFile("x.dgn");

    const ModelSlot& slot = loaded().caches.at(0);
    ASSERT_EQ(slot.nGraphicCaches, 2);
    EXPECT_EQ(text(slot.GraphicCaches[0]), big);
    EXPECT_EQ(slot.GraphicCaches[1].size, 0u);
    // An empty cache still gets a non-null buffer, unlike an entry that was never filled.
    EXPECT_NE(slot.GraphicCaches[1].bytes, nullptr);
}

TEST_F(Load, LoadedWorkFileCutShortFromOutsideEndsTheRunWhenRead) {
    write("Dgn-Md@#000000@Dgn~Mh", "h0");
    write("Dgn-Md@#000000@Dgn_G@$1", std::string(20000, 'g'));
    loadDesignFile("x.dgn");
    const CacheBlock& cache = loaded().caches.at(0).GraphicCaches.at(0);
    ASSERT_EQ(cache.size, 20000u);
    ASSERT_EQ(::truncate((area_ / "Dgn-Md@#000000@Dgn_G@$1").c_str(), 0), 0);
    // The file is cut to 0 bytes under the loaded cache. On Linux, reading a mapped page beyond a
    // file's end raises SIGBUS, and the handler must turn that into exit code 248 with the
    // failed-check message. EXPECT_EXIT runs the read in a child process, so the test process
    // survives it; the volatile read cannot be dropped.
    EXPECT_EXIT(
        {
            installMappedFileFaultHandler();
            volatile uint8_t last = cache.bytes[cache.size - 1];
            (void)last;
            std::exit(0);
        },
        ::testing::ExitedWithCode(248), "failed check: loaded work file stays whole");
}

TEST_F(Load, ModelNumbersCountUtf16UnitsOfTheName) {
    // The six characters after "Dgn-Md@#" are six UTF-16 units of the stream's name: a
    // character that is no hexadecimal digit is the digit 0, one beyond U+FFFF is two units.
    const std::string e = "\xc3\xa9";             // U+00E9, one unit
    const std::string lone = "\xed\xa0\x80";     // a lone surrogate in its own form, one unit
    const std::string emoji = "\xf0\x9f\x98\x80";  // U+1F600, two units
    struct Case {
        std::string number;  // the characters between "Dgn-Md@#" and "@Dgn~Mh"
        int32_t model;       // -1: no model header
    } cases[] = {
        {"00002" + e, 0x20}, {"0001" + e, -1}, {"0001" + e + "0", 0x100}, {"0000" + lone + "1", 1},
        {"0000" + emoji, 0}, {"001" + emoji, -1}, {"000" + emoji + "1", 1},
    };
    // 00002é is six units with é read as 0, so 000020 = 0x20; 0001é is five units and matches
    // nothing. 000, the two-unit emoji and 1 make six units and read as 1, while 001 and the emoji
    // make five.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Each case starts from no registered files and an empty record, so only this case's
        // header is seen.
        resetWorkFiles();
        NWFileInfo = NWFileInfoRecord();
        write("Dgn-Md@#" + c.number + "@Dgn~Mh", "h");
        loadDesignFile("x.dgn");
        if (c.model < 0) {
            EXPECT_EQ(loaded().modelCount, 0);
            continue;
        }
        EXPECT_EQ(loaded().modelCount, c.model + 1);
        EXPECT_NE(findModelSlot(loaded(), c.model), nullptr);
    }
}

TEST_F(Load, CachePatternsCountUtf16Units) {
    // "*" and "?" stand for UTF-16 units: the non-model pattern takes any name after "Dgn_Nm@$",
    // and a name of the right form with a non-ASCII character scans no cache number.
    write("Dgn-Md@#000000@Dgn~Mh", "h0");
    write("Dgn_Nm@$1", "one");
    // The name with the emoji scans as cache 2, stopping at the first non-digit; the é name counts
    // as a third entry but scans no number.
    write("Dgn_Nm@$2\xf0\x9f\x98\x80", "two");
    write("Dgn_Nm@$\xc3\xa9", "none");
    loadDesignFile("x.dgn");
    const ModelSlot& slot = loaded().caches.at(0);
    ASSERT_EQ(slot.nNonModelCaches, 3);
    EXPECT_EQ(text(slot.NonModelCaches[0]), "one");
    EXPECT_EQ(text(slot.NonModelCaches[1]), "two");
    EXPECT_EQ(text(slot.NonModelCaches[2]), "<none>");
}

// True when a file of the given path is mapped into this process.
bool isMapped(const std::filesystem::path& path) {
    // /proc/self/maps lists each mapping of the process, one per line with its file path, so a
    // text search for the path is enough here.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path.string()) != std::string::npos) return true;
    return false;
}

TEST_F(Load, WorkFilesAreReadWhenNoMappingIsToSpare) {
    const std::string big(70000, 'b');
    write("Dgn-Md@#000000@Dgn~Mh", "h0");
    write("Dgn-Md@#000000@Dgn_G@$1", big);
    loadDesignFile("x.dgn");
    EXPECT_TRUE(isMapped(area_ / "Dgn-Md@#000000@Dgn_G@$1"));

    // The test expects that emptying the record drops the first load's mapping, so the check after
    // the second load sees only what that load did.
    NWFileInfo = NWFileInfoRecord();
    // With a mapping budget of 0, the same 70000-byte cache must arrive by reading, with the same
    // bytes.
    workFiles.mappingBudget = 0;
    loadDesignFile("x.dgn");
    EXPECT_FALSE(isMapped(area_ / "Dgn-Md@#000000@Dgn_G@$1"));
    EXPECT_EQ(text(loaded().caches.at(0).GraphicCaches.at(0)), big);
}

}  // namespace
