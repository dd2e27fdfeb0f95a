// The element walk over graphic caches: the data stop, the counters, the once-per-run lines,
// the newest element time, cells and shared cells, cell scales, tag lines and the check-mode
// hand-over, with state carried from one cache to the next.
#include "report/element_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "elements/linkages.h"
#include "report/levels.h"
#include "report/run_state.h"
#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace {

using fx::CapturedReport;
using fx::cacheBlock;
using fx::cacheOf;





// Setting the 3D property is what makes the walk print model3d=1 the first time it meets such a
// graphic element.
fx::Bytes line3d() {
    fx::Bytes e = fx::graphic(LINE_ELM);
    fx::setProps(e, fx::P_3D);
    return e;
}

// A non-complex or complex 2D TEXT_ELM with its text and edit fields (start, length).
fx::Bytes text2d(const std::string& text, uint16_t flags = 0, const std::vector<std::pair<uint8_t, uint8_t>>& fields = {}) {
    // The text length goes at 110 and the field count at 168. The text starts at 170, and each
    // field takes three bytes: start, length and a zero. For example, "AB" with two fields needs
    // 170 + 2 + 6 = 178 bytes.
    fx::Bytes e = fx::graphic(TEXT_ELM, 170 + text.size() + 3 * fields.size());
    fx::addFlags(e, flags);
    fx::put16(e, 110, uint16_t(text.size()));
    fx::put16(e, 168, uint16_t(fields.size()));
    fx::putText(e, 170, text);
    size_t off = 170 + text.size();
    for (auto [start, length] : fields) {
        fx::put8(e, off++, start);
        fx::put8(e, off++, length);
        fx::put8(e, off++, 0);
    }
    return e;
}

// The name is carried by a string linkage with id 1, which is what the CELL name= and SHAREDCELL
// name= lines print.
fx::Bytes named(fx::Bytes e, const std::string& name) {
    fx::appendLinkages(e, {fx::stringLinkage(1, name)});
    return e;
}

// The cases expect the scale to be the length of (a, b): 3 and 4 give 5.000. They also expect
// values near 1 to snap to 1.000: 1.0007 prints 1.000, though plain three-decimal rounding gives
// 1.001, while 1.0012 prints 1.001.
fx::Bytes cellHeader(double a = 1, double b = 0) {
    fx::Bytes e = fx::graphic(CELL_HEADER_ELM, 176);
    fx::putF64(e, 168, a);
    fx::putF64(e, 160, b);
    return e;
}

// The order matches the enum in CountsEachElementByType, so a case can index the expected vector
// directly.
std::vector<int32_t> counters() {
    const RunState& s = runState;
    return {s.nLine, s.nCurv, s.nCell, s.nText, s.nDimension, s.nShape, s.nComplex, s.n3d, s.nRast, s.nOther};
}

class GraphicWalk : public ::testing::Test {
protected:
    void SetUp() override {
        resetRunState();
        levelTables.clear();
    }
    // The caches are walked in order into one capture, and runState is not reset between them. The
    // first stop other than STOP_NONE ends the walk and must equal expected; if there is no stop,
    // expected must be STOP_NONE.
    std::string walk(const std::vector<CacheBlock>& caches, DataStop expected = STOP_NONE) {
        CapturedReport r;
        for (const CacheBlock& c : caches) {
            DataStop stop = walkGraphicCache(r.f, c);
            if (stop != STOP_NONE) {
                EXPECT_EQ(stop, expected);
                return r.text();
            }
        }
        EXPECT_EQ(expected, STOP_NONE);
        return r.text();
    }
};

TEST_F(GraphicWalk, StopsAtAnElementItCannotWalk) {
    struct Case {
        uint16_t type;
        uint32_t storedSize;
        bool stops;
        int32_t nLine;
    };
    // A stored size of up to 500000 is still walked, and any larger size stops the walk. Types up
    // to 4000 are walked, and higher types stop it. When the walk stops, only the leading 3D line
    // has been counted, so nLine is 1.
    const Case cases[] = {
        {LINE_ELM, 500000, false, 2},  // walked; the cache ends inside it
        {LINE_ELM, 500001, true, 1},
        {LINE_ELM, 0xFFFFFFFF, true, 1},
        {4000, 16, false, 2},
        {4001, 16, true, 1},
        {0xFFFF, 16, true, 1},
        {LINE_ELM, 0, false, 3},  // taken as 16 words: the next element follows 36 bytes on
        {LINE_ELM, 15, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " size " + std::to_string(c.storedSize));
        resetRunState();
        fx::Bytes tested = fx::element(c.type);
        fx::setElementSize(tested, c.storedSize);
        CacheBlock cache = cacheOf({line3d(), tested, fx::element(LINE_ELM)});
        std::string report = walk({cache}, c.stops ? STOP_UNRECOGNIZED_ELEMENT : STOP_NONE);
        EXPECT_EQ(report, c.stops ? "model3d=1\r\nUNRECOGNIZED ELEMENT, EXIT\r\n" : "model3d=1\r\n");
        EXPECT_EQ(runState.nLine, c.nLine);
    }
    EXPECT_EQ(dataStopExitCode(STOP_UNRECOGNIZED_ELEMENT), 1);
}

// A cache shorter than 36 bytes yields no element and prints nothing. At exactly 36 bytes the
// header of the type 4001 element is read, and the walk stops.
TEST_F(GraphicWalk, NoElementInACacheTooShortForAHeader) {
    fx::Bytes bad = fx::cache({fx::element(4001)});
    CapturedReport r;
    EXPECT_EQ(walkGraphicCache(r.f, cacheBlock(fx::Bytes(bad.begin(), bad.begin() + 35))), STOP_NONE);
    EXPECT_EQ(walkGraphicCache(r.f, cacheBlock(fx::Bytes())), STOP_NONE);
    EXPECT_EQ(r.text(), "");
    EXPECT_EQ(walkGraphicCache(r.f, cacheBlock(fx::Bytes(bad.begin(), bad.begin() + 36))), STOP_UNRECOGNIZED_ELEMENT);
}

TEST_F(GraphicWalk, CountsEachElementByType) {
    enum { LINE, CURV, CELL, TEXT, DIM, SHAPE, COMPLEX, N3D, RAST, OTHER, NONE };
    struct Case {
        uint16_t type;
        int counter;
    };
    // Types in the NONE group leave every counter at zero, but they are still walked without a
    // stop.
    const Case cases[] = {
        {3, LINE},   {4, LINE},   {22, LINE},  {36, LINE},   {11, CURV},  {15, CURV},  {16, CURV},  {21, CURV},
        {2, CELL},   {35, CELL},  {7, TEXT},   {17, TEXT},   {33, DIM},   {6, SHAPE},  {12, COMPLEX},
        {14, COMPLEX}, {13, N3D}, {18, N3D},   {19, N3D},    {23, N3D},   {24, N3D},   {25, N3D},   {26, N3D},
        {27, N3D},   {28, N3D},   {87, RAST},  {90, RAST},   {5, OTHER},  {8, OTHER},  {9, OTHER},  {10, OTHER},
        {34, OTHER}, {37, OTHER}, {38, OTHER}, {39, OTHER},  {44, OTHER}, {66, OTHER}, {95, OTHER}, {96, OTHER},
        {0, NONE},   {1, NONE},   {20, NONE},  {29, NONE},   {32, NONE},  {40, NONE},  {88, NONE},  {89, NONE},
        {91, NONE},  {94, NONE},  {97, NONE},  {4000, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        resetRunState();
        runState.colorArg = 3;
        walk({cacheOf({fx::element(c.type)})});
        std::vector<int32_t> expected(10, 0);
        if (c.counter != NONE) expected[c.counter] = 1;
        EXPECT_EQ(counters(), expected);
    }
}

TEST_F(GraphicWalk, CountsDeletedComponentsAndSkippedTexts) {
    fx::Bytes deleted = fx::graphic(LINE_ELM);
    fx::addFlags(deleted, fx::F_DELETED);
    fx::Bytes component = fx::graphic(ARC_ELM);
    fx::addFlags(component, fx::F_COMPLEX);
    walk({cacheOf({deleted, component, fx::element(SHARED_CELL_ELM)}), cacheOf({text2d("A"), text2d("B")})});
    // The deleted line, the complex arc component, the shared cell and both texts after it are all
    // counted, even though those texts are skipped in the report.
    EXPECT_EQ(counters(), (std::vector<int32_t>{1, 1, 1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST_F(GraphicWalk, CountersWrapWithoutOverflow) {
    runState.nLine = INT32_MAX;
    walk({cacheOf({fx::element(LINE_ELM)})});
    // The cases expect the counter to wrap from INT32_MAX to INT32_MIN.
    EXPECT_EQ(runState.nLine, INT32_MIN);
}

TEST_F(GraphicWalk, OncePerRunLinesAndNewestTimeAcrossCaches) {
    fx::Bytes notGraphic = fx::element(LINE_ELM, 104);
    fx::setProps(notGraphic, fx::P_3D);
    fx::setLastModified(notGraphic, 2);
    fx::Bytes flat = fx::graphic(LINE_ELM);
    fx::setLastModified(flat, 5);
    fx::Bytes solid = line3d();
    fx::setLastModified(solid, std::nan(""));
    fx::Bytes laterSolid = line3d();
    fx::setLastModified(laterSolid, 0);
    fx::Bytes older = fx::element(ARC_ELM);
    fx::setLastModified(older, 3);
    // The non-graphic element does not print model3d=1 even though it has the 3D property. Across
    // both caches, the newest time is 5: NaN, 0, 3 and 2 do not replace it.
    EXPECT_EQ(walk({cacheOf({notGraphic, flat, solid}), cacheOf({laterSolid, older})}), "model3d=1\r\n");
    EXPECT_EQ(runState.model3dPrinted, 1);
    EXPECT_EQ(runState.newestModified, 5);
    // model3dPrinted survives from the walk above, so the line is not printed a second time.
    EXPECT_EQ(walk({cacheOf({line3d()})}), "");

    resetRunState();
    fx::Bytes negative = fx::element(LINE_ELM);
    fx::setLastModified(negative, -4);
    walk({cacheOf({negative})});
    // A negative time leaves newestModified at 0.
    EXPECT_EQ(runState.newestModified, 0);
}

TEST_F(GraphicWalk, InRoadsLineOnce) {
    fx::Bytes marked = fx::graphic(LINE_ELM);
    fx::appendLinkages(marked, {fx::userLinkage(INROADS_LINKAGE_ID_1, {0, 0})});
    fx::Bytes alsoMarked = fx::element(ARC_ELM);
    fx::appendLinkages(alsoMarked, {fx::userLinkage(INROADS_LINKAGE_ID_2, {0, 0})});
    struct Case {
        int32_t color;
        std::string expected;
    };
    // Colour 2 prints the line, colours 3 and 48 do not, and colour 49 in check mode does.
    // inRoadsFound is set either way, and the line appears once although two elements are marked.
    const Case cases[] = {{2, "\r\nINROADS FILE\r\n"}, {3, ""}, {48, ""}, {49, "\r\nINROADS FILE\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        resetRunState();
        runState.colorArg = c.color;
        runState.checkMode = c.color == 49;
        EXPECT_EQ(walk({cacheOf({fx::element(LINE_ELM), marked}), cacheOf({alsoMarked})}), c.expected);
        EXPECT_EQ(runState.inRoadsFound, 1);
    }

    resetRunState();
    fx::Bytes second = fx::element(LINE_ELM);
    // An InRoads linkage placed after a string linkage is not found.
    fx::appendLinkages(second, {fx::stringLinkage(1, "x"), fx::userLinkage(INROADS_LINKAGE_ID_1, {0, 0})});
    EXPECT_EQ(walk({cacheOf({second})}), "");
    EXPECT_EQ(runState.inRoadsFound, 0);
}

TEST_F(GraphicWalk, CellNameAndScale) {
    struct Case {
        std::string name;
        fx::Bytes cell;
        int32_t color;
        std::string expected;
    };
    fx::Bytes deleted = named(cellHeader(3, 4), "D");
    fx::addFlags(deleted, fx::F_DELETED);
    // The name is printed at colours 0, 1 and 2, and the scale at colours 1, 2, 3 and 49. A
    // deleted cell or an unnamed one prints no scale.
    const Case cases[] = {
        {"just above 1", named(cellHeader(1.0007, 0), "C1"), 1, "CELL name=C1\r\nCELL scale=1.000\r\n"},
        {"just below 1", named(cellHeader(0, 0.9995), "C1"), 1, "CELL name=C1\r\nCELL scale=1.000\r\n"},
        {"past the snap", named(cellHeader(1.0012, 0), "C1"), 1, "CELL name=C1\r\nCELL scale=1.001\r\n"},
        {"3 and 4", named(cellHeader(3, 4), "C1"), 2, "CELL name=C1\r\nCELL scale=5.000\r\n"},
        {"colour 0", named(cellHeader(3, 4), "C1"), 0, "CELL name=C1\r\n"},
        {"colour 3", named(cellHeader(3, 4), "C1"), 3, "CELL scale=5.000\r\n"},
        {"check mode", named(cellHeader(0.5, 0), "C1"), 49, "CELL scale=0.500\r\n"},
        {"deleted", deleted, 1, "CELL name=D\r\n"},
        {"unnamed", cellHeader(3, 4), 1, "CELL name=\r\n"},
        {"unnamed, colour 3", cellHeader(3, 4), 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRunState();
        runState.colorArg = c.color;
        EXPECT_EQ(walk({cacheOf({c.cell})}), c.expected);
    }
}

TEST_F(GraphicWalk, ShortCellHeaderReadsOnlyItsOwnBytes) {
    fx::Bytes shortCell = named(fx::graphic(CELL_HEADER_ELM), "S");
    fx::Bytes filler = fx::element(0, 400);
    // The short header lacks bytes 160 to 175. Filling the next element with 0x40 makes any read
    // past the header give a nonzero scale, but the expected scale is 0.000.
    for (size_t i = 32; i < filler.size(); ++i) filler[i] = 0x40;
    runState.colorArg = 1;
    EXPECT_EQ(walk({cacheOf({shortCell, filler})}), "CELL name=S\r\nCELL scale=0.000\r\n");
}

TEST_F(GraphicWalk, SharedCellSkipsTextsAcrossCaches) {
    fx::Bytes skippedWithFields = text2d("WBS 2", fx::F_COMPLEX, {{1, 1}});
    // WBS 1, WBS 2 and WBS 4 are not reported, while WBS 3 (after the text node) and WBS 5 (after
    // the cell header) are. The skip state carries across caches.
    std::string report = walk({
        cacheOf({fx::element(SHARED_CELL_ELM), text2d("WBS 1")}),
        cacheOf({skippedWithFields, fx::element(TEXT_NODE_ELM), text2d("WBS 3")}),
        cacheOf({fx::element(SHARED_CELL_ELM), text2d("WBS 4")}),
        cacheOf({cellHeader(), text2d("WBS 5")}),
    });
    EXPECT_EQ(report,
              "SHAREDCELL name=\r\nWBSTEXT wbs 3\r\nSHAREDCELL name=\r\nCELL name=\r\nWBSTEXT wbs 5\r\n");
    // All five texts and the text node are counted. The ed fields of the skipped text do not reach
    // edCount.
    EXPECT_EQ(runState.nText, 6);
    EXPECT_EQ(runState.nCell, 3);
    EXPECT_EQ(runState.edCount, 0);
    EXPECT_EQ(runState.skipTexts, 0);
}

TEST_F(GraphicWalk, SharedCellName) {
    runState.colorArg = 2;
    EXPECT_EQ(walk({cacheOf({named(fx::graphic(SHARED_CELL_ELM), "SC")})}), "SHAREDCELL name=SC\r\n");
    runState.colorArg = 3;
    EXPECT_EQ(walk({cacheOf({named(fx::graphic(SHARED_CELL_ELM), "SC")})}), "");
    // skipTexts stays set when the walk ends right after a shared cell.
    EXPECT_EQ(runState.skipTexts, 1);
}

TEST_F(GraphicWalk, CellHeaderClosesThePreviousCell) {
    const std::vector<fx::Bytes> cell = {cellHeader(), text2d("AB", fx::F_COMPLEX, {{1, 1}, {2, 1}}),
                                         text2d("x", fx::F_COMPLEX)};
    // The fields of "AB" are printed as they are met. The summary, two ed fields with a non-ed
    // text at element 3 of the cell, is printed only when the next cell header arrives, and then
    // both counters are reset.
    EXPECT_EQ(walk({cacheOf(cell), cacheOf({cellHeader()})}),
              "CELL name=\r\n, string=<<A<<B>>\r\n2 edfields in cell, non-ed-text at pos 3\r\nCELL name=\r\n");
    EXPECT_EQ(runState.edCount, 0);
    EXPECT_EQ(runState.nonEdPos, 0);

    resetRunState();
    // At colour 3 the summary line is left out, but the counters are still reset by the next
    // header.
    runState.colorArg = 3;
    EXPECT_EQ(walk({cacheOf(cell)}), ", string=<<A<<B>>\r\n");
    EXPECT_EQ(runState.edCount, 2);
    EXPECT_EQ(runState.nonEdPos, 3);
    EXPECT_EQ(walk({cacheOf({cellHeader()})}), "");
    EXPECT_EQ(runState.edCount, 0);
    EXPECT_EQ(runState.nonEdPos, 0);

    resetRunState();
    runState.edCount = 2;
    // With no non-ed text position, the summary leaves out its second part.
    EXPECT_EQ(walk({cacheOf({cellHeader()})}), "2 edfields in cell\r\nCELL name=\r\n");
}

TEST_F(GraphicWalk, TagLinesFromLevelTwo) {
    fx::Bytes tag = fx::element(ATTRIBUTE_ELM, 256);
    for (int32_t color : {0, 1}) {
        runState.colorArg = color;
        // Colours 0 and 1 print no tag lines.
        EXPECT_EQ(walk({cacheOf({tag})}), "");
    }
    runState.colorArg = 2;
    EXPECT_EQ(walk({cacheOf({tag})}),
              ", tagset=\"\", tag=\"\", default value=\"\", value=\"\"\r\n"
              ", tag for element with uniqueID=-1\r\n");
}

TEST_F(GraphicWalk, CheckModeSeesEveryGraphicElement) {
    // This element would give colour 0 if it were checked, but it is not graphic. Only the deleted
    // shape, the complex component (weight 2) and the type 20 element (colour 1) are counted.
    fx::Bytes notGraphic = fx::element(LINE_ELM, 104);  // colour 0 were it checked
    fx::Bytes deletedShape = fx::graphic(SHAPE_ELM);
    fx::addFlags(deletedShape, fx::F_DELETED);
    fx::setColor(deletedShape, 5);
    fx::Bytes component = fx::graphic(LINE_ELM);
    fx::addFlags(component, fx::F_COMPLEX);
    fx::setColor(component, -1);
    fx::setWeight(component, 2);
    fx::Bytes unnamedType = fx::graphic(20);
    fx::setColor(unnamedType, 1);
    const std::vector<CacheBlock> caches = {cacheOf({notGraphic, deletedShape}), cacheOf({component, unnamedType})};

    runState.colorArg = 49;
    runState.checkMode = 1;
    walk(caches);
    // There are no level tables in this test, so the level name in the message is empty.
    EXPECT_EQ(runState.badByLevelMessage, "BAD_VEXA_BYLEVEL SHAPE_ELM on level  has color 5");
    EXPECT_EQ(runState.badByLevelCount, 3);

    resetRunState();
    runState.colorArg = 49;
    // Without checkMode, a colour argument of 49 alone does no checking.
    walk(caches);
    EXPECT_EQ(runState.badByLevelCount, 0);
}

TEST_F(GraphicWalk, ModelGraphicsWalksTheModelsCaches) {
    DesignFileRecord file;
    ModelSlot other, wanted, unloaded;
    other.loaded = 1;
    other.modelNumber = 1;
    other.GraphicCaches = {cacheOf({fx::element(ARC_ELM)})};
    wanted.loaded = 1;
    wanted.modelNumber = 2;
    wanted.GraphicCaches = {cacheOf({fx::element(LINE_ELM)}), cacheOf({fx::element(LINE_ELM)})};
    unloaded.modelNumber = 2;
    unloaded.GraphicCaches = {cacheOf({fx::element(SHAPE_ELM)})};
    file.caches = {other, wanted, unloaded};
    NWFileInfo.numFiles = 1;
    NWFileInfo.files = {file};
    CapturedReport r;
    // Only a loaded slot with model number 2 is walked, and both of its caches are walked. The
    // unloaded slot with the same number is passed over.
    EXPECT_EQ(walkModelGraphics(r.f, 2), STOP_NONE);
    // NWFileInfo is global and is not reset by SetUp, so it is restored here to keep it from
    // reaching other tests.
    NWFileInfo = NWFileInfoRecord();
    EXPECT_EQ(counters(), (std::vector<int32_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
