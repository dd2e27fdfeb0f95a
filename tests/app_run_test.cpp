// The built dgnprobe run end to end: the argument checks in their order, the number rule, the
// report file, the work directory from TEMP, "Not a V8 dgn file.", the check-mode frame and the
// totals, and the clean-up that deletes only what the run created (its private folder in the work
// directory).
#include "app/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/cfb_writer.h"
#include "tests/support/e2e.h"

namespace {

using fx::Bytes;
using fx::E2eEnv;
using fx::E2eSandbox;
using fx::TempMode;

// A refused argument list ends with one of these lines on standard output and the exit code shown
// beside it in the cases below. Terminal lines end with "\n" alone, while NOT_V8 below ends with
// "\r\n" because it is written into the report file.
const std::string USAGE = "Usage is dgnprobe v8dgnfilename levelname color weight style outfile [bitmapfile]. Exit...\n";
const std::string COLOR_RANGE = "color must be in range 0..255. Exit...\n";
const std::string WEIGHT_RANGE = "weight must be in range 0..31. Exit...\n";
const std::string STYLE_RANGE = "style must be in range 0..7. Exit...\n";
const std::string NOT_V8 = "Not a V8 dgn file.\r\n";
// The ten per-kind counts, then "#ALLELMS" with the same ten counts joined by ";". All are 0 for a
// design file without a model, so every run on minimalDesignFile ends its report with exactly this
// text.
const std::string TOTALS_0 =
    "0 Line #ELMS\r\n0 Curv #ELMS\r\n0 Cell #ELMS\r\n0 Text #ELMS\r\n0 Dimension #ELMS\r\n"
    "0 nShape #ELMS\r\n0 nComplex #ELMS\r\n0 n3d #ELMS\r\n0 nRast #ELMS\r\n0 nOther #ELMS\r\n"
    "#ALLELMS 0;0;0;0;0;0;0;0;0;0\r\n";

// The string's bytes without a terminating zero: "data" gives 4 bytes.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A design file with no model: the storage Dgn-Md holding one stream.
Bytes minimalDesignFile(const std::u16string& streamName = u"Dgn~Stream", const Bytes& data = text("data")) {
    // Root, then the storage "Dgn-Md", then one stream. That is enough for the design-file test on
    // the root, and there is no model storage whose elements could be counted.
    return fx::cfbWrite(fx::cfbRoot({fx::cfbStorage(u"Dgn-Md", {fx::cfbStream(streamName, data)})})).bytes;
}

// The size test comes first so that the compare position cannot wrap below zero when tail is
// longer than s.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The cases read as follows. Leading whitespace is skipped and one sign is allowed. Digits are
// read up to the first non-digit, and no digits at all still counts as in range with value 0. Any
// number of leading zeros is fine. A value outside int32 is refused, and 4294967345 (2^32 + 49)
// must fail rather than wrap to 49.
TEST(AppNumbers, ReadsDecimalsLikeTheFormattedScan) {
    struct Case {
        const char* text;
        bool inRange;
        int32_t value;
    } cases[] = {
        {"49", true, 49},        {"049", true, 49},     {" 49", true, 49},       {"\t\n49", true, 49},
        {"49.5", true, 49},      {"49x", true, 49},     {"+49", true, 49},       {"-1", true, -1},
        {"abc", true, 0},        {"", true, 0},         {"-", true, 0},          {"- 4", true, 0},
        {"0x31", true, 0},       {"2147483647", true, 2147483647},               {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"4294967345", false, 0},
        {"000000000000000000049", true, 49}, {"99999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The preset value shows whether a case that expects 0 really wrote 0.
        int32_t v = 12345;
        EXPECT_EQ(readDecimalArgument(c.text, v), c.inRange);
        // For an out-of-range case nothing is expected of v.
        if (c.inRange) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// The first failing check decides. Too few arguments gives 255, then colour 252, weight 251, style
// 250, and only then can the report fail to be created (254). Colour 256 with a report in a
// missing folder gives the colour message, so the report is not opened before the range checks.
TEST(AppArguments, ChecksCountThenColourWeightStyleThenReport) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    } cases[] = {
        {{}, 255, USAGE},
        {{"d.dgn", "L", "0", "0", "0"}, 255, USAGE},
        {{"d.dgn", "L", "256", "0", "0", "/no/such/dir/r.txt"}, 252, COLOR_RANGE},
        {{"d.dgn", "L", "-1", "99", "99", "r.txt"}, 252, COLOR_RANGE},
        {{"d.dgn", "L", "4294967345", "0", "0", "r.txt"}, 252, COLOR_RANGE},
        {{"d.dgn", "L", "49", "32", "0", "r.txt"}, 251, WEIGHT_RANGE},
        {{"d.dgn", "L", "0", "-1", "8", "r.txt"}, 251, WEIGHT_RANGE},
        {{"d.dgn", "L", "0", "0", "8", "r.txt"}, 250, STYLE_RANGE},
        {{"d.dgn", "L", "0", "0", "-1", "r.txt"}, 250, STYLE_RANGE},
        {{"d.dgn", "L", "0", "0", "0", "/no/such/dir/r.txt"}, 254, "Could not create /no/such/dir/r.txt. Exit...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        E2eSandbox box;
        fx::E2eResult r = fx::runDgnprobeIn(box, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        // No d.dgn exists here, and neither directory gains a file, so the run ends before the
        // design file is touched.
        EXPECT_TRUE(r.startFilesAfter.empty());
        EXPECT_TRUE(r.workFilesAfter.empty());
    }
}

// "letters" reads as 0, " 31x" as 31 and "7.9" as 7, all in range. Arguments after the seventh are
// ignored.
TEST(AppArguments, AcceptsRangeEndsAndTheNumberRule) {
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"d.dgn", "L", "255", "31", "7", "r.txt"}},
        {{"d.dgn", "L", "0", "0", "0", "r.txt"}},
        {{"d.dgn", "L", "letters", " 31x", "7.9", "r.txt"}},
        {{"d.dgn", "a level name with spaces", "1", "2", "3", "r.txt", "bitmap.bmp", "extra", "more"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        E2eSandbox box;
        box.put("work/d.dgn", minimalDesignFile());
        fx::E2eResult r = fx::runDgnprobeIn(box, c.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(endsWith(r.report, TOTALS_0)) << r.report;
        EXPECT_EQ(r.report.find("BADVEXA"), std::string::npos);
    }
}

TEST(AppRun, CheckModeFrameWithoutViolationsThenTotals) {
    // Every spelling that reads as 49 gives the frame, while 50 below gives totals alone. The
    // frame is two zero counts, each after an empty line.
    for (const char* colour : {"49", "049", " 49", "49abc", "49.5"}) {
        SCOPED_TRACE(colour);
        E2eSandbox box;
        box.put("work/d.dgn", minimalDesignFile());
        fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "TITLE", colour, "0", "0", "report.txt"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.report, "\r\nBADVEXABYLEVCOUNT 0\r\n\r\nBADVEXALVECOUNT 0\r\n" + TOTALS_0);
    }
    E2eSandbox box;
    box.put("work/d.dgn", minimalDesignFile());
    fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "TITLE", "50", "0", "0", "report.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.report, TOTALS_0);
}

// A relative design path is looked for in the work directory, and start/d.dgn, which is no
// compound file, is never read. The report is written in the starting directory. In the second
// sandbox the design file lies only in the starting directory, so the run reports NOT_V8 with exit
// 254.
TEST(AppRun, DesignFileFromWorkDirectoryReportFromStartingDirectory) {
    E2eSandbox box;
    box.put("work/d.dgn", minimalDesignFile());
    box.put("start/d.dgn", std::string("not a compound file"));
    fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"});
    EXPECT_EQ(r.exitCode, 0);
    // Apart from the report, the run leaves nothing behind in either directory.
    EXPECT_EQ(r.startFilesAfter, (std::vector<std::string>{"d.dgn", "r.txt"}));
    EXPECT_EQ(r.workFilesAfter, (std::vector<std::string>{"d.dgn"}));

    E2eSandbox other;
    other.put("start/d.dgn", minimalDesignFile());
    r = fx::runDgnprobeIn(other, {"d.dgn", "L", "0", "0", "0", "r.txt"});
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_EQ(r.report, NOT_V8);
}

// "Dgn-Md" counts only as a storage directly under the root, named with exactly that case. Each
// case gives exit 254, nothing on standard output and a report holding only NOT_V8.
TEST(AppRun, NotADesignFile) {
    struct Case {
        const char* what;
        std::string file;  // empty: no file
    };
    // Case::file is a string, so the writer's bytes are copied into one.
    auto asText = [](const fx::CfbNode& root) {
        Bytes b = fx::cfbWrite(root).bytes;
        return std::string(b.begin(), b.end());
    };
    std::vector<Case> all = {
        {"missing file", ""},
        {"not a compound file", std::string(2048, 'x')},
        {"root storage in another case", asText(fx::cfbRoot({fx::cfbStorage(u"dgn-md", {fx::cfbStream(u"s", text("x"))})}))},
        {"root stream named Dgn-Md", asText(fx::cfbRoot({fx::cfbStream(u"Dgn-Md", text("x"))}))},
        {"Dgn-Md one level down",
         asText(fx::cfbRoot({fx::cfbStorage(u"A", {fx::cfbStorage(u"Dgn-Md", {fx::cfbStream(u"s", text("x"))})})}))},
    };
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        E2eSandbox box;
        if (!c.file.empty()) box.put("work/d.dgn", c.file);
        fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "49", "0", "0", "r.txt"});
        EXPECT_EQ(r.exitCode, 254);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.report, NOT_V8);
        EXPECT_EQ(r.workFilesAfter, c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{"d.dgn"});
    }
}

// The design path is absolute, so only the work directory taken from TEMP can fail. Each case
// gives exit 249, a message on the error stream and a report file that exists but is empty. The
// report is therefore created before the work directory is entered.
TEST(AppRun, WorkDirectoryThatCannotBeEnteredEndsWithEmptyReport) {
    E2eSandbox box;
    box.put("work/d.dgn", minimalDesignFile());
    box.put("plain-file", std::string("x"));
    struct Case {
        const char* what;
        std::string temp;
    } cases[] = {
        {"empty", ""},
        {"missing", box.root() + "/missing"},
        {"not a directory", box.root() + "/plain-file"},
        {"too long", box.work() + std::string(5000, '/') + "."},
        {"too long name", box.root() + "/" + std::string(300, 'n')},
    };
    auto before = fx::snapshotTree(box.root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::E2eResult r = fx::runDgnprobeIn(box, {box.work() + "/d.dgn", "L", "0", "0", "0", "r.txt"},
                                            E2eEnv{TempMode::Value, c.temp, {}, 0});
        EXPECT_EQ(r.exitCode, 249);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
        EXPECT_TRUE(r.reportExists);
        EXPECT_EQ(r.report, "");
        ::unlink((box.start() + "/r.txt").c_str());
        EXPECT_EQ(fx::snapshotTree(box.root()), before);
    }
}

TEST(AppRun, WithoutTempTheWorkDirectoryIsTmp) {
    E2eSandbox box;
    if (box.root().rfind("/tmp/", 0) != 0) GTEST_SKIP() << "sandbox is not below /tmp";
    // The pid in the stream name makes the work file "Dgn-Md@e2e-<pid>" belong to this run alone.
    // A leftover of another run cannot be taken for it.
    std::string stream = "e2e-" + std::to_string(getpid());
    box.put("work/d.dgn", minimalDesignFile(fx::utf16(stream)));
    // Relative to /tmp: found only when /tmp is the work directory.
    std::string relative = box.root().substr(5) + "/work/d.dgn";
    fx::E2eResult r = fx::runDgnprobeIn(box, {relative, "L", "0", "0", "0", "r.txt"}, E2eEnv{TempMode::Unset, "", {}, 0});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.report, TOTALS_0);
    // Nothing of the run is left in /tmp, neither directly nor in a private folder (other runs may
    // have folders there of their own).
    EXPECT_FALSE(fx::fileExists("/tmp/Dgn-Md@" + stream));
    for (const std::string& folder : fx::privateFolders("/tmp"))
        EXPECT_FALSE(fx::fileExists("/tmp/" + folder + "/Dgn-Md@" + stream)) << folder;
}

// The work directory already holds files with work-file names: a stream of another model, a name
// with an extra "0", a plain file, and a symbolic link where "Dgn-Md@Dgn~Nm" would be written.
// After the run, with the report removed, the whole tree must equal the snapshot, so none of them
// is replaced or deleted.
TEST(AppRun, CleanUpDeletesOnlyWhatTheRunCreated) {
    E2eSandbox box;
    Bytes design = fx::cfbWrite(fx::cfbRoot({
        fx::cfbStream(u"\x0005SummaryInformation", text("summary")),
        fx::cfbStorage(u"Dgn-Md", {fx::cfbStorage(u"#000000", {fx::cfbStream(u"Dgn~Gc", text("g"))}), fx::cfbStream(u"Dgn~Nm", text("n"))}),
    })).bytes;
    box.put("work/d.dgn", design);
    box.put("work/Dgn-Md@#000001@Dgn~Mh", std::string("foreign, named like a work file"));
    box.put("work/Dgn-Md@#000000@Dgn~Gc0", std::string("foreign"));
    box.put("work/keep.txt", std::string("foreign"));
    box.put("outside.txt", std::string("outside"));
    // outside.txt must still read "outside" afterwards, so the work file is not written through
    // this link.
    ASSERT_EQ(symlink((box.root() + "/outside.txt").c_str(), (box.work() + "/Dgn-Md@Dgn~Nm").c_str()), 0);
    auto before = fx::snapshotTree(box.root());
    fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.report, TOTALS_0);
    ::unlink((box.start() + "/r.txt").c_str());
    EXPECT_EQ(fx::snapshotTree(box.root()), before);
}

TEST(AppRun, ReportThatCannotBeWrittenWholeIsAFailure) {
    E2eSandbox box;
    box.put("work/d.dgn", minimalDesignFile());
    // Writes to /dev/full fail. The run exits 248 with the path in its message, and the work
    // directory keeps only the design file.
    fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "/dev/full"});
    EXPECT_EQ(r.exitCode, 248);
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"});
}

TEST(AppRun, WorkFileThatCannotBeWrittenWholeEndsTheRun) {
    E2eSandbox box;
    // The 200000-byte stream passes the 100000-byte file-size limit set below. Writing
    // "Dgn-Md@big" then fails: exit 248, no totals, and the work files are gone.
    box.put("work/d.dgn", minimalDesignFile(u"big", Bytes(200000, 0x33)));
    E2eEnv env;
    env.fileSizeLimit = 100000;
    fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"}, env);
    EXPECT_EQ(r.exitCode, 248);
    EXPECT_NE(r.err.find("Dgn-Md@big"), std::string::npos) << r.err;
    EXPECT_EQ(r.report.find("#ALLELMS"), std::string::npos);
    EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"});
}

TEST(AppRun, ReportNamedLikeAWorkFileIsNeverReplaced) {
    E2eSandbox box;
    box.put("work/d.dgn", minimalDesignFile());
    // The report takes the name that the work file would have in the work directory. Both names
    // are left afterwards, and the report still ends with the totals.
    fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", box.work() + "/Dgn-Md@Dgn~Stream"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.report, TOTALS_0);
    EXPECT_EQ(r.workFilesAfter, (std::vector<std::string>{"Dgn-Md@Dgn~Stream", "d.dgn"}));
}

// An element the run does not recognise stops it with exit 1. The report keeps what was written up
// to then and ends with "UNRECOGNIZED ELEMENT, EXIT", without the frame or the totals even for
// colour 49.
TEST(AppRun, DataStopKeepsTheReportSoFarWithoutTotalsAndLeavesWorkFiles) {
    E2eSandbox box;
    Bytes design = fx::cfbWrite(fx::cfbRoot({fx::cfbStorage(u"Dgn-Md", {fx::cfbStorage(u"#000000", {
        fx::cfbStream(u"Dgn~Mh", fx::modelHeaderStream(fx::element(66, 200))),
        fx::cfbStorage(u"Dgn^G", {fx::cfbStream(u"\x0005" u"1", fx::cache({fx::graphic(4001)}))}),
    })})})).bytes;
    box.put("work/d.dgn", design);
    fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "49", "0", "0", "r.txt"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(endsWith(r.report, "UNRECOGNIZED ELEMENT, EXIT\r\n")) << r.report;
    EXPECT_EQ(r.report.find("BADVEXA"), std::string::npos);
    EXPECT_EQ(r.report.find("#ALLELMS"), std::string::npos);
    // The work files and the dump file stay in the run's private folder, the one new entry of the
    // work directory.
    const std::vector<std::string> folders = fx::privateFolders(box.work());
    ASSERT_EQ(folders.size(), 1u) << testing::PrintToString(r.workFilesAfter);
    EXPECT_EQ(r.workFilesAfter, (std::vector<std::string>{"d.dgn", folders[0]}));
    const std::vector<std::string> kept = fx::listDir(box.work() + "/" + folders[0]);
    // "Dgn^G" becomes "Dgn_G" and the U+0005 of "\x0005" "1" becomes "$", as work-file names map
    // them. "modelelm.0" is the dump file.
    for (const char* name : {"Dgn-Md@#000000@Dgn~Mh", "Dgn-Md@#000000@Dgn_G@$1", "modelelm.0"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(kept.begin(), kept.end(), name), kept.end());
    }
}

}  // namespace
