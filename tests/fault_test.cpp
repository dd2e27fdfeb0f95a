// Runs of the built program against a hostile work directory: a work file that cannot be written
// whole, foreign files sharing the directory, and symbolic links or hard links standing under the
// names of work files and dump files. The run keeps its files in a private folder of its own, so
// it must end as it says, report as it would in an empty work directory and touch nothing it did
// not create.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/design_builder.h"
#include "tests/support/e2e.h"

namespace {

using fx::Bytes;

const std::string FATAL_PREFIX = "dgnprobe: failed check: ";

// Everything in the sandbox but the report.
std::map<std::string, std::string> allButReport(const fx::E2eSandbox& box) {
    auto all = fx::snapshotTree(box.root());
    all.erase("start/r.txt");
    return all;
}

Bytes modelHeader() {
    fx::ModelHeaderFields f;
    f.suNumerator = 1000;
    f.uorsPerStorage = 10000;
    f.name = "Default";
    return fx::buildModelHeader(f);
}

// A design file of one model whose graphic cache unpacks to about 60 KB, stored plain or
// compressed.
Bytes designFile(bool compressed) {
    std::vector<Bytes> lines;
    for (int i = 0; i < 500; ++i) lines.push_back(fx::lineElement2d(0, 0, 100 + i, 50));
    Bytes graphics = fx::cache(lines);
    fx::DesignLayout design;
    design.nonModelCaches.push_back(fx::plainStream(fx::cache({fx::tableElement(1), fx::levelEntryElement(1, "Default")})));
    fx::DesignModel m = fx::designModel(0, modelHeader());
    m.graphicCaches.push_back(compressed ? fx::packedStream(graphics) : fx::plainStream(graphics));
    design.models = {m};
    return fx::buildDesignFile(design).bytes;
}

// The result of a run of file in an empty work directory.
fx::E2eResult cleanRun(const Bytes& file) {
    fx::E2eSandbox box;
    box.put("work/d.dgn", file);
    fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"});
    EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"});
    return r;
}

TEST(FaultTest, WorkFileThatCannotBeWrittenWholeEndsTheRun) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed cache" : "plain cache");
        fx::E2eSandbox box;
        const Bytes file = designFile(compressed);
        box.put("work/d.dgn", file);
        box.put("start/keep.txt", std::string("kept"));
        const auto before = allButReport(box);
        fx::E2eEnv env;
        env.fileSizeLimit = 16384;  // below the graphic cache, above every other stream and the report
        fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"}, env);
        EXPECT_EQ(r.exitCode, 248);
        EXPECT_EQ(r.err.rfind(FATAL_PREFIX + "writing the work file ", 0), 0u) << r.err;
        EXPECT_TRUE(r.reportExists);
        EXPECT_EQ(r.report, "");
        // The run's files and its folder are gone before the process ends.
        EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"});
        EXPECT_EQ(allButReport(box), before);
        EXPECT_EQ(fx::readFileText(box.work() + "/d.dgn"), std::string(file.begin(), file.end()));
    }
}

TEST(FaultTest, ForeignFilesInTheWorkDirectoryAreKept) {
    // A whole run, a run that is no design file, and a data stop (a graphic element of an
    // unrecognised type).
    Bytes stopFile;
    {
        fx::DesignLayout design;
        fx::DesignModel m = fx::designModel(0, modelHeader());
        Bytes bad = fx::graphic(4001, 104);
        m.graphicCaches.push_back(fx::plainStream(fx::cache({fx::lineElement2d(0, 0, 1, 1), bad})));
        design.models = {m};
        stopFile = fx::buildDesignFile(design).bytes;
    }
    struct Case {
        const char* what;
        Bytes file;
        int exitCode;
    } cases[] = {
        {"whole run", designFile(true), 0},
        {"not a design file", Bytes(600, 'x'), 254},
        {"data stop", stopFile, 1},
    };
    const std::map<std::string, std::string> foreign = {
        {"notes.txt", "someone else's notes"},
        {"modelelm.7", "a dump of another run"},
        {"Dgn-Md", "a file named like a storage"},
        {"Dgn-Md@#000000", "a file named like a model storage"},
        {"other.dgn", "another drawing"},
        {"r.txt", "a report of another run"},
        {"dgnprobe-abcdef", "a file named like a private folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::E2eSandbox box;
        box.put("work/d.dgn", c.file);
        for (const auto& [name, content] : foreign) box.put("work/" + name, content);
        ::mkdir((box.work() + "/sub").c_str(), 0700);
        box.put("work/sub/inner.txt", std::string("inner"));
        fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        for (const auto& [name, content] : foreign) EXPECT_EQ(fx::readFileText(box.work() + "/" + name), content) << name;
        EXPECT_EQ(fx::readFileText(box.work() + "/sub/inner.txt"), "inner");
        EXPECT_EQ(fx::readFileText(box.work() + "/d.dgn"), std::string(c.file.begin(), c.file.end()));
        // Nothing new in the work directory but, after a data stop, the run's private folder.
        std::vector<std::string> expected = {"d.dgn", "sub"};
        for (const auto& kv : foreign) expected.push_back(kv.first);
        const std::vector<std::string> folders = fx::privateFolders(box.work());
        EXPECT_EQ(folders.size(), c.exitCode == 1 ? 1u : 0u);
        expected.insert(expected.end(), folders.begin(), folders.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(r.workFilesAfter, expected);
    }
}

TEST(FaultTest, SymbolicLinksWhereWorkOrDumpFilesGoAreNotFollowed) {
    const Bytes file = designFile(true);
    const fx::E2eResult clean = cleanRun(file);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    // Names the run creates: the model's dump file and work files of the model header, the
    // graphic cache and the non-model cache.
    const char* const names[] = {"modelelm.0", "Dgn-Md@#000000@Dgn~Mh", "Dgn-Md@#000000@Dgn_G@$1", "Dgn_Nm@$1"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        fx::E2eSandbox box;
        box.put("work/d.dgn", file);
        box.put("target.txt", std::string("the link's target"));
        ASSERT_EQ(::symlink((box.root() + "/target.txt").c_str(), (box.work() + "/" + name).c_str()), 0);
        const auto before = allButReport(box);
        fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.report, clean.report) << "the link changed the run";
        EXPECT_EQ(fx::readFileText(box.root() + "/target.txt"), "the link's target");
        EXPECT_EQ(allButReport(box), before);
        struct stat st;
        ASSERT_EQ(::lstat((box.work() + "/" + name).c_str(), &st), 0) << "the link was removed";
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    }
}

TEST(FaultTest, HardLinkWhereAWorkFileGoesKeepsItsOtherName) {
    const Bytes file = designFile(true);
    const fx::E2eResult clean = cleanRun(file);
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    for (const char* name : {"modelelm.0", "Dgn-Md@#000000@Dgn_G@$1", "Dgn_Nm@$1"}) {
        SCOPED_TRACE(name);
        fx::E2eSandbox box;
        box.put("work/d.dgn", file);
        box.put("outside.txt", std::string("a file with a second name in the work directory"));
        ASSERT_EQ(::link((box.root() + "/outside.txt").c_str(), (box.work() + "/" + name).c_str()), 0);
        const auto before = allButReport(box);
        struct stat st;
        ASSERT_EQ(::stat((box.root() + "/outside.txt").c_str(), &st), 0);
        const ino_t inode = st.st_ino;
        fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.report, clean.report);
        EXPECT_EQ(allButReport(box), before);
        // Both names still stand for the one file.
        ASSERT_EQ(::lstat((box.work() + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(st.st_nlink, 2u);
    }
}

}  // namespace
