// Runs of the built program when the system fails under it: read errors of the design file, a
// design file that cannot be opened, file-size limits, a report pipe whose reader goes away,
// closed standard descriptors, a tight umask, a shared work directory or a private folder that
// others change, names planted in a shared folder, and single calls that fail on the bitmap, the
// private folder or its removal. A failure of the system is never taken for a property of the
// data: the run ends as a failed check (or by the signal), says why on standard error, and leaves
// nothing of its own behind, or says what it could not remove. The run never writes over its own
// inputs.
//
// Tests that need other users run as root and switch the run (and the planting process) to
// unprivileged ids; without root they skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/design_builder.h"
#include "tests/support/e2e.h"
#include "tests/support/e2e_designs.h"

namespace {

using fx::Bytes;
using fx::completed;
using fx::describeTree;

const std::string MESSAGE_PREFIX = "dgnprobe: ";
const std::string FATAL_PREFIX = "dgnprobe: failed check: ";
const std::string NOT_V8 = "Not a V8 dgn file.\r\n";

std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The first line of text that starts with prefix, without its line end; "" when there is none.
std::string lineStarting(const std::string& text, const std::string& prefix) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) return text.substr(at, end - at);
        at = end + 1;
    }
    return "";
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The environment of a run with the failing-calls library preloaded and its variables set. A
// sanitized build checks that its runtime comes first among the libraries, which a preloaded one
// defeats, so that check is turned off (keeping whatever else the test's environment asks of it).
fx::E2eEnv preloaded(const std::vector<std::pair<std::string, std::string>>& variables) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = asan && *asan ? std::string(asan) + ":verify_asan_link_order=0" : "verify_asan_link_order=0";
    fx::E2eEnv env;
    env.extra = {{"LD_PRELOAD", DGNPROBE_FAIL_CALLS_LIB}, {"ASAN_OPTIONS", asanOptions}};
    env.extra.insert(env.extra.end(), variables.begin(), variables.end());
    return env;
}

// Reads of path fail from the from-th on; countOut, when given, receives the number of reads seen.
fx::E2eEnv failingReads(const std::string& path, unsigned long long from, const std::string& countOut = "") {
    std::vector<std::pair<std::string, std::string>> variables = {{"FAIL_READS_PATH", path},
                                                                  {"FAIL_READS_FROM", std::to_string(from)}};
    if (!countOut.empty()) variables.push_back({"FAIL_READS_COUNT_OUT", countOut});
    return preloaded(variables);
}

// Every call of call (fstat, fcntl, ftruncate, unlinkat) on a path that pattern matches fails
// with err.
fx::E2eEnv failingCall(const std::string& call, const std::string& pattern, int err) {
    return preloaded({{"FAIL_CALL", call}, {"FAIL_CALL_MATCH", pattern}, {"FAIL_CALL_ERRNO", std::to_string(err)}});
}

// One model of three compressed caches of about 470 KB inflated, one plain cache of about 160 KB,
// and a thumbnail of about 1 MB.
fx::DesignLayout sizableDesign() {
    fx::DesignLayout d;
    d.nonModelCaches.push_back(fx::plainStream(fx::cache({fx::tableElement(1), fx::levelEntryElement(1, "Default")})));
    fx::DesignModel m = fx::designModel(0, fx::modelHeader("Default"));
    for (int i = 0; i < 3; ++i) m.graphicCaches.push_back(fx::packedCache(fx::graphicCache(3000, i), 3300));
    m.graphicCaches.push_back(fx::plainStream(fx::graphicCache(1000, 9)));
    d.models = {m};
    d.summaryInformation = fx::summaryInformation(fx::clipboardDib(600, 600, 4));
    return d;
}

// 60 models that each list a level table of 60 levels in check mode: a report of a few hundred
// KB, well above what a pipe holds.
fx::DesignLayout longReportDesign() {
    fx::DesignLayout d;
    std::vector<Bytes> levels = {fx::tableElement(1)};
    for (int i = 1; i <= 60; ++i) levels.push_back(fx::levelEntryElement(i, "Level " + std::to_string(i)));
    d.nonModelCaches.push_back(fx::plainStream(fx::cache(levels)));
    for (uint32_t n = 0; n < 60; ++n) {
        fx::DesignModel m = fx::designModel(n, fx::modelHeader("Model " + std::to_string(n)));
        m.graphicCaches.push_back(fx::plainStream(fx::cache({fx::lineElement2d(0, 0, 1, 1)})));
        d.models.push_back(m);
    }
    return d;
}

// A sandbox holding the design file work/d.dgn, a symbolic link start/link.dgn and a hard link
// start/hard.dgn to it.
void putDesignWithLinks(const fx::E2eSandbox& box, const Bytes& design) {
    box.put("work/d.dgn", design);
    const std::string path = box.work() + "/d.dgn";
    if (::symlink(path.c_str(), (box.start() + "/link.dgn").c_str()) != 0 ||
        ::link(path.c_str(), (box.start() + "/hard.dgn").c_str()) != 0)
        throw std::runtime_error("cannot link to " + path);
}

// An argument of a case table: one that starts with "/" is taken below the sandbox's root.
std::string inBox(const fx::E2eSandbox& box, const std::string& arg) {
    return !arg.empty() && arg[0] == '/' ? box.root() + arg : arg;
}

// What a test plants under a name for another user to meet.
enum PlantKind { PLANT_FIFO, PLANT_LINK, PLANT_FILE };

// Plants a FIFO, a symbolic link to linkTarget, or a file holding "planted" (all open to anyone)
// at path as user owner; false when it could not.
bool plantAs(uid_t owner, PlantKind kind, const std::string& path, const std::string& linkTarget = "") {
    return fx::runAs(owner, owner, [&]() -> int {
               ::umask(0);
               switch (kind) {
               case PLANT_FIFO: return ::mkfifo(path.c_str(), 0666) == 0 ? 0 : 1;
               case PLANT_LINK: return ::symlink(linkTarget.c_str(), path.c_str()) == 0 ? 0 : 1;
               case PLANT_FILE: {
                   const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                   const bool ok = fd >= 0 && ::write(fd, "planted", 7) == 7;
                   return ::close(fd) == 0 && ok ? 0 : 1;
               }
               }
               return 1;
           }) == 0;
}

// ---------------------------------------------------------------------------------------------

TEST(SystemFailure, ReadErrorOfTheDesignFileEndsTheRunAsAFailedCheck) {
    const Bytes design = fx::buildDesignFile(fx::smallDesign()).bytes;
    fx::E2eSandbox box;
    box.put("work/d.dgn", design);
    const std::string designPath = box.work() + "/d.dgn";
    const std::vector<std::string> args = {"d.dgn", "TITLE", "49", "0", "0", "r.txt", "t.bmp"};
    const fx::E2eResult clean = fx::runDgnprobeIn(box, args);
    ASSERT_TRUE(completed(clean)) << clean.exitCode << " " << clean.err;
    ASSERT_EQ(clean.workFilesAfter, (std::vector<std::string>{"d.dgn", "t.bmp"}));
    ::unlink((box.work() + "/t.bmp").c_str());

    // Preloaded, but no read fails: the clean run, and the number of reads of the design file.
    const std::string countPath = box.root() + "/reads.txt";
    const fx::E2eResult counted = fx::runDgnprobeIn(box, args, failingReads(designPath, 1ULL << 60, countPath));
    EXPECT_EQ(counted.exitCode, 0) << counted.err;
    EXPECT_EQ(counted.report, clean.report);
    EXPECT_EQ(counted.err, clean.err);
    ::unlink((box.work() + "/t.bmp").c_str());
    const unsigned long long reads = std::strtoull(fx::readFileText(countPath).c_str(), nullptr, 10);
    ASSERT_GE(reads, 4u) << "the header, the sector tables, the directory and the streams are read";

    // The first read (the header), the next ones (sector tables, directory), one in the middle
    // and the last one.
    for (unsigned long long k : std::set<unsigned long long>{1, 2, 3, reads / 2, reads}) {
        SCOPED_TRACE("read " + std::to_string(k) + " of " + std::to_string(reads) + " fails");
        const fx::E2eResult r = fx::runDgnprobeIn(box, args, failingReads(designPath, k));
        EXPECT_EQ(r.exitCode, 248) << r.err;
        EXPECT_EQ(r.err.rfind(FATAL_PREFIX + "reading ", 0), 0u) << r.err;
        const std::string line = lineStarting(r.err, FATAL_PREFIX);
        EXPECT_TRUE(contains(line, "d.dgn")) << r.err;
        EXPECT_TRUE(contains(line, std::strerror(EIO))) << r.err;
        EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"});
        EXPECT_EQ(fx::readFileText(designPath), asText(design));
    }
}

TEST(SystemFailure, DesignFileThatCannotBeOpenedIsNoDesignFileAndSaysWhy) {
    auto expectVerdict = [](const fx::E2eResult& r, const std::string& designArg, int err) {
        EXPECT_EQ(r.exitCode, 254) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.report, NOT_V8);
        const std::string line = lineStarting(r.err, MESSAGE_PREFIX);
        EXPECT_TRUE(contains(line, designArg)) << r.err;
        EXPECT_TRUE(contains(line, std::strerror(err))) << r.err;
    };
    {
        SCOPED_TRACE("missing");
        fx::E2eSandbox box;
        const fx::E2eResult r = fx::runDgnprobeIn(box, {"missing.dgn", "L", "0", "0", "0", "r.txt"});
        expectVerdict(r, "missing.dgn", ENOENT);
        EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{});
    }
    {
        // The fewest descriptors that let the run make its work area (below that it ends with 249)
        // are the ones it holds when it opens the design file, so that open finds none left.
        SCOPED_TRACE("no descriptor left");
        fx::E2eSandbox box;
        box.put("work/d.dgn", fx::buildDesignFile(fx::smallDesign()).bytes);
        fx::E2eResult r;
        fx::E2eEnv env;
        for (env.openFileLimit = 4; env.openFileLimit <= 64; ++env.openFileLimit) {
            r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"}, env);
            EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"}) << "limit " << env.openFileLimit;
            if (r.exitCode != 249) break;
        }
        SCOPED_TRACE("limit " + std::to_string(env.openFileLimit));
        expectVerdict(r, "d.dgn", EMFILE);
    }
}

TEST(SystemFailure, FileSizeLimitEndsTheRunAsAFailedCheckNotBySignal) {
    const fx::DesignLayout layout = sizableDesign();
    ASSERT_FALSE(fx::hasZlibMark(*layout.summaryInformation));
    const Bytes design = fx::buildDesignFile(layout).bytes;
    const std::vector<std::string> args = {"d.dgn", "TITLE", "0", "0", "0", "r.txt", "t.bmp"};
    fx::E2eSandbox clean;
    clean.put("work/d.dgn", design);
    const fx::E2eResult expected = fx::runDgnprobeIn(clean, args);
    ASSERT_TRUE(completed(expected)) << expected.exitCode << " " << expected.err;
    const std::string bitmap = fx::readFileText(clean.work() + "/t.bmp");
    ASSERT_GT(bitmap.size(), 1000000u);

    // The summary information's work file is as large as the bitmap, so every limit below the
    // bitmap fails at a work file.
    struct Case {
        long limit;
        int exitCode;
    } cases[] = {
        {4 * 1024, 248},          // below the model header's work file
        {64 * 1024, 248},         // above the small caches, below the large ones
        {200 * 1024, 248},        // above the plain cache, below the compressed ones
        {600 * 1024, 248},        // above every cache, below the summary information
        {8 * 1024 * 1024, 0},     // above everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        fx::E2eSandbox box;
        box.put("work/d.dgn", design);
        fx::E2eEnv env;
        env.fileSizeLimit = c.limit;
        const fx::E2eResult r = fx::runDgnprobeIn(box, args, env);
        EXPECT_EQ(r.termSignal, 0) << strsignal(r.termSignal);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.report, expected.report);
            EXPECT_EQ(fx::readFileText(box.work() + "/t.bmp"), bitmap);
            EXPECT_EQ(r.workFilesAfter, (std::vector<std::string>{"d.dgn", "t.bmp"}));
        } else {
            EXPECT_EQ(r.err.rfind(MESSAGE_PREFIX, 0), 0u) << r.err;
            EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"}) << "work files or a partial bitmap left";
        }
    }
}

TEST(SystemFailure, ReportPipeWhoseReaderGoesAwayEndsTheRunAndRemovesItsFiles) {
    const Bytes design = fx::buildDesignFile(longReportDesign()).bytes;
    const std::vector<std::string> args = {"d.dgn", "TITLE", "49", "0", "0", "/dev/stdout"};
    fx::E2eSandbox box;
    box.put("work/d.dgn", design);
    {
        std::vector<std::string> toFile = args;
        toFile[5] = "r.txt";
        const fx::E2eResult r = fx::cleanRun(design, toFile);
        ASSERT_TRUE(completed(r)) << r.exitCode << " " << r.err;
        ASSERT_GT(r.report.size(), 4u * 65536) << "the report must outgrow the pipe";
    }

    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    fx::E2eEnv env;
    env.stdoutFd = fds[1];
    fx::E2eRun run = fx::startDgnprobeIn(box, args, env);
    ::close(fds[1]);
    // Read the first line, then go away, as "| head -1" does.
    std::string firstLine;
    char c;
    while (::read(fds[0], &c, 1) == 1) {
        firstLine += c;
        if (c == '\n') break;
    }
    ::close(fds[0]);
    const fx::E2eResult r = box.finish(run);
    EXPECT_TRUE(!firstLine.empty() && firstLine.back() == '\n') << "the run ended before its first line: " << firstLine;
    EXPECT_TRUE(r.termSignal == SIGPIPE || r.exitCode == 248)
        << "exit " << r.exitCode << ", signal " << r.termSignal << ", " << r.err;
    if (r.exitCode == 248) {
        EXPECT_EQ(r.err.rfind(MESSAGE_PREFIX, 0), 0u) << r.err;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"});
}

TEST(SystemFailure, ReportNamingTheDesignFileIsRefused) {
    const Bytes design = fx::buildDesignFile(fx::smallDesign()).bytes;
    struct Case {
        const char* what;
        std::string designArg, reportArg;  // a relative report is taken from start/
    } cases[] = {
        {"the design file's path, design given relative", "d.dgn", "/work/d.dgn"},
        {"the design file's path, design given absolute", "/work/d.dgn", "/work/d.dgn"},
        {"a symbolic link to the design file", "d.dgn", "link.dgn"},
        {"a hard link of the design file", "d.dgn", "hard.dgn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::E2eSandbox box;
        putDesignWithLinks(box, design);
        const auto before = describeTree(box.root());
        const std::string reportArg = inBox(box, c.reportArg);
        const fx::E2eResult r = fx::runDgnprobeIn(box, {inBox(box, c.designArg), "TITLE", "49", "0", "0", reportArg});
        EXPECT_EQ(r.exitCode, 254);
        EXPECT_EQ(r.out, "Could not create " + reportArg + ". Exit...\n");
        EXPECT_EQ(r.err.rfind(MESSAGE_PREFIX, 0), 0u) << r.err;
        EXPECT_EQ(describeTree(box.root()), before) << "the design file, its links or the work directory changed";
    }
}

TEST(SystemFailure, BitmapNamingAnInputOfTheRunIsNotWritten) {
    const Bytes design = fx::buildDesignFile(fx::smallDesign()).bytes;
    const std::vector<std::string> args = {"d.dgn", "TITLE", "49", "0", "0", "r.txt"};
    fx::E2eResult expected;
    {
        // The report of a run without a bitmap, and a run that shows the thumbnail is there to be
        // written.
        fx::E2eSandbox clean;
        clean.put("work/d.dgn", design);
        expected = fx::runDgnprobeIn(clean, args);
        ASSERT_TRUE(completed(expected)) << expected.exitCode << " " << expected.err;
        std::vector<std::string> withBitmap = args;
        withBitmap.push_back("t.bmp");
        const fx::E2eResult written = fx::runDgnprobeIn(clean, withBitmap);
        ASSERT_EQ(written.report, expected.report);
        ASSERT_FALSE(fx::readFileText(clean.work() + "/t.bmp").empty());
    }
    struct Case {
        const char* what;
        std::string bitmapArg;  // a relative bitmap is taken from work/
    } cases[] = {
        {"the design file, relative", "d.dgn"},
        {"the design file, absolute", "/work/d.dgn"},
        {"a symbolic link to the design file", "/start/link.dgn"},
        {"a hard link of the design file", "/start/hard.dgn"},
        {"the report", "/start/r.txt"},
        {"a symbolic link to the report", "/start/report.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::E2eSandbox box;
        putDesignWithLinks(box, design);
        // The report as the run writes it, already in place, so that any other change shows.
        box.put("start/r.txt", expected.report);
        ASSERT_EQ(::symlink((box.start() + "/r.txt").c_str(), (box.start() + "/report.bmp").c_str()), 0);
        const auto before = describeTree(box.root());
        std::vector<std::string> a = args;
        a.push_back(inBox(box, c.bitmapArg));
        const fx::E2eResult r = fx::runDgnprobeIn(box, a);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.report, expected.report);
        EXPECT_NE(lineStarting(r.err, MESSAGE_PREFIX), "") << r.err;
        EXPECT_EQ(describeTree(box.root()), before) << "a bitmap was written over an input or beside it";
    }
}

TEST(SystemFailure, TightUmaskGivesTheCleanRun) {
    if (!fx::isRoot()) GTEST_SKIP() << "running as an unprivileged user needs root";
    const Bytes design = fx::buildDesignFile(fx::smallDesign()).bytes;
    const std::vector<std::string> args = {"d.dgn", "TITLE", "49", "0", "0", "r.txt", "t.bmp"};
    struct Outcome {
        fx::E2eResult result;
        std::string bitmap;
    };
    auto runUnder = [&](int mask) {
        fx::E2eSandbox box;
        box.shareWith(fx::RUNNER, fx::RUNNER);
        box.put("work/d.dgn", design);
        EXPECT_EQ(::chown(box.work().c_str(), fx::RUNNER, fx::RUNNER), 0);
        fx::E2eEnv env;
        env.uid = fx::RUNNER;
        env.gid = fx::RUNNER;
        env.fileMask = mask;
        Outcome o{fx::runDgnprobeIn(box, args, env), ""};
        o.bitmap = fx::readFileText(box.work() + "/t.bmp");
        return o;
    };
    const Outcome expected = runUnder(022);
    ASSERT_TRUE(completed(expected.result)) << expected.result.exitCode << " " << expected.result.err;
    ASSERT_FALSE(expected.bitmap.empty());
    for (int mask : {0177, 0377}) {
        SCOPED_TRACE("umask " + fx::octal(mode_t(mask)));
        const Outcome o = runUnder(mask);
        EXPECT_EQ(o.result.exitCode, 0) << o.result.err;
        EXPECT_EQ(o.result.err, expected.result.err);
        EXPECT_EQ(o.result.report, expected.result.report);
        EXPECT_EQ(o.bitmap, expected.bitmap);
        EXPECT_EQ(o.result.workFilesAfter, (std::vector<std::string>{"d.dgn", "t.bmp"}));
    }
}

TEST(SystemFailure, ClosedStandardDescriptorsKeepMessagesOutOfTheReport) {
    const fx::DesignLayout layout = fx::smallDesign();
    ASSERT_GT(layout.models[0].graphicCaches[0].data.size(), 16384u) << "a work file must exceed the limit";
    const Bytes design = fx::buildDesignFile(layout).bytes;
    struct Case {
        const char* what;
        bool missingWorkDir;  // else a work file that cannot be written whole
        int exitCode;
    } cases[] = {
        {"a work directory that cannot be entered", true, 249},
        {"a work file that cannot be written whole", false, 248},
    };
    for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(closed) + " closed, " + c.what);
            fx::E2eSandbox box;
            box.put("work/d.dgn", design);
            fx::E2eEnv env;
            env.closedFds = closed;
            if (c.missingWorkDir) {
                env.temp = fx::TempMode::Value;
                env.tempValue = box.root() + "/missing";
            } else {
                env.fileSizeLimit = 16384;  // below the compressed graphic caches, above the rest
            }
            const fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"}, env);
            EXPECT_EQ(r.termSignal, 0) << strsignal(r.termSignal);
            EXPECT_EQ(r.exitCode, c.exitCode);
            EXPECT_TRUE(r.reportExists);
            EXPECT_FALSE(contains(r.report, "dgnprobe")) << r.report;
            if (c.missingWorkDir) {
                EXPECT_EQ(r.report, "");
            }
            EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"});
            EXPECT_EQ(r.startFilesAfter, std::vector<std::string>{"r.txt"});
        }
    }
}

TEST(SystemFailure, BitmapNamePlantedInASharedWorkDirectoryIsLeftAlone) {
    if (!fx::isRoot()) GTEST_SKIP() << "planting as another user and running as a third needs root";
    const Bytes design = fx::buildDesignFile(fx::smallDesign()).bytes;
    struct Case {
        const char* what;
        PlantKind kind;
        bool says;  // a message on standard error is asked for
    } cases[] = {
        {"a symbolic link to a file of the run's user", PLANT_LINK, false},
        {"a file anyone may write", PLANT_FILE, true},
        {"a FIFO", PLANT_FIFO, true},  // last: a run that waits on it is ended by the test's timeout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::E2eSandbox box;
        box.shareWith(fx::RUNNER, fx::RUNNER);
        box.put("work/d.dgn", design);
        ASSERT_EQ(::chmod(box.work().c_str(), 01777), 0);
        const std::string mine = box.start() + "/mine.txt";
        box.put(mine, std::string("mine"));
        ASSERT_EQ(::chown(mine.c_str(), fx::RUNNER, fx::RUNNER), 0);
        const std::string planted = box.work() + "/t.bmp";
        ASSERT_TRUE(plantAs(fx::PLANTER, c.kind, planted, mine));
        const auto before = describeTree(box.root());

        fx::E2eEnv env;
        env.uid = fx::RUNNER;
        env.gid = fx::RUNNER;
        const fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "TITLE", "0", "0", "0", "r.txt", "t.bmp"}, env);
        EXPECT_TRUE(completed(r)) << r.exitCode << " " << r.err;
        if (c.says) {
            EXPECT_NE(lineStarting(r.err, MESSAGE_PREFIX), "") << r.err;
        }
        auto after = describeTree(box.root());
        after.erase("start/r.txt");
        EXPECT_EQ(after, before) << "the planted entry, the link's target or the work directory changed";
    }
}

TEST(SystemFailure, PrivateFolderRenamedAndReplacedDuringTheRun) {
    const Bytes design = fx::buildDesignFile(fx::slowDesign()).bytes;
    const std::vector<std::string> args = {"d.dgn", "L", "0", "0", "0", "r.txt"};
    const fx::E2eResult expected = fx::cleanRun(design, args);
    ASSERT_TRUE(completed(expected)) << expected.exitCode << " " << expected.err;
    std::vector<std::string> notCaught;
    for (bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "a replacement holding a file" : "an empty replacement");
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            fx::E2eSandbox box;
            box.put("work/d.dgn", design);
            fx::E2eRun run = fx::startDgnprobeIn(box, args);
            std::string folder;
            bool ended = false;
            const bool busy = fx::pollFor([&] {
                if (::waitpid(run.pid, &run.status, WNOHANG) == run.pid) ended = run.waited = true;
                if (!ended) folder = fx::busyFolder(box.work());
                return ended || !folder.empty();
            });
            if (!busy) {
                ::kill(run.pid, SIGKILL);
                box.finish(run);
                FAIL() << "no private folder with a file in it appeared";
            }
            if (!ended) {
                ::kill(run.pid, SIGSTOP);
                int status = 0;
                ASSERT_EQ(::waitpid(run.pid, &status, WUNTRACED), run.pid);
                if (!WIFSTOPPED(status)) {
                    run.waited = true;
                    run.status = status;
                    ended = true;
                }
            }
            if (ended) {
                const fx::E2eResult r = box.finish(run);
                ASSERT_TRUE(completed(r)) << r.exitCode << " " << r.err;
                continue;  // the run was done before it could be stopped: try again
            }
            caught = true;
            const bool replaced = ::rename(folder.c_str(), (box.work() + "/moved").c_str()) == 0 &&
                                  ::mkdir(folder.c_str(), 0700) == 0;
            const int replaceError = errno;
            if (replaced && withFile) box.put(folder + "/keep", std::string("kept"));
            const auto replacement = describeTree(folder);
            ::kill(run.pid, SIGCONT);
            const fx::E2eResult r = box.finish(run);
            ASSERT_TRUE(replaced) << std::strerror(replaceError);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.report, expected.report);
            struct stat st;
            EXPECT_TRUE(::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "the replacement folder is gone";
            EXPECT_EQ(describeTree(folder), replacement);
        }
        if (!caught) notCaught.push_back(withFile ? "with a file" : "empty");
    }
    if (!notCaught.empty()) GTEST_SKIP() << "the run could not be stopped while it unpacked: " << testing::PrintToString(notCaught);
}

TEST(SystemFailure, ReportNamePlantedInASharedFolderIsNotWritten) {
    if (!fx::isRoot()) GTEST_SKIP() << "planting as another user and running as a third needs root";
    const Bytes design = fx::buildDesignFile(fx::smallDesign()).bytes;
    struct Case {
        const char* what;
        PlantKind kind;
        bool ownFile;  // planted by the run's own user: the report replaces it
    } cases[] = {
        {"a symbolic link of another user to a file of the run's user", PLANT_LINK, false},
        {"a file of another user that anyone may write", PLANT_FILE, false},
        {"a file of the run's own user", PLANT_FILE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::E2eSandbox box;
        box.shareWith(fx::RUNNER, fx::RUNNER);
        box.put("work/d.dgn", design);
        ASSERT_EQ(::chown(box.work().c_str(), fx::RUNNER, fx::RUNNER), 0);
        const std::string shared = box.root() + "/shared";
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        const std::string mine = box.start() + "/mine.txt";
        box.put(mine, std::string("mine"));
        ASSERT_EQ(::chown(mine.c_str(), fx::RUNNER, fx::RUNNER), 0);
        const std::string report = shared + "/report.txt";
        ASSERT_TRUE(plantAs(c.ownFile ? fx::RUNNER : fx::PLANTER, c.kind, report, mine));
        const auto before = describeTree(box.root());

        fx::E2eEnv env;
        env.uid = fx::RUNNER;
        env.gid = fx::RUNNER;
        const fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "TITLE", "0", "0", "0", report}, env);
        if (c.ownFile) {
            EXPECT_TRUE(completed(r)) << r.exitCode << " " << r.err;
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.exitCode, 254) << r.err;
        EXPECT_EQ(r.out, "Could not create " + report + ". Exit...\n");
        EXPECT_EQ(r.err.rfind(MESSAGE_PREFIX + "the report file " + report, 0), 0u) << r.err;
        EXPECT_EQ(describeTree(box.root()), before) << "the planted entry, the link's target or the work directory changed";
    }
}

TEST(SystemFailure, BitmapThatCannotBePreparedLeavesNoFileOfTheRun) {
    const Bytes design = fx::buildDesignFile(fx::smallDesign()).bytes;
    const std::vector<std::string> args = {"d.dgn", "TITLE", "0", "0", "0", "r.txt", "t.bmp"};
    const fx::E2eResult expected = fx::cleanRun(design, args);
    ASSERT_TRUE(completed(expected)) << expected.exitCode << " " << expected.err;
    struct Case {
        const char* call;
        bool existing;  // a bitmap file was there before the run
    } cases[] = {
        {"fstat", false}, {"fcntl", false}, {"ftruncate", false}, {"ftruncate", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.existing ? " fails on a bitmap that was there" : " fails on a new bitmap"));
        fx::E2eSandbox box;
        box.put("work/d.dgn", design);
        if (c.existing) box.put("work/t.bmp", std::string("old bitmap"));
        const auto before = describeTree(box.work());
        const fx::E2eResult r = fx::runDgnprobeIn(box, args, failingCall(c.call, box.work() + "/t.bmp", EIO));
        EXPECT_TRUE(completed(r)) << r.exitCode << " " << r.err;
        EXPECT_EQ(r.report, expected.report);
        EXPECT_EQ(r.err, MESSAGE_PREFIX + "no bitmap written to t.bmp: " + std::strerror(EIO) + "\n");
        EXPECT_EQ(describeTree(box.work()), before) << "a new bitmap file stayed, or the old one changed";
    }
}

TEST(SystemFailure, PrivateFolderThatIsRefusedIsRemovedAndSaysWhy) {
    fx::E2eSandbox box;
    box.put("work/d.dgn", fx::buildDesignFile(fx::smallDesign()).bytes);
    const auto before = describeTree(box.work());
    const fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt", "t.bmp"},
                                              failingCall("fstat", box.work() + "/dgnprobe-??????", EIO));
    EXPECT_EQ(r.exitCode, 249) << r.err;
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.err, MESSAGE_PREFIX + "cannot create a work folder in the work directory \"" + box.work() +
                         "\": " + std::strerror(EIO) + "\n");
    EXPECT_EQ(describeTree(box.work()), before) << "the refused folder stayed";
}

TEST(SystemFailure, CleanUpThatTheSystemRefusesIsSaid) {
    const Bytes design = fx::buildDesignFile(fx::smallDesign()).bytes;
    const std::vector<std::string> args = {"d.dgn", "TITLE", "0", "0", "0", "r.txt"};
    const fx::E2eResult expected = fx::cleanRun(design, args);
    ASSERT_TRUE(completed(expected)) << expected.exitCode << " " << expected.err;
    struct Case {
        const char* what;
        std::string refused;  // below the private folder's path
        int err;
        std::vector<std::string> left;  // in the folder afterwards
    } cases[] = {
        {"the folder", "", EBUSY, {}},
        {"the dump files in it", "/modelelm.*", EPERM, {"modelelm.0", "modelelm.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::E2eSandbox box;
        box.put("work/d.dgn", design);
        const fx::E2eResult r =
            fx::runDgnprobeIn(box, args, failingCall("unlinkat", box.work() + "/dgnprobe-??????" + c.refused, c.err));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.report, expected.report);
        const std::vector<std::string> folders = fx::privateFolders(box.work());
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(fx::listDir(box.work() + "/" + folders[0]), c.left);
        EXPECT_EQ(r.err, MESSAGE_PREFIX + "cannot remove the work folder " + box.work() + "/" + folders[0] + ": " +
                             std::strerror(c.err) + "\n");
    }
}

}  // namespace
