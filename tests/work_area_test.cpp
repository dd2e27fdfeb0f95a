// The run's private work folder, seen from outside: the run keeps every work file and dump file in
// a folder of its own inside the work directory, readable by its user alone; it removes the folder
// when it completes, fails a check or is ended by a signal, and leaves it only at a data stop.
// Entries that others put in the work directory are never read, changed or deleted, two runs in
// one work directory never meet, and a bitmap that cannot be written whole ends the run cleanly.
//
// Tests that need other users run as root and switch the run (and the planting process) to
// unprivileged ids; without root they skip, or check what one user can.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/design_builder.h"
#include "tests/support/e2e.h"
#include "tests/support/e2e_designs.h"

namespace {

using fx::Bytes;

using fx::busyFolder;
using fx::completed;
using fx::describeTree;
using fx::endsWith;
using fx::graphicCache;
using fx::isRoot;
using fx::modelHeader;
using fx::octal;
using fx::OTHER;
using fx::PLANTER;
using fx::pollFor;
using fx::RUNNER;
using fx::smallDesign;

// The work-file names of the streams of a design tree: storage path joined with "@", U+0005 as
// "$" and "^" as "_".
void workFileNames(const fx::CfbNode& node, const std::string& path, std::set<std::string>& out) {
    for (const fx::CfbNode& child : node.children) {
        std::string name;
        for (char c : fx::utf8(child.name)) name += c == '\x05' ? '$' : c == '^' ? '_' : c;
        const std::string joined = path.empty() ? name : path + "@" + name;
        if (child.storage)
            workFileNames(child, joined, out);
        else
            out.insert(joined);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(WorkArea, FilesPlantedByAnotherUserUnderTheRunsNamesAreIgnored) {
    if (!isRoot()) GTEST_SKIP() << "planting as another user and running as a third needs root";
    const fx::DesignLayout layout = smallDesign();
    ASSERT_FALSE(fx::hasZlibMark(*layout.summaryInformation));
    const Bytes design = fx::buildDesignFile(layout).bytes;
    std::set<std::string> names;
    workFileNames(fx::designTree(layout), "", names);
    ASSERT_TRUE(names.count("$SummaryInformation"));
    ASSERT_TRUE(names.count("Dgn-Md@#000000@Dgn_G@$1"));
    names.insert({"modelelm.0", "modelelm.1"});

    fx::E2eEnv env;
    env.uid = RUNNER;
    env.gid = RUNNER;
    auto argsFor = [](const fx::E2eSandbox& box) {
        return std::vector<std::string>{"d.dgn", "TITLE", "49", "0", "0", "r.txt", box.start() + "/t.bmp"};
    };

    // The same design file in an empty work directory of the run's user.
    fx::E2eSandbox clean;
    clean.shareWith(RUNNER, RUNNER);
    clean.put("work/d.dgn", design);
    ASSERT_EQ(::chown(clean.work().c_str(), RUNNER, RUNNER), 0);
    const fx::E2eResult expected = fx::runDgnprobeIn(clean, argsFor(clean), env);
    ASSERT_TRUE(completed(expected)) << expected.exitCode << " " << expected.err << "\n" << expected.report;
    const std::string expectedBitmap = fx::readFileText(clean.start() + "/t.bmp");
    ASSERT_FALSE(expectedBitmap.empty());
    EXPECT_EQ(fx::listDir(clean.work()), std::vector<std::string>{"d.dgn"});

    // A shared work directory where another user planted every name the run uses: read-only and
    // writable files, symbolic links (to a writable file of the planter and to nowhere), hard links
    // of a writable file, and a folder named like a private folder.
    fx::E2eSandbox box;
    box.shareWith(RUNNER, RUNNER);
    box.put("work/d.dgn", design);
    ASSERT_EQ(::chmod(box.work().c_str(), 01777), 0);
    const std::string work = box.work();
    const int planted = fx::runAs(PLANTER, PLANTER, [&]() -> int {
        ::umask(0);
        auto file = [&](const std::string& name, mode_t mode) {
            int fd = ::open((work + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
            std::string content = "planted as " + name + "\n";
            bool ok = fd >= 0 && ::write(fd, content.data(), content.size()) == ssize_t(content.size());
            return ::close(fd) == 0 && ok;
        };
        bool ok = file("target.txt", 0666) && file("original.txt", 0666) &&
                  ::mkdir((work + "/dgnprobe-zzzzzz").c_str(), 0777) == 0 && file("dgnprobe-zzzzzz/modelelm.0", 0666) &&
                  file("dgnprobe-yyyyyy", 0666);
        int i = 0;
        for (const std::string& name : names) {
            switch (i++ % 5) {
            case 0: ok = ok && file(name, 0444); break;
            case 1: ok = ok && file(name, 0666); break;
            case 2: ok = ok && ::symlink((work + "/target.txt").c_str(), (work + "/" + name).c_str()) == 0; break;
            case 3: ok = ok && ::symlink("/nonexistent/dgnprobe-target", (work + "/" + name).c_str()) == 0; break;
            case 4: ok = ok && ::link((work + "/original.txt").c_str(), (work + "/" + name).c_str()) == 0; break;
            }
        }
        return ok ? 0 : 1;
    });
    ASSERT_EQ(planted, 0);
    const auto before = describeTree(work);

    const fx::E2eResult r = fx::runDgnprobeIn(box, argsFor(box), env);
    EXPECT_EQ(r.exitCode, expected.exitCode);
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, expected.err);
    EXPECT_EQ(r.report, expected.report);
    EXPECT_EQ(fx::readFileText(box.start() + "/t.bmp"), expectedBitmap);
    EXPECT_EQ(describeTree(work), before);
}

TEST(WorkArea, DataStopLeavesAFolderOnlyItsUserCanRead) {
    const fx::DesignLayout layout = smallDesign(true);
    std::set<std::string> names;
    workFileNames(fx::designTree(layout), "", names);
    fx::E2eSandbox box;
    box.put("work/d.dgn", fx::buildDesignFile(layout).bytes);
    fx::E2eEnv env;
    env.fileMask = 0;  // the modes come from the run, not from a mask
    if (isRoot()) {
        box.shareWith(RUNNER, RUNNER);
        ASSERT_EQ(::chown(box.work().c_str(), RUNNER, RUNNER), 0);
        ASSERT_EQ(::chmod(box.work().c_str(), 0755), 0);
        env.uid = RUNNER;
        env.gid = RUNNER;
    }
    const uid_t runner = isRoot() ? RUNNER : ::geteuid();
    const fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"}, env);
    ASSERT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(endsWith(r.report, "UNRECOGNIZED ELEMENT, EXIT\r\n")) << r.report;

    const std::vector<std::string> folders = fx::privateFolders(box.work());
    ASSERT_EQ(folders.size(), 1u) << testing::PrintToString(r.workFilesAfter);
    EXPECT_EQ(r.workFilesAfter, (std::vector<std::string>{"d.dgn", folders[0]}));
    const std::string folder = box.work() + "/" + folders[0];
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(octal(st.st_mode), "0700");
    EXPECT_EQ(st.st_uid, runner);

    const std::vector<std::string> inside = fx::listDir(folder);
    for (const std::string& name : names) EXPECT_TRUE(std::count(inside.begin(), inside.end(), name)) << name;
    EXPECT_TRUE(std::count(inside.begin(), inside.end(), "modelelm.0"));
    for (const std::string& name : inside) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.count(name) || name.rfind("modelelm.", 0) == 0) << "a file that is no work or dump file";
        ASSERT_EQ(::lstat((folder + "/" + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u) << octal(st.st_mode);
        EXPECT_EQ(st.st_uid, runner);
    }

    if (!isRoot()) GTEST_SKIP() << "the modes were checked; trying them as another user needs root";
    // Another unprivileged user can neither list the folder nor open a file in it.
    const int denied = fx::runAs(OTHER, OTHER, [&]() -> int {
        int opened = 0;
        if (::open(folder.c_str(), O_RDONLY | O_DIRECTORY) >= 0 || errno != EACCES) ++opened;
        for (const std::string& name : inside)
            if (::open((folder + "/" + name).c_str(), O_RDONLY) >= 0 || errno != EACCES) ++opened;
        return opened;
    });
    EXPECT_EQ(denied, 0) << "entries another user could open (or that failed otherwise)";
    // Even with the folder opened up, the files stay closed to others.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const int deniedFiles = fx::runAs(OTHER, OTHER, [&]() -> int {
        int opened = 0;
        for (const std::string& name : inside)
            if (::open((folder + "/" + name).c_str(), O_RDONLY) >= 0 || errno != EACCES) ++opened;
        return opened;
    });
    EXPECT_EQ(deniedFiles, 0);
}

TEST(WorkArea, TwoRunsInOneWorkDirectoryAtOnceKeepApart) {
    // Two design files with the same stream names (so that shared work files would mix them) and
    // different content, a few MB each once inflated, each with its own thumbnail.
    fx::DesignLayout a, b;
    {
        fx::DesignModel m = fx::designModel(0, modelHeader("Alpha"));
        for (int i = 0; i < 4; ++i) m.graphicCaches.push_back(fx::packedCache(graphicCache(7000, i), 7700));
        a.models = {m};
        a.summaryInformation = fx::summaryInformation(fx::clipboardDib(64, 32, 1));
    }
    for (uint32_t n : {0u, 1u}) {
        fx::DesignModel m = fx::designModel(n, modelHeader("Beta " + std::to_string(n)));
        for (int i = 0; i < 3; ++i) m.graphicCaches.push_back(fx::packedCache(graphicCache(5000 + 1000 * int(n), 50 + i), 5500));
        m.graphicCaches.push_back(fx::plainStream(fx::cache({fx::textElement2d("TITLE of beta", 1)})));
        b.models.push_back(m);
    }
    b.summaryInformation = fx::summaryInformation(fx::clipboardDib(40, 48, 9));
    ASSERT_FALSE(fx::hasZlibMark(*a.summaryInformation));
    ASSERT_FALSE(fx::hasZlibMark(*b.summaryInformation));

    fx::E2eSandbox box;
    box.put("work/a.dgn", fx::buildDesignFile(a).bytes);
    box.put("work/b.dgn", fx::buildDesignFile(b).bytes);
    const std::vector<std::string> argsA = {"a.dgn", "TITLE", "0", "0", "0", "ra.txt", "a.bmp"};
    const std::vector<std::string> argsB = {"b.dgn", "TITLE", "49", "0", "0", "rb.txt", "b.bmp"};
    const std::vector<std::string> afterwards = {"a.bmp", "a.dgn", "b.bmp", "b.dgn"};

    const fx::E2eResult soloA = fx::runDgnprobeIn(box, argsA);
    const fx::E2eResult soloB = fx::runDgnprobeIn(box, argsB);
    ASSERT_TRUE(completed(soloA)) << soloA.err;
    ASSERT_TRUE(completed(soloB)) << soloB.err;
    ASSERT_NE(soloA.report, soloB.report);
    const std::string bitmapA = fx::readFileText(box.work() + "/a.bmp");
    const std::string bitmapB = fx::readFileText(box.work() + "/b.bmp");
    ASSERT_FALSE(bitmapA.empty());
    ASSERT_NE(bitmapA, bitmapB);
    ASSERT_EQ(soloB.workFilesAfter, afterwards);

    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ::unlink((box.work() + "/a.bmp").c_str());
        ::unlink((box.work() + "/b.bmp").c_str());
        // Alternate which run starts first.
        fx::E2eRun first = fx::startDgnprobeIn(box, round % 2 ? argsB : argsA);
        fx::E2eRun second = fx::startDgnprobeIn(box, round % 2 ? argsA : argsB);
        fx::E2eResult r1 = box.finish(first), r2 = box.finish(second);
        const fx::E2eResult& ra = round % 2 ? r2 : r1;
        const fx::E2eResult& rb = round % 2 ? r1 : r2;
        EXPECT_EQ(ra.exitCode, 0) << ra.err;
        EXPECT_EQ(rb.exitCode, 0) << rb.err;
        EXPECT_EQ(ra.err, "");
        EXPECT_EQ(rb.err, "");
        EXPECT_EQ(ra.report, soloA.report);
        EXPECT_EQ(rb.report, soloB.report);
        EXPECT_EQ(fx::readFileText(box.work() + "/a.bmp"), bitmapA);
        EXPECT_EQ(fx::readFileText(box.work() + "/b.bmp"), bitmapB);
        EXPECT_EQ(fx::listDir(box.work()), afterwards);
    }
}

TEST(WorkArea, BitmapOnAFullDeviceEndsTheRunAndLeavesTheDevice) {
    struct stat dev;
    if (::stat("/dev/full", &dev) != 0 || !S_ISCHR(dev.st_mode)) GTEST_SKIP() << "no /dev/full here";
    struct Case {
        const char* what;
        bool thumbnail;
        bool nodeInSandbox;  // a node of the same device in the run's own starting directory, which
                             // the run could remove if it wrongly tried
        int exitCode;
    } cases[] = {
        {"with a thumbnail", true, false, 248},
        {"without a thumbnail nothing is written", false, false, 0},
        {"the device's node where the run may remove files", true, true, 248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::DesignLayout layout = smallDesign();
        if (!c.thumbnail) layout.summaryInformation = fx::summaryInformation(std::nullopt, "no thumbnail");
        fx::E2eSandbox box;
        box.put("work/d.dgn", fx::buildDesignFile(layout).bytes);
        fx::E2eEnv env;
        if (isRoot()) {
            // Never as root: a run that wrongly removed its bitmap must not be able to remove
            // /dev/full.
            box.shareWith(RUNNER, RUNNER);
            ASSERT_EQ(::chown(box.work().c_str(), RUNNER, RUNNER), 0);
            env.uid = RUNNER;
            env.gid = RUNNER;
        }
        std::string device = "/dev/full";
        if (c.nodeInSandbox) {
            device = box.start() + "/full";
            if (::mknod(device.c_str(), S_IFCHR | 0666, dev.st_rdev) != 0)
                GTEST_SKIP() << "the other cases passed; a device node cannot be made here";
            ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
        }
        const fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt", device}, env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.thumbnail) {
            EXPECT_NE(r.err.find(device), std::string::npos) << r.err;
        } else {
            EXPECT_TRUE(completed(r)) << r.report;
            EXPECT_EQ(r.err, "");
        }
        struct stat st;
        ASSERT_EQ(::lstat(device.c_str(), &st), 0) << device << " was removed";
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, dev.st_rdev);
        EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"});
    }
}

TEST(WorkArea, BitmapCutShortByAFileSizeLimitIsRemoved) {
    // The thumbnail is larger than the limit, so its work file would fail under it too: the run
    // starts without a limit that matters, is stopped once its first dump file exists (every work
    // file written, the bitmap not yet begun), and goes on under a limit between the bitmap and
    // every file the run still writes.
    const Bytes dib = fx::clipboardDib(600, 600, 4);  // about 1 MB of bitmap
    constexpr long LIMIT = 256 * 1024;                // above the report and the dump files
    fx::DesignLayout layout;
    fx::DesignModel m = fx::designModel(0, modelHeader("Default"));
    for (int i = 0; i < 6; ++i) m.graphicCaches.push_back(fx::packedCache(graphicCache(20000, i), 22000));
    layout.models = {m};
    layout.summaryInformation = fx::summaryInformation(dib);
    ASSERT_FALSE(fx::hasZlibMark(*layout.summaryInformation));
    fx::E2eSandbox box;
    box.put("work/d.dgn", fx::buildDesignFile(layout).bytes);
    const std::string bitmap = box.start() + "/t.bmp";
    fx::E2eEnv env;
    env.fileSizeLimit = 1L << 32;

    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ::unlink(bitmap.c_str());
        fx::E2eRun run = fx::startDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt", bitmap}, env);
        // Busy polling (a guard of 60 s): the window between the first dump file and the bitmap is
        // short.
        bool dumpSeen = false;
        std::string folder;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!dumpSeen && std::chrono::steady_clock::now() < guard) {
            if (folder.empty()) {
                const std::vector<std::string> folders = fx::privateFolders(box.work());
                if (!folders.empty()) folder = box.work() + "/" + folders[0];
            }
            dumpSeen = !folder.empty() && fx::fileExists(folder + "/modelelm.0");
            if (!dumpSeen && ::waitpid(run.pid, &run.status, WNOHANG) == run.pid) {
                run.waited = true;
                break;
            }
        }
        if (dumpSeen) {
            ::kill(run.pid, SIGSTOP);
            int status = 0;
            ASSERT_EQ(::waitpid(run.pid, &status, WUNTRACED), run.pid);
            if (WIFSTOPPED(status)) {
                const bool early = !fx::fileExists(bitmap);
                const struct rlimit lim = {rlim_t(LIMIT), rlim_t(LIMIT)};
                const int limited = early ? ::prlimit(run.pid, RLIMIT_FSIZE, &lim, nullptr) : -1;
                const int limitError = errno;
                ::kill(run.pid, SIGCONT);
                fx::E2eResult r = box.finish(run);
                if (!early) continue;  // the run was past its bitmap already: try again
                ASSERT_EQ(limited, 0) << std::strerror(limitError);
                EXPECT_EQ(r.exitCode, 248) << r.err;
                EXPECT_NE(r.err.find(bitmap), std::string::npos) << r.err;
                EXPECT_FALSE(fx::fileExists(bitmap)) << "the partial bitmap is left";
                EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"});
                EXPECT_LT(r.report.size(), size_t(LIMIT));
                return;
            }
            run.waited = true;
            run.status = status;
        }
        // The run ended before it could be stopped; it must at least have completed.
        fx::E2eResult r = box.finish(run);
        ASSERT_TRUE(completed(r)) << r.exitCode << " " << r.err;
    }
    GTEST_SKIP() << "the run could not be stopped between its dump file and its bitmap";
}

// Starts a run on the design file d.dgn of box and waits until its private folder holds a file;
// false (the run reaped) when none appeared or the run ended first.
bool startBusyRun(const fx::E2eSandbox& box, fx::E2eRun& run, const fx::E2eEnv& env = {}) {
    run = fx::startDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt", "t.bmp"}, env);
    bool ended = false;
    const bool busy = pollFor([&] {
        if (::waitpid(run.pid, &run.status, WNOHANG) == run.pid) ended = run.waited = true;
        return ended || !busyFolder(box.work()).empty();
    });
    if (busy && !ended) return true;
    if (!ended) ::kill(run.pid, SIGKILL);
    box.finish(run);
    return false;
}

TEST(WorkArea, SignalsRemoveTheFolderAndEndTheRunBySameSignal) {
    const Bytes design = fx::buildDesignFile(fx::slowDesign()).bytes;  // unpacking takes a while

    // Those an operator sends, a timer's, a user signal, a real-time one and a CPU-time limit's.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGALRM, SIGVTALRM, SIGUSR1, SIGUSR2, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX,
                    SIGXCPU, SIGPWR}) {
        SCOPED_TRACE(strsignal(sig));
        fx::E2eSandbox box;
        box.put("work/d.dgn", design);
        const auto before = describeTree(box.work());
        fx::E2eRun run;
        ASSERT_TRUE(startBusyRun(box, run)) << "no private folder with a file in it appeared while the run went on";
        ::kill(run.pid, sig);
        const fx::E2eResult r = box.finish(run);
        EXPECT_EQ(r.termSignal, sig) << "exit " << r.exitCode << " " << r.err;
        EXPECT_EQ(r.exitCode, -1);
        EXPECT_EQ(describeTree(box.work()), before);
    }
}

TEST(WorkArea, CpuTimeLimitEndsTheRunBySignalAndLeavesNothing) {
    const Bytes design = fx::buildDesignFile(fx::slowDesign()).bytes;
    fx::E2eSandbox box;
    box.put("work/d.dgn", design);
    const auto before = describeTree(box.work());
    // The run starts a little short of its one second of processor time, so that it crosses the
    // limit while it unpacks.
    fx::E2eEnv env;
    env.cpuSeconds = 1;
    env.cpuSpentBeforeExec = 0.9;
    const fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt", "t.bmp"}, env);
    EXPECT_EQ(r.termSignal, SIGXCPU) << "exit " << r.exitCode << " " << r.err;
    EXPECT_EQ(describeTree(box.work()), before);
}

TEST(WorkArea, SignalIgnoredAtTheStartStaysIgnored) {
    const Bytes design = fx::buildDesignFile(fx::slowDesign()).bytes;
    const fx::E2eResult expected = fx::cleanRun(design, {"d.dgn", "L", "0", "0", "0", "r.txt", "t.bmp"});
    ASSERT_TRUE(completed(expected)) << expected.exitCode << " " << expected.err;
    for (int sig : {SIGHUP, SIGUSR1, SIGRTMIN + 1}) {
        SCOPED_TRACE(strsignal(sig));
        fx::E2eSandbox box;
        box.put("work/d.dgn", design);
        fx::E2eEnv env;
        env.ignoredSignals = {sig};
        fx::E2eRun run;
        ASSERT_TRUE(startBusyRun(box, run, env)) << "no private folder with a file in it appeared while the run went on";
        ::kill(run.pid, sig);
        const fx::E2eResult r = box.finish(run);
        EXPECT_TRUE(completed(r)) << "exit " << r.exitCode << ", signal " << r.termSignal << " " << r.err;
        EXPECT_EQ(r.report, expected.report);
        EXPECT_EQ(r.workFilesAfter, (std::vector<std::string>{"d.dgn", "t.bmp"}));
    }
}

TEST(WorkArea, FolderThatCannotBeCreatedEndsTheRunWithAnEmptyReport) {
    fx::E2eSandbox box;
    box.put("work/d.dgn", fx::buildDesignFile(smallDesign()).bytes);
    fx::E2eEnv env;
    if (isRoot()) {
        // The work directory stays root's: the run's user may enter it but not write in it.
        box.shareWith(RUNNER, RUNNER);
        ASSERT_EQ(::chmod(box.work().c_str(), 0755), 0);
        env.uid = RUNNER;
        env.gid = RUNNER;
    } else {
        ASSERT_EQ(::chmod(box.work().c_str(), 0555), 0);
    }
    const auto before = describeTree(box.work());
    const fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt", "t.bmp"}, env);
    EXPECT_EQ(r.exitCode, 249);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
    EXPECT_TRUE(r.reportExists);
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(describeTree(box.work()), before);
}

}  // namespace
