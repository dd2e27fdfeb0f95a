// The report body: whole model blocks for small design files built in memory, the units line,
// the model extent lines, the level-listing gate, the edit-field line and the data stops.
#include "report/model_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/design_file.h"
#include "platform/check.h"
#include "platform/work_dir.h"
#include "report/extents.h"
#include "report/levels.h"
#include "report/run_state.h"
#include "report/views.h"
#include "tests/support/model_fixture.h"

namespace {

// A graphic line on level 0, visible, with the given display-header range.
fx::Bytes visibleLine(int64_t xlow, int64_t ylow, int64_t zlow, int64_t xhigh, int64_t yhigh, int64_t zhigh) {
    fx::Bytes e = fx::graphic(LINE_ELM);
    fx::setRange(e, xlow, ylow, zlow, xhigh, yhigh, zhigh);
    return e;
}

// A design-file header element whose active line-style scale gives a scale line.
fx::Bytes lineStyleScale(double scale) {
    // The element is 312 bytes and the scale sits in its last 8. The reports show it as
    // "LINESTYLESCALE=" with two decimals, so 1.0 prints as " 1.00".
    fx::Bytes e = fx::element(DGNFIL_HEADER_ELM, 312);
    fx::putF64(e, 304, scale);
    return e;
}

// Only non-empty texts get a linkage, so an empty argument leaves that field absent. Ids 1, 2, 19
// and 20 carry the name, description, master-unit label and sub-unit label.
fx::Bytes named(fx::Bytes header, const std::string& name, const std::string& description,
                const std::string& master, const std::string& sub) {
    std::vector<fx::Bytes> links;
    if (!name.empty()) links.push_back(fx::stringLinkage(1, name));
    if (!description.empty()) links.push_back(fx::stringLinkage(2, description));
    if (!master.empty()) links.push_back(fx::stringLinkage(19, master));
    if (!sub.empty()) links.push_back(fx::stringLinkage(20, sub));
    fx::appendLinkages(header, links);
    return header;
}

// Wraps each cache in a block and sets the three counts from the vector sizes, so counts and
// vectors agree in every slot built here.
ModelSlot slotOf(int32_t n, const fx::Bytes& header, const std::vector<fx::Bytes>& nonModel,
                 const std::vector<fx::Bytes>& control, const std::vector<fx::Bytes>& graphic) {
    ModelSlot s = fx::modelSlot(n, fx::modelHeaderStream(header));
    for (const fx::Bytes& c : nonModel) s.NonModelCaches.push_back(fx::cacheBlock(c));
    for (const fx::Bytes& c : control) s.ControlCaches.push_back(fx::cacheBlock(c));
    for (const fx::Bytes& c : graphic) s.GraphicCaches.push_back(fx::cacheBlock(c));
    s.nNonModelCaches = int32_t(s.NonModelCaches.size());
    s.nControlCaches = int32_t(s.ControlCaches.size());
    s.nGraphicCaches = int32_t(s.GraphicCaches.size());
    return s;
}

// Run state, extent, work files, level tables and view groups are global, so they are reset around
// every test. TearDown also clears NWFileInfo so the last loaded design file does not outlive the
// test.
class ModelReport : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override {
        resetAll();
        NWFileInfo = NWFileInfoRecord();
    }
    static void resetAll() {
        resetRunState();
        resetExtent();
        resetWorkFiles();
        freeLevelTables();
        freeViewGroups();
    }

    // Loads the slots as the only design file. Its model count is one past the highest slot
    // number, so slots 0 and 2 give 3, and an empty list leaves the default.
    void load(std::vector<ModelSlot> slots) {
        NWFileInfo = NWFileInfoRecord();
        NWFileInfo.numFiles = 1;
        DesignFileRecord dp;
        dp.path = "test.dgn";
        for (const ModelSlot& s : slots)
            if (s.modelNumber + 1 > dp.modelCount) dp.modelCount = s.modelNumber + 1;
        dp.caches = std::move(slots);
        NWFileInfo.files.push_back(std::move(dp));
    }

    // Runs the report body at the given colour into a temporary file and returns its bytes.
    std::string run(int32_t color, DataStop expectedStop = STOP_NONE) {
        runState.colorArg = color;
        // Check mode is on only at colour 49, the one colour above 1 at which the level listing
        // appears.
        runState.checkMode = color == 49 ? 1 : 0;
        // The report goes to an anonymous temporary file, which is flushed and rewound before
        // reading so every byte written comes back.
        std::FILE* report = std::tmpfile();
        if (!report) {
            ADD_FAILURE() << "no temporary file";
            return std::string();
        }
        EXPECT_EQ(writeModelReports(report, color), expectedStop);
        std::fflush(report);
        std::string text;
        std::rewind(report);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, report)) > 0) text.append(buf, n);
        std::fclose(report);
        return text;
    }

    fx::ScratchDirectory dir;
    fx::ScopedTimeZone zone{"UTC0"};
};

// The lines of a block from the extent on, for a model with the default header fields.
std::string blockTail(const std::string& report) {
    // 19 is the length of "model type=normal\r\n". When that line is missing, the whole report is
    // returned.
    size_t at = report.find("model type=normal\r\n");
    return at == std::string::npos ? report : report.substr(at + 19);
}

}  // namespace

// Model 0 ignores its header range and prints each axis of its element as low, then low plus high:
// x 100 and 50 give 100,150, and y 200 and 60 give 200,260. Model 2 prints its header range with
// positive lows lowered to 0, so y 10..20 becomes 0,20, while x keeps -500. Yxtent repeats the
// printed y low.
TEST_F(ModelReport, WholeReportForModelsZeroAndTwo) {
    fx::Bytes h0 = named(fx::modelHeaderElement(), "Default", "", "m", "mm");
    // lastmodified prints the raw number right-aligned in nine characters, as the "        0"
    // lines show; longer numbers print whole.
    fx::putF64(h0, 136, 1234567890123.0);
    fx::setHeaderRange(h0, -9000, -9000, -9000, 9000, 9000, 9000);  // model 0 is never widened

    // The newline in the name comes out as CRLF in the report, and the 0xE9 byte passes through
    // unchanged.
    fx::Bytes h2 = named(fx::modelHeaderElement(), "Sheet\xE9\nA", "Second", "ft", "in");
    fx::setModelType(h2, 1);
    fx::setMasterUnits(h2, 10000.0, 3048.0);
    fx::putF64(h2, 112, 1.0);
    fx::putF64(h2, 120, 2.0);
    fx::putF64(h2, 128, 3.0);
    fx::setHeaderRange(h2, -500, 10, 5, 40, 20, 6);

    const fx::Bytes nonModel = fx::cache({fx::element(GROUP_DATA_ELM)});
    const fx::Bytes control = fx::cache({fx::element(GROUP_DATA_ELM)});
    const fx::Bytes graphic = fx::cache({visibleLine(100, 200, 0, 50, 60, 0)});
    load({slotOf(0, h0, {nonModel}, {control}, {graphic}), slotOf(2, h2, {nonModel}, {}, {})});
    // An edit-field count of 3 adds "3 edfields in cell" after model 0's block. Both counters end
    // at 0, so model 2's block gets no such line.
    runState.edCount = 3;
    runState.nonEdPos = 4;

    const std::string expected =
        "model name=Default\r\n"
        "model description=\r\n"
        "master unit label=m\r\n"
        "one master unit=3.3 feet\r\n"
        "uors per master=10000.000000\r\n"
        "sub unit label=mm\r\n"
        "global origin=(0.000000, 0.000000, 0.000000)\r\n"
        "model id=0\r\n"
        "lastmodified=1234567890123\r\n"
        "model type=normal\r\n"
        "Main  extent=100,150,200,260,0,0\r\n"
        "Yxtent=200\r\n"
        "3 edfields in cell\r\n"
        "model name=Sheet\xE9\r\nA\r\n"
        "model description=Second\r\n"
        "master unit label=ft\r\n"
        "one master unit=one foot\r\n"
        "uors per master=3048.000000\r\n"
        "sub unit label=in\r\n"
        "global origin=(1.000000, 2.000000, 3.000000)\r\n"
        "model id=2\r\n"
        "lastmodified=        0\r\n"
        "model type=sheet\r\n"
        " extent=-500,40,0,20,0,6\r\n"
        "Yxtent=0\r\n";
    EXPECT_EQ(run(10), expected);
    EXPECT_EQ(runState.edCount, 0);
    EXPECT_EQ(runState.nonEdPos, 0);
    EXPECT_EQ(workFiles.dumpFileNames, (std::vector<std::string>{"modelelm.0", "modelelm.2"}));
}

TEST_F(ModelReport, WholeReportWithoutModelZero) {
    fx::Bytes h1 = fx::modelHeaderElement();
    // 1000:304.8 gives 3048 uors per master, the same as 10000:3048, so the units line reads "one
    // foot".
    fx::setMasterUnits(h1, 1000.0, 304.8);
    // Model 1 joins this header range with its element. x 0..100 absorbs the element's 10..30, y
    // becomes -5..5 from -5 plus 10, and z becomes 0..1, giving 0,100,-5,5,0,1.
    fx::setHeaderRange(h1, 0, 0, 0, 100, 0, 0);
    fx::Bytes h3 = fx::modelHeaderElement();
    // Type 5 writes neither a model type line nor an extent line; only Yxtent=0 follows the id and
    // time stamp.
    fx::setModelType(h3, 5);
    // uors per master comes out 3048 × 10000 / 39370 = 774.193548, yet the units line reads survey
    // foot.
    fx::setMasterUnits(h3, 39370.0, 3048.0);
    fx::putF64(h3, 136, 5.0);

    // Only the first loaded slot's non-model caches are read: the 2.00 line must not appear.
    load({slotOf(1, h1, {fx::cache({lineStyleScale(1.0)})}, {fx::cache({lineStyleScale(3.0)})},
                 {fx::cache({visibleLine(10, -5, 1, 20, 10, 0)})}),
          slotOf(3, h3, {fx::cache({lineStyleScale(2.0)})}, {}, {})});
    runState.edCount = 1;
    runState.nonEdPos = 7;

    const std::string expected =
        "LINESTYLESCALE= 1.00\r\n"
        "model name=\r\n"
        "model description=\r\n"
        "master unit label=\r\n"
        "one master unit=one foot\r\n"
        "uors per master=3048.000000\r\n"
        "sub unit label=\r\n"
        "global origin=(0.000000, 0.000000, 0.000000)\r\n"
        "model id=1\r\n"
        "lastmodified=        0\r\n"
        "model type=normal\r\n"
        " extent=0,100,-5,5,0,1\r\n"
        "Yxtent=-5\r\n"
        "LINESTYLESCALE= 3.00\r\n"
        "model name=\r\n"
        "model description=\r\n"
        "master unit label=\r\n"
        "one master unit=one survey foot\r\n"
        "uors per master=774.193548\r\n"
        "sub unit label=\r\n"
        "global origin=(0.000000, 0.000000, 0.000000)\r\n"
        "model id=3\r\n"
        "lastmodified=        5\r\n"
        "Yxtent=0\r\n";
    EXPECT_EQ(run(10), expected);
    // A count of 1 writes nothing and carries on into the next model.
    EXPECT_EQ(runState.edCount, 1);
    EXPECT_EQ(runState.nonEdPos, 7);
}

// Numerator 39370 gives survey foot whatever the denominator. The 10000:3048 ratio, and 0 over
// 3048, give one foot. Everything else prints the foot count to one decimal: 1:1 as 3.3, and
// 3937:1200, just off the ratio, as 1.0. A zero numerator over 1 gives inf, and 0:0 gives -nan.
TEST_F(ModelReport, UnitsLine) {
    const struct {
        double numerator, denominator;
        const char* line;
    } cases[] = {
        {39370.0, 1.0, "one master unit=one survey foot"},
        {39370.0, 3048.0, "one master unit=one survey foot"},
        {10000.0, 3048.0, "one master unit=one foot"},
        {1000.0, 304.8, "one master unit=one foot"},
        {3937.0, 1200.0, "one master unit=1.0 feet"},
        {1.0, 1.0, "one master unit=3.3 feet"},
        {1000.0, 1.0, "one master unit=0.0 feet"},
        {0.0, 3048.0, "one master unit=one foot"},
        {0.0, 1.0, "one master unit=inf feet"},
        {0.0, 0.0, "one master unit=-nan feet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        fx::Bytes h = fx::modelHeaderElement();
        fx::setMasterUnits(h, c.numerator, c.denominator);
        load({slotOf(0, h, {}, {}, {})});
        const std::string report = run(10);
        size_t at = report.find("one master unit=");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(report.substr(at, report.find("\r\n", at) - at), c.line);
    }
}

// Model 0 uses only its elements' range and prefixes "Main ", while other models use the header
// range with positive lows lowered to 0. Element axes print low and low plus span, so z 9 and -20
// give 9,-11. The line is left out when the x or y span is not positive; z is not tested. Yxtent
// shows the y low either way.
TEST_F(ModelReport, ExtentLines) {
    const struct {
        const char* what;
        int32_t model;
        bool withElement;
        Range3d element;  // display-header range of the one visible line
        Range3d header;
        const char* tail;
    } cases[] = {
        {"model 0 without graphics", 0, false, {}, {-5, -5, -5, 5, 5, 5},
         "Yxtent=0\r\n\r\nNO graphic elements\r\n\r\n"},
        {"model 0 keeps its element range", 0, true, {1, 2, 3, 4, 5, 6}, {-5, -5, -5, 50, 50, 50},
         "Main  extent=1,5,2,7,3,9\r\nYxtent=2\r\n"},
        {"header range widened to contain 0", 5, false, {}, {10, 30, 7, 20, 40, 8},
         " extent=0,20,0,40,0,8\r\n"
         "Yxtent=0\r\n"},
        {"flat x", 4, false, {}, {0, -1, 0, 0, 1, 0}, "Yxtent=-1\r\n"},
        {"flat y", 0, true, {1, 2, 0, 4, 0, 0}, {}, "Yxtent=2\r\n"},
        {"low above high", 0, true, {1, 10, 0, 4, -20, 0}, {}, "Yxtent=10\r\n"},
        {"z not tested", 0, true, {1, 2, 9, 4, 5, -20}, {}, "Main  extent=1,5,2,7,9,-11\r\nYxtent=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture resets the extent once per test, not per case, so it is cleared here before
        // each case.
        resetExtent();
        fx::Bytes h = fx::modelHeaderElement();
        const Range3d& r = c.header;
        fx::setHeaderRange(h, r.xlowlim, r.ylowlim, r.zlowlim, r.xhighlim, r.yhighlim, r.zhighlim);
        std::vector<fx::Bytes> graphic;
        if (c.withElement) {
            const Range3d& e = c.element;
            graphic.push_back(fx::cache({visibleLine(e.xlowlim, e.ylowlim, e.zlowlim, e.xhighlim,
                                                     e.yhighlim, e.zhighlim)}));
        }
        load({slotOf(c.model, h, {}, {}, graphic)});
        EXPECT_EQ(blockTail(run(10)), c.tail);
    }
}

// The table element is on level 1, and its entry carries id 9 at byte 32 plus a name linkage.
// Colours 0, 1 and 49 list it; the other colours tried do not.
TEST_F(ModelReport, LevelListingOnlyAtColoursBelowTwoAndInCheckMode) {
    fx::Bytes table = fx::element(TABLE_ELM, 64);
    fx::setLevel(table, 1);
    fx::Bytes entry = fx::element(TABLE_ENTRY_ELM, 48);
    fx::put32(entry, 32, 9);
    fx::appendLinkages(entry, {fx::stringLinkage(1, "Walls")});
    const fx::Bytes nonModel = fx::cache({table, entry});
    const struct {
        int32_t color;
        bool listed;
    } cases[] = {{0, true}, {1, true}, {2, false}, {48, false}, {49, true}, {50, false}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        fx::Bytes h0 = fx::modelHeaderElement();
        fx::Bytes h1 = fx::modelHeaderElement();
        load({slotOf(0, h0, {nonModel}, {}, {}), slotOf(1, h1, {nonModel}, {}, {})});
        const std::string report = run(c.color);
        // The level tables are rebuilt once per call, so each model lists the level once.
        size_t first = report.find("level id=9\r\n");
        size_t second = first == std::string::npos ? first : report.find("level id=9\r\n", first + 1);
        EXPECT_EQ(first != std::string::npos, c.listed);
        EXPECT_EQ(second != std::string::npos, c.listed);
        if (c.listed) {
            // With listing on, the level appears once in each model's block, before and after
            // model 1's id line, and never a third time.
            EXPECT_LT(first, report.find("model id=1"));
            EXPECT_GT(second, report.find("model id=1"));
            EXPECT_EQ(report.find("level id=9\r\n", second + 1), std::string::npos);
        }
    }
}

TEST_F(ModelReport, DataStopsEndTheBodyAtOnce) {
    fx::Bytes good = fx::modelHeaderElement();
    fx::Bytes badType = fx::modelHeaderElement(4001);
    const std::string block0 =
        "model name=\r\n"
        "model description=\r\n"
        "master unit label=\r\n"
        "one master unit=3.3 feet\r\n"
        "uors per master=10000.000000\r\n"
        "sub unit label=\r\n"
        "global origin=(0.000000, 0.000000, 0.000000)\r\n"
        "model id=0\r\n"
        "lastmodified=        0\r\n"
        "model type=normal\r\n";
    {
        SCOPED_TRACE("header type above 4000 in the second model");
        load({slotOf(0, good, {}, {}, {}), slotOf(2, badType, {}, {}, {})});
        // Model 0 has no graphics, so its block ends with the NO graphic elements lines. Model 2's
        // type stop adds nothing to the report; its exit line goes only to the dump.
        EXPECT_EQ(run(10, STOP_MODEL_HEADER_TYPE), block0 + "Yxtent=0\r\n\r\nNO graphic elements\r\n\r\n");
    }
    {
        SCOPED_TRACE("header cache too short");
        ModelSlot shortSlot = slotOf(0, good, {}, {}, {});
        // 4131 zero bytes are one short of the 4132 the header reader needs. The dump is created
        // but left empty, and the report stays empty even with an edit-field count of 5.
        shortSlot.ModelCache = fx::cacheBlock(fx::Bytes(4131, 0));
        load({shortSlot});
        runState.edCount = 5;
        EXPECT_EQ(run(10, STOP_SHORT_MODEL_HEADER), "");
        EXPECT_EQ(fx::readFile("modelelm.0"), "");
    }
    {
        SCOPED_TRACE("unrecognised record in the first pass");
        // Type 1001 in the first non-model pass stops before any block is written, leaving only
        // the exit line.
        load({slotOf(0, good, {fx::cache({fx::element(1001)})}, {}, {})});
        EXPECT_EQ(run(10, STOP_UNRECOGNIZED_RECORD), "UNRECOGNIZED RECORD, EXIT\r\n");
    }
    {
        SCOPED_TRACE("unrecognised record in a control cache");
        // In a control cache the exit line follows Yxtent=0 directly, with no NO graphic elements
        // lines.
        load({slotOf(0, good, {}, {fx::cache({fx::element(1001)})}, {})});
        EXPECT_EQ(run(10, STOP_UNRECOGNIZED_RECORD),
                  block0 + "Yxtent=0\r\nUNRECOGNIZED RECORD, EXIT\r\n");
    }
    {
        SCOPED_TRACE("unwalkable graphic element: no edit-field line after it");
        load({slotOf(0, good, {}, {}, {fx::cache({fx::element(4001)})})});
        runState.edCount = 5;
        EXPECT_EQ(run(10, STOP_UNRECOGNIZED_ELEMENT), block0 + "Yxtent=0\r\nUNRECOGNIZED ELEMENT, EXIT\r\n");
        // The count stays 5 because the stop returns before the edit-field step.
        EXPECT_EQ(runState.edCount, 5);
    }
}

// Neither an empty slot list nor a slot marked unloaded writes anything, not even the line-style
// scale held in its non-model cache.
TEST_F(ModelReport, EmptyBodyWithoutLoadedSlots) {
    load({});
    EXPECT_EQ(run(0), "");
    ModelSlot unloaded = slotOf(0, fx::modelHeaderElement(), {fx::cache({lineStyleScale(1.0)})}, {}, {});
    unloaded.loaded = 0;
    load({unloaded});
    EXPECT_EQ(run(0), "");
}

TEST_F(ModelReport, MoreThanOneDesignFileFailsTheCheck) {
    load({});
    NWFileInfo.numFiles = 2;
    // With two design files the check fails and the process exits. The expected code is masked to
    // its low 8 bits because an exit status keeps only those, and the message must contain the
    // failed condition's text.
    EXPECT_EXIT(writeModelReports(nullptr, 10), ::testing::ExitedWithCode(FATAL_EXIT_CODE & 0xFF),
                "NWFileInfo.numFiles == 1");
}
