// Extents: which graphic elements a view extent takes in, how each one grows the box, and the
// view extent lines written over a model's graphic caches.
#include "report/extents.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

#include "report/levels.h"
#include "report/run_state.h"
#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace {

// captured returns what a print call writes to its FILE*.
const auto captured = fx::captureReport;
using fx::cacheOf;


using fx::Bytes;


// Builds a graphic element of the given type on a level with the given range. The arguments are
// all lows, then all highs.
Bytes graphic(uint16_t type, uint32_t level, int64_t xlow, int64_t ylow, int64_t zlow, int64_t xhigh, int64_t yhigh,
              int64_t zhigh) {
    Bytes e = fx::graphic(type);
    fx::setLevel(e, level);
    fx::setRange(e, xlow, ylow, zlow, xhigh, yhigh, zhigh);
    return e;
}

// The default range 1 to 6 ends up as "1,5,2,7,3,9": each stored high is low plus high, for
// example x is 1 and 1 + 4.
Bytes line(uint32_t level, int64_t xlow = 1, int64_t ylow = 2, int64_t zlow = 3, int64_t xhigh = 4, int64_t yhigh = 5,
           int64_t zhigh = 6) {
    return graphic(LINE_ELM, level, xlow, ylow, zlow, xhigh, yhigh, zhigh);
}

// Renders the accumulator as "rangeFirst: xlow,xhigh,ylow,yhigh,zlow,zhigh". Note this order
// differs from the helpers' argument order. A rangeFirst of 1 means no element has been taken yet;
// it becomes 0 with the first one.
std::string rangeText() {
    const Range3d& m = extentAccumulator.modelRange;
    return std::to_string(extentAccumulator.rangeFirst) + ": " + std::to_string(m.xlowlim) + "," +
           std::to_string(m.xhighlim) + "," + std::to_string(m.ylowlim) + "," + std::to_string(m.yhighlim) + "," +
           std::to_string(m.zlowlim) + "," + std::to_string(m.zhighlim);
}


class ExtentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAll();
        // Levels 5 (shown), 6 (not displayed) and 8 (shown; cleared in slot 1 of model 2's mask).
        LevelTable t;
        addLevelTable(t);
        for (auto [id, displayed] : {std::pair{5, 1}, std::pair{6, 0}, std::pair{8, 1}}) {
            LevelEntry l;
            l.levelId = id;
            l.name = "L" + std::to_string(id);
            l.displayed = displayed;
            addLevel(l);
        }
        ViewGroup g;
        g.modelNumber = 2;
        // Slot 1 is the one the tests pass as the last argument of the extent calls.
        LevelMaskRef& m = g.viewLevelsMasks[1];
        m.bits = {32, 0, 0, 0, 0x10, 0x00, 0x00, 0x00};  // level 5 set, level 8 clear
        m.nBytes = int32_t(m.bits.size());
        m.present = true;
        addViewGroup(g);
        // model2 matches the view group added above, so its levels and mask apply to the Growth
        // and printing tests.
        model2.modelNumber = 2;
    }
    void TearDown() override { clearAll(); }
    // The level tables, view groups, extent, run state and NWFileInfo are global. Clearing them
    // both before and after each test keeps one test's data out of the next.
    void clearAll() {
        freeLevelTables();
        freeViewGroups();
        resetExtent();
        resetRunState();
        NWFileInfo = NWFileInfoRecord();
    }
    ViewGroup model2;
};

TEST_F(ExtentsTest, Inclusion) {
    Bytes notGraphic = fx::element(LINE_ELM, 104);
    fx::setRange(notGraphic, 1, 2, 3, 4, 5, 6);
    // Adds header flags and replaces the display props, keeping the element's level and range.
    auto with = [](Bytes e, uint16_t flags, uint32_t props) {
        fx::addFlags(e, flags);
        fx::setProps(e, props);
        return e;
    };
    auto typed = [](uint16_t type, uint32_t level) { return graphic(type, level, 1, 2, 3, 4, 5, 6); };
    Bytes cutOff = line(0);
    // At 40 bytes the element header is complete but the display header is mostly cut off.
    cutOff.resize(40);  // the display header runs past the end of the cache

    struct Case {
        const char* what;
        Bytes element;
        int32_t model;
        bool included;
    } cases[] = {
        {"level 0", line(0), 2, true},
        {"level 0, class and type play no part", with(typed(DIMENSION_ELM, 0), 0, 1), 2, true},
        {"level 0 in a model without view groups", line(0), 9, true},
        {"level 0 invisible", with(line(0), 0, fx::P_INVISIBLE), 2, false},
        {"visible level", line(5), 2, true},
        {"level not displayed", line(6), 2, false},
        {"level cleared in the mask", line(8), 2, false},
        {"level missing from the tables", line(7), 2, false},
        {"model without view groups", line(5), 9, false},
        {"invisible", with(line(5), 0, fx::P_INVISIBLE), 2, false},
        {"class 1", with(line(5), 0, 1), 2, false},
        {"attribute", typed(ATTRIBUTE_ELM, 5), 2, false},
        {"text node", typed(TEXT_NODE_ELM, 5), 2, false},
        {"dimension", typed(DIMENSION_ELM, 5), 2, false},
        {"raster frame", typed(RASTER_FRAME_ELM, 5), 2, false},
        {"complex text", with(typed(TEXT_ELM, 5), fx::F_COMPLEX, 0), 2, false},
        {"simple text", typed(TEXT_ELM, 5), 2, true},
        {"complex component of another type", with(line(5), fx::F_COMPLEX, 0), 2, true},
        {"deleted", with(line(5), fx::F_DELETED, 0), 2, true},
        {"not a graphic element", notGraphic, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetExtent();
        ViewGroup vg;
        vg.modelNumber = c.model;
        accumulateViewExtent(cacheOf({c.element}), vg, 1);
        // Taken elements give the default line's box. Rejected ones leave rangeFirst at 1 and the
        // box zero.
        EXPECT_EQ(rangeText(), c.included ? "0: 1,5,2,7,3,9" : "1: 0,0,0,0,0,0");
    }
    // A display header cut by the end of the cache reads 0 where the cache has no bytes: a
    // visible level-0 element with an all-zero range.
    resetExtent();
    ViewGroup vg;
    vg.modelNumber = 2;
    accumulateViewExtent(cacheOf({cutOff}), vg, 1);
    EXPECT_EQ(rangeText(), "0: 0,0,0,0,0,0");
}

TEST_F(ExtentsTest, Growth) {
    struct Case {
        const char* what;
        std::vector<Bytes> elements;
        const char* range;
    } cases[] = {
        {"the first element is stored as it is", {line(0, 10, 20, 30, -4, -5, -6)}, "0: 10,6,20,15,30,24"},
        {"low plus high", {line(0, 10, 0, 0, 5, 0, 0)}, "0: 10,15,0,0,0,0"},
        {"x and y take both values of a later element",
         {line(0, 0, 0, 0, 10, 10, 0), line(0, 20, 20, 0, -25, -25, 0)},
         "0: -5,20,-5,20,0,0"},
        {"z is lowered by the low value and raised by the high value only",
         {line(0, 0, 0, 0, 0, 0, 10), line(0, 0, 0, 20, 0, 0, -25)},
         "0: 0,0,0,0,0,10"},
        {"a cell header's low y does not lower the box",
         {line(0, 0, 0, 0, 10, 10, 0), graphic(CELL_HEADER_ELM, 0, 0, -5, 0, 0, 3, 0)},
         "0: 0,10,-2,10,0,0"},
        {"a cell header's low y can raise it", {line(0, 0, 0, 0, 0, 0, 0), graphic(CELL_HEADER_ELM, 0, 0, 8, 0, 0, -9, 0)},
         "0: 0,0,-1,8,0,0"},
        {"signed values", {line(0), line(0, -1, 0, 0, 0, 0, 0)}, "0: -1,5,0,7,0,9"},
        {"the high value wraps in 64 bits", {line(0, INT64_MAX, 0, 0, 1, 0, 0)},
         "0: 9223372036854775807,-9223372036854775808,0,0,0,0"},
        {"no element", {}, "1: 0,0,0,0,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetExtent();
        accumulateViewExtent(cacheOf(c.elements), model2, 1);
        EXPECT_EQ(rangeText(), c.range);
    }

    resetExtent();
    // 35 bytes is one short of a whole element (36), so, like an empty block, it adds nothing.
    CacheBlock tiny = fx::cacheBlock(Bytes(35, 0xFF));
    accumulateViewExtent(tiny, model2, 1);
    accumulateViewExtent(CacheBlock(), model2, 1);
    EXPECT_EQ(rangeText(), "1: 0,0,0,0,0,0");
}

TEST_F(ExtentsTest, SavedViewExtent) {
    ViewRecord saved;
    saved.modelNumber = 2;
    savedViews.push_back(saved);
    savedViewsLevelsMask.resize(1);  // no mask: every shown level is visible
    Bytes invisible = line(5, 100, 100, 0, 1, 1, 0);
    fx::setProps(invisible, fx::P_INVISIBLE | 1);
    // Saved view 0 is checked against model 2's levels. The invisible element contributes x and y
    // 100..101, which sets both highs to 101.
    accumulateSavedViewExtent(cacheOf({line(0, -50, -50, 0, 0, 0, 0), line(5, 0, 0, 0, 10, 10, 0), line(6, 70, 0, 0, 0, 0, 0),
                                       invisible, graphic(CELL_HEADER_ELM, 5, 0, -5, 0, 0, 3, 0)}),
                              0);
    // Level 0 is not in the tables; the invisible class-1 element on level 5 counts; the cell
    // header's low y lowers the box.
    EXPECT_EQ(rangeText(), "0: 0,101,-5,101,0,0");

    resetExtent();
    // Only index 0 exists, so index 1 adds nothing and the extent stays unset.
    accumulateSavedViewExtent(cacheOf({line(5)}), 1);  // no such saved view
    EXPECT_EQ(rangeText(), "1: 0,0,0,0,0,0");
}

TEST_F(ExtentsTest, ViewExtentLinesOverTheModelsCaches) {
    DesignFileRecord file;
    ModelSlot two;
    two.loaded = 1;
    two.modelNumber = 2;
    two.GraphicCaches = {cacheOf({line(5, -3, 1, 0, 4, 1, 2)}), cacheOf({line(0, 10, -7, 0, 1, 1, 0)})};
    ModelSlot other;
    other.loaded = 1;
    other.modelNumber = 3;
    other.GraphicCaches = {cacheOf({line(0, -1000, -1000, 0, 0, 0, 0)})};
    // A copy of model 2's slot, marked not loaded. Its far-out element must stay out of the
    // extent.
    ModelSlot unloaded = two;
    unloaded.loaded = 0;
    unloaded.GraphicCaches = {cacheOf({line(0, 5000, 0, 0, 0, 0, 0)})};
    file.caches = {two, other, unloaded};
    NWFileInfo.files.push_back(file);
    NWFileInfo.numFiles = 1;

    ViewRecord saved;
    saved.modelNumber = 2;
    savedViews.push_back(saved);
    savedViewsLevelsMask.resize(1);

    runState.colorArg = 2;
    // Only model 2's loaded caches count. x -3..1 and 10..11 give -3,11; y 1..2 and -7..-6 give
    // -7,2; z 0..2 and 0..0 give 0,2.
    EXPECT_EQ(captured([&](std::FILE* f) { printViewExtent(f, model2, 1); }),
              "   view extent=-3,11,-7,2,0,2\r\n");
    // Only level 5 is in the tables, so the saved view takes the first element alone.
    EXPECT_EQ(captured([](std::FILE* f) { printSavedViewExtent(f, 0); }), "   view extent=-3,1,1,2,0,2\r\n");
    // There is no saved view 4, so nothing is printed.
    EXPECT_EQ(captured([](std::FILE* f) { printSavedViewExtent(f, 4); }), "");
    runState.colorArg = 3;
    EXPECT_EQ(captured([&](std::FILE* f) { printViewExtent(f, model2, 1); }), "");
    // The colorArg 3 call printed nothing, yet it still accumulated: the range is model 2's full
    // extent, not the saved view's.
    EXPECT_EQ(rangeText(), "0: -3,11,-7,2,0,2");
}

}  // namespace
