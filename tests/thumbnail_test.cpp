// The thumbnail bitmap: the one-section layout test, the scan for property 17 of type 71, the
// checks of every length against the work file, the summary file's ownership by the run, and a
// bitmap that cannot be written whole.
#include "storage/thumbnail.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "platform/work_dir.h"
#include "tests/support/element_builder.h"

namespace {

struct Property {
    uint32_t id;
    fx::Bytes value;  // type word, then whatever follows
};

fx::Bytes clipboard(const fx::Bytes& data, uint32_t type = 71) {
    fx::Bytes v;
    fx::put32(v, 0, type);
    fx::put32(v, 4, uint32_t(data.size()));
    fx::putBytes(v, 8, data);
    return v;
}

// A property set with its one section at byte 48: the table, then the values in order.
fx::Bytes summary(const std::vector<Property>& properties) {
    fx::Bytes b(48, 0xEE);
    fx::put16(b, 0, 0xFFFE);
    size_t valueAt = 8 + 8 * properties.size();
    fx::put32(b, 52, uint32_t(properties.size()));
    for (size_t k = 0; k < properties.size(); ++k) {
        fx::put32(b, 56 + 8 * k, properties[k].id);
        fx::put32(b, 60 + 8 * k, uint32_t(valueAt));
        fx::putBytes(b, 48 + valueAt, properties[k].value);
        valueAt += properties[k].value.size();
    }
    b.resize(48 + valueAt, 0);
    fx::put32(b, 48, uint32_t(b.size() - 48));
    return b;
}

void writeFile(const std::string& name, const fx::Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool readFile(const std::string& name, std::string& content) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    content = s.str();
    return true;
}

class ThumbnailTest : public testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd = cwd;
        char tmpl[] = "/tmp/thumbnail_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        resetWorkFiles();
        newWorkArea();
        workFiles.workFileNames = {"Dgn-Md@Model", "$SummaryInformation"};
    }
    // A failed check in a death test's child removes the work area it shares with this process:
    // a test goes on in a new one.
    void newWorkArea() {
        ASSERT_TRUE(createWorkArea());
        summaryFile = workFiles.areaName + "/$SummaryInformation";
    }
    void TearDown() override {
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        resetWorkFiles();
    }
    std::string savedCwd, dir;
    std::string summaryFile;  // the summary-information work file in the run's work area
};

// The thumbnail written as a process that may write no file past limit bytes, as on a full disk;
// the run's own set-up makes such a write fail instead of raising SIGXFSZ.
void extractUnderFileSizeLimit(const char* bitmap, rlim_t limit) {
    ignoreFileSizeSignal();
    const struct rlimit lim = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &lim);
    extractThumbnail(bitmap);
}

std::string bitmapOf(const fx::Bytes& data) {
    std::string s = "BM";
    for (int i = 0; i < 4; ++i) s.push_back(char(uint8_t(data.size() >> (8 * i))));
    return s + std::string(data.begin(), data.end());
}

}  // namespace

TEST_F(ThumbnailTest, WritesTheFirstClipboardProperty17) {
    const fx::Bytes ten = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const fx::Bytes other = {0x78, 0x5E, 0, 1};
    const fx::Bytes fs = summary({{2, clipboard({9, 9})}, {17, clipboard(other, 70)}, {17, clipboard(ten)},
                                  {17, clipboard(other)}});
    writeFile(summaryFile, fs);
    writeFile("out.bmp", {'O', 'L', 'D', 'E', 'R', ' ', 'A', 'N', 'D', ' ', 'L', 'O', 'N', 'G', 'E', 'R', '!', '!'});
    extractThumbnail("out.bmp");
    std::string got;
    ASSERT_TRUE(readFile("out.bmp", got));
    EXPECT_EQ(got.size(), 16u);
    EXPECT_EQ(got, bitmapOf(ten));

    // An empty thumbnail still gives its six bytes.
    writeFile(summaryFile, summary({{17, clipboard({})}}));
    extractThumbnail("zero.bmp");
    ASSERT_TRUE(readFile("zero.bmp", got));
    EXPECT_EQ(got, std::string("BM\0\0\0\0", 6));
}

TEST_F(ThumbnailTest, NoBitmapAndTheOldOneUntouched) {
    const fx::Bytes pic = {1, 2, 3, 4};
    fx::Bytes padded = summary({{17, clipboard(pic)}});
    padded.insert(padded.end(), 4, 0);  // the section ends 4 bytes before the file

    fx::Bytes longL = summary({{17, clipboard(pic)}});
    fx::put32(longL, 48 + 16 + 4, 5);  // L one more than the bytes that follow

    fx::Bytes farValue = summary({{17, clipboard(pic)}});
    fx::put32(farValue, 60, 0x7FFFFFF0);  // the value's offset lies past the file

    fx::Bytes farTable = summary({{3, clipboard(pic)}});
    fx::put32(farTable, 52, 0x7FFFFFFF);  // a table that runs past the file

    fx::Bytes negative = summary({{17, clipboard(pic)}});
    fx::put32(negative, 52, 0xFFFFFFFF);

    fx::Bytes shortFile(55, 0);
    fx::put32(shortFile, 48, 7);

    const struct { const char* what; bool present; fx::Bytes summary; } cases[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"shorter than 56 bytes", true, shortFile},
        {"trailing padding", true, padded},
        {"section size past the file", true, [] {
             fx::Bytes b = summary({{17, clipboard({1})}});
             fx::put32(b, 48, uint32_t(b.size()));
             return b;
         }()},
        {"no property 17", true, summary({{16, clipboard(pic)}, {18, clipboard(pic)}})},
        {"property 17 of another type only", true, summary({{17, clipboard(pic, 30)}, {4, clipboard(pic)}})},
        {"L past the end", true, longL},
        {"value past the end", true, farValue},
        {"table past the end", true, farTable},
        {"negative count", true, negative},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(summaryFile.c_str());
        workFiles.workFileNames = {"Dgn-Md@Model"};
        if (c.present) {
            writeFile(summaryFile, c.summary);
            workFiles.workFileNames.push_back("$SummaryInformation");
        }
        writeFile("out.bmp", {'O', 'L', 'D'});
        extractThumbnail("out.bmp");
        std::string got;
        ASSERT_TRUE(readFile("out.bmp", got));
        EXPECT_EQ(got, "OLD");
        extractThumbnail("new.bmp");
        EXPECT_NE(access("new.bmp", F_OK), 0);
    }
}

TEST_F(ThumbnailTest, ScanGoesOnPastDamagedEntries) {
    const fx::Bytes pic = {5, 6, 7};
    // A first property 17 whose value lies past the file, then a sound one; the count claims
    // more pairs than the file holds, after the thumbnail.
    fx::Bytes b = summary({{17, clipboard({0})}, {17, clipboard(pic)}});
    fx::put32(b, 60, 0xFFFFFFF0);
    fx::put32(b, 52, 1000000);
    writeFile(summaryFile, b);
    extractThumbnail("out.bmp");
    std::string got;
    ASSERT_TRUE(readFile("out.bmp", got));
    EXPECT_EQ(got, bitmapOf(pic));
}

TEST_F(ThumbnailTest, OnlyASummaryFileThisRunWrote) {
    writeFile(summaryFile, summary({{17, clipboard({1, 2})}}));
    workFiles.workFileNames = {"Dgn-Md@Model"};  // not one of this run's work files
    extractThumbnail("out.bmp");
    EXPECT_NE(access("out.bmp", F_OK), 0);

    // A bitmap file that cannot be created: nothing happens.
    workFiles.workFileNames = {"$SummaryInformation"};
    extractThumbnail("no/such/dir/out.bmp");
    extractThumbnail("out.bmp");
    EXPECT_EQ(access("out.bmp", F_OK), 0);
    ASSERT_EQ(unlink("out.bmp"), 0);

    // A summary file beside the work area, in the work directory itself, is not the run's: the
    // run's own is gone, which ends the run.
    ASSERT_EQ(rename(summaryFile.c_str(), "$SummaryInformation"), 0);
    EXPECT_EXIT(extractThumbnail("out.bmp"), testing::ExitedWithCode(248),
                "failed check: opening the work file \\$SummaryInformation");
    EXPECT_NE(access("out.bmp", F_OK), 0);
}

TEST_F(ThumbnailTest, BitmapThatCannotBeWrittenWholeEndsTheRun) {
    writeFile(summaryFile, summary({{17, clipboard(fx::Bytes(100000, 0x42))}}));
    // A device that takes no byte stays as it is.
    EXPECT_EXIT(extractThumbnail("/dev/full"), testing::ExitedWithCode(248),
                "failed check: writing the bitmap file /dev/full: No space left on device");
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A file that the disk cannot take whole is removed.
    newWorkArea();
    writeFile(summaryFile, summary({{17, clipboard(fx::Bytes(100000, 0x42))}}));
    writeFile("big.bmp", {'O', 'L', 'D'});
    EXPECT_EXIT(extractUnderFileSizeLimit("big.bmp", 50000), testing::ExitedWithCode(248),
                "failed check: writing the bitmap file big.bmp");
    EXPECT_NE(access("big.bmp", F_OK), 0);
}

#ifdef DGNPROBE_BINARY
#include "tests/support/design_builder.h"
#include "tests/support/e2e.h"

TEST(ThumbnailRun, OnlyASeventhArgumentWritesTheBitmap) {
    const fx::Bytes dib = fx::clipboardDib(4, 2, 5);
    fx::DesignLayout layout;
    layout.models.push_back(fx::designModel(0, fx::buildModelHeader({})));
    layout.summaryInformation = fx::summaryInformation(dib);
    ASSERT_FALSE(fx::hasZlibMark(*layout.summaryInformation));
    const fx::Bytes design = fx::buildDesignFile(layout).bytes;

    const std::vector<std::string> six = {"d.dgn", "L", "0", "0", "0", "r.txt"};
    const struct { const char* what; std::vector<std::string> extra; bool bitmap; } cases[] = {
        {"six arguments", {}, false},
        {"seven arguments", {"t.bmp"}, true},
        {"eight arguments", {"t.bmp", "more"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::E2eSandbox box;
        box.put("work/d.dgn", design);
        std::vector<std::string> args = six;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        fx::E2eResult r = fx::runDgnprobeIn(box, args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(fx::fileExists(box.work() + "/t.bmp"), c.bitmap);
        if (c.bitmap) {
            EXPECT_EQ(fx::readFileText(box.work() + "/t.bmp"), bitmapOf(dib));
        }
    }

    // A bitmap the user names like one of the run's own work files is the user's file, in the
    // work directory beside the run's work area: the clean-up leaves it.
    fx::E2eSandbox box;
    box.put("work/d.dgn", design);
    std::vector<std::string> args = six;
    args.push_back("$SummaryInformation");
    fx::E2eResult r = fx::runDgnprobeIn(box, args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(fx::readFileText(box.work() + "/$SummaryInformation"), bitmapOf(dib));
    EXPECT_EQ(r.workFilesAfter, (std::vector<std::string>{"$SummaryInformation", "d.dgn"}));
}
#endif
