// The element stream walk, element type names and the element dumps.
#include "elements/element.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "elements/element_dump.h"
#include "platform/local_time.h"
#include "tests/support/element_builder.h"
#include "tests/support/model_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// captured runs a callback that writes to a FILE* and returns the text it wrote, so dumps can be
// compared with expected strings.
const auto captured = fx::captureReport;


// The view points into the vector's own storage, so the vector must outlive every use of the view.
ByteView viewOf(const fx::Bytes& b) { return ByteView(b.data(), b.size()); }

// Copies every element the walk reports and always answers WALK_CONTINUE, so only the walk's own
// limits end it: the cache's end or a size it refuses.
std::vector<StreamElement> walkAll(const fx::Bytes& cache) {
    std::vector<StreamElement> seen;
    walkElementStream(viewOf(cache), [&](const StreamElement& e) {
        seen.push_back(e);
        return WALK_CONTINUE;
    });
    return seen;
}


// A one-element cache built by the helpers is 36 bytes: the element starts at byte 4 and takes 32.
// One byte less leaves too little for a whole element header, so nothing is reported. An empty
// cache reports nothing either.
TEST(ElementWalk, CacheTooShortForOneHeaderHoldsNone) {
    fx::Bytes c = fx::cache({fx::element(LINE_ELM)});
    ASSERT_EQ(c.size(), 36u);
    EXPECT_EQ(walkAll(c).size(), 1u);
    c.pop_back();
    EXPECT_EQ(walkAll(c).size(), 0u);
    EXPECT_EQ(walkAll(fx::Bytes()).size(), 0u);
}

// storedSize keeps the raw word count, while the header and the byte length use at least 16 words.
// Example: a stored 3 reads as 16 words, which is 32 bytes. The first element then ends at 4 + 32
// = 36, and the next one's position is 40, past its own 4-byte field.
TEST(ElementWalk, SizeBelowSixteenCountsAsSixteen) {
    for (uint32_t size = 0; size < 16; ++size) {
        SCOPED_TRACE(size);
        fx::Bytes first = fx::element(LINE_ELM);
        fx::setElementSize(first, size);
        fx::Bytes c = fx::cache({first, fx::element(ARC_ELM)});
        std::vector<StreamElement> seen = walkAll(c);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].storedSize, size);
        EXPECT_EQ(seen[0].ehdr.elementSize, 16u);
        EXPECT_EQ(seen[0].el.size, 32u);
        EXPECT_EQ(seen[1].position, 40u);
        EXPECT_EQ(seen[1].ehdr.type, ARC_ELM);
    }
}

// Sizes whose byte length wraps in 32 bits would make the walk stand still or step back.
TEST(ElementWalk, HostileSizesEndTheWalk) {
    // 0x80000000 words doubled is 2^32, which is 0 in 32 bits, and 0xFFFFFFFF doubled is
    // 0xFFFFFFFE. Each of these sizes must give exactly one element that runs to the cache's end,
    // and no further elements.
    for (uint32_t size : {0x7FFFFFFEu, 0xFFFFFFFEu, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
        SCOPED_TRACE(size);
        fx::Bytes first = fx::element(LINE_ELM, 64);
        fx::setElementSize(first, size);
        fx::Bytes c = fx::cache({first, fx::element(ARC_ELM), fx::element(ARC_ELM)});
        std::vector<StreamElement> seen = walkAll(c);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].el.size, c.size() - 4);  // cut at the cache's end
    }
}

TEST(ElementWalk, DisplayHeaderReadsOnPastTheElementAndZeroPastTheCache) {
    // A graphic element of 16 words: its display header comes from the bytes behind it.
    fx::Bytes g = fx::graphic(LINE_ELM);
    // A size of 16 words makes the element exactly its 32-byte header, so the display header
    // fields lie beyond it.
    fx::setElementSize(g, 16);
    g.resize(32);
    // The type 0x0102 is picked so that its word shows up as the first element's priority.
    fx::Bytes next = fx::element(0x0102);
    fx::Bytes c = fx::cache({g, next});
    std::vector<StreamElement> seen = walkAll(c);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].dhdr.priority, 0x0102);  // next element's type word, after its 4-byte field
    EXPECT_EQ(seen[0].el.size, 32u);

    // The same element last in the cache, with 8 bytes after it: the rest reads as 0.
    fx::Bytes last = fx::cache({g});
    // Cache offsets 36 and 40 are the first bytes after the element (4 + 32 = 36), so they land in
    // grphgrp and priority. Everything from byte 44 onward is past the cache and reads as 0.
    fx::put32(last, 36, 0x11223344);
    fx::put32(last, 40, 0x55);
    ASSERT_EQ(last.size(), 44u);
    seen = walkAll(last);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dhdr.grphgrp, 0x11223344u);
    EXPECT_EQ(seen[0].dhdr.priority, 0x55);
    EXPECT_EQ(seen[0].dhdr.props, 0u);
    EXPECT_EQ(seen[0].dhdr.range.zhighlim, 0);

    // Without isGraphics the display header is all zero whatever follows.
    fx::Bytes plain = fx::element(LINE_ELM, 104);
    fx::put32(plain, 36, 7);
    seen = walkAll(fx::cache({plain}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dhdr.priority, 0);
}

TEST(ElementWalk, HeadersReadFieldByField) {
    fx::Bytes g = fx::graphic(SHAPE_ELM, 120);
    // The flag bits give deleted (0x8000), isGraphics (0x1000) and archive 7 from bits 6 to 8:
    // 0x01C0 >> 6 = 7. Set as 0x0040 in the dump test, these bits print archive=1.
    fx::setFlags(g, 0x8000 | 0x1000 | 0x01C0);
    fx::setLevel(g, 62);
    fx::setUniqueId(g, -5);
    fx::setLastModified(g, 1.5e12);
    // Props 0x0885 gives class 5 from the low bits, invisible from 0x0080 and is3d from 0x0800.
    // Hole stays clear because 0x8000, which the dump test shows as hole=1, is absent.
    fx::setProps(g, 0x0885);
    fx::setStyle(g, 0x40000000);
    fx::setWeight(g, -1);
    fx::setColor(g, 3);
    fx::setRange(g, 1, 2, 3, 4, 5, -6);
    std::vector<StreamElement> seen = walkAll(fx::cache({g}));
    ASSERT_EQ(seen.size(), 1u);
    const ElementHeader& h = seen[0].ehdr;
    EXPECT_EQ(h.type, SHAPE_ELM);
    EXPECT_TRUE(h.deleted());
    EXPECT_FALSE(h.complex());
    EXPECT_TRUE(h.isGraphics());
    EXPECT_EQ(h.archive(), 7u);
    // A 120-byte graphic element is 60 two-byte words.
    EXPECT_EQ(h.elementSize, 60u);
    EXPECT_EQ(h.level, 62u);
    EXPECT_EQ(h.uniqueID, -5);
    EXPECT_EQ(h.lastModified, 1.5e12);
    const DisplayHeader& d = seen[0].dhdr;
    EXPECT_EQ(d.elementClass(), 5u);
    EXPECT_TRUE(d.invisible());
    EXPECT_TRUE(d.is3d());
    EXPECT_FALSE(d.hole());
    EXPECT_EQ(d.style, 0x40000000);
    EXPECT_EQ(d.weight, -1);
    EXPECT_EQ(d.color, 3);
    EXPECT_EQ(d.range.xlowlim, 1);
    EXPECT_EQ(d.range.ylowlim, 2);
    EXPECT_EQ(d.range.zlowlim, 3);
    EXPECT_EQ(d.range.xhighlim, 4);
    EXPECT_EQ(d.range.yhighlim, 5);
    EXPECT_EQ(d.range.zhighlim, -6);
}

TEST(ElementWalk, FatalTestSeesStoredSizeAndStopsTheWalk) {
    fx::Bytes small = fx::element(LINE_ELM);
    fx::setElementSize(small, 3);
    fx::Bytes c = fx::cache({small, fx::element(4001), fx::element(ARC_ELM)});
    std::vector<uint32_t> storedSizes;
    int visited = 0;
    // The fatal test runs on each header before the visitor and sees the stored size (3, not 16).
    // Returning true for type 4001 stops the walk before that element is visited, and the walk
    // returns true. So only the first element is visited, and the third header is never read.
    bool stopped = walkElementStream(
        viewOf(c),
        [&](const ElementHeader& h) {
            storedSizes.push_back(h.elementSize);
            return h.type > 4000;
        },
        [&](const StreamElement&) {
            ++visited;
            return WALK_CONTINUE;
        });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(visited, 1);
    EXPECT_EQ(storedSizes, (std::vector<uint32_t>{3, 16}));

    visited = 0;
    // A visitor answering WALK_STOP also ends the walk after the first element.
    walkElementStream(viewOf(c), [&](const StreamElement&) {
        ++visited;
        return WALK_STOP;
    });
    EXPECT_EQ(visited, 1);
}

// The name comes from the whole 16-bit type, so 258 (0x0102) is unnamed rather than treated as
// type 2. Gaps such as 20, 29 and 89 to 90 are unnamed too.
TEST(ElementTypeName, NamesByWholeTypeWord) {
    struct Case { uint16_t type; const char* name; };
    const Case cases[] = {
        {0, "??? element"}, {1, "CELL_LIB_ELM"}, {17, "TEXT_ELM"}, {20, "??? element"},
        {21, "BSPLINE_POLE_ELM"}, {28, "BSPLINE_WEIGHT_ELM"}, {29, "??? element"}, {33, "DIMENSION_ELM"},
        {38, "DGNSTORE_COMP"}, {39, "DGNSTORE_HDR"}, {44, "TYPE44_ELM"}, {66, "MICROSTATION_ELM"},
        {87, "RASTER_HDR"}, {88, "RASTER_COMP"}, {89, "??? element"}, {91, "RASTER_REFERENCE_COMP"},
        {93, "RASTER_HIERARCHY_COMP"}, {96, "TABLE_ELM"}, {104, "??? element"}, {109, "??? element"},
        {110, "NAMED_GROUP_HDR_ELM"}, {111, "NAMED_GROUP_COMPONENT_ELM"}, {112, "??? element"},
        {258, "??? element"}, {0xFFFF, "??? element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ElementHeader h;
        h.type = c.type;
        EXPECT_STREQ(elementTypeName(h), c.name);
    }
    int named = 0;
    std::vector<int> withoutElmEnding;
    // A scan of all 65536 type words pins the named count at 58. It also checks that only the six
    // storage and raster component names lack the _ELM ending.
    for (int t = 0; t <= 0xFFFF; ++t) {
        std::string name = elementTypeNameOf(uint16_t(t));
        if (name == "??? element") continue;
        ++named;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, "_ELM") != 0) withoutElmEnding.push_back(t);
    }
    EXPECT_EQ(named, 58);
    EXPECT_EQ(withoutElmEnding, (std::vector<int>{38, 39, 87, 88, 91, 93}));
}

TEST(ElementDump, BytesSixteenToALine) {
    static uint8_t bytes[20];
    // Each byte is i * 13, so the last one, 19 * 13 = 247, prints as F7.
    for (int i = 0; i < 20; ++i) bytes[i] = uint8_t(i * 13);
    // Each byte prints as two upper-case hex digits and a space, with CRLF after every 16th byte.
    // A short last line gets no line end, and a length of 0 prints nothing.
    EXPECT_EQ(captured([](std::FILE* f) { dumpBytes(f, bytes, 20); }),
              "00 0D 1A 27 34 41 4E 5B 68 75 82 8F 9C A9 B6 C3 \r\nD0 DD EA F7 ");
    EXPECT_EQ(captured([](std::FILE* f) { dumpBytes(f, bytes, 16); }),
              "00 0D 1A 27 34 41 4E 5B 68 75 82 8F 9C A9 B6 C3 \r\n");
    EXPECT_EQ(captured([](std::FILE* f) { dumpBytes(f, bytes, 0); }), "");
}

TEST(ElementDump, GraphicElementWithLinkages) {
    static fx::Bytes e;
    e = fx::graphic(LINE_ELM);
    // Graphics plus archive bit 0x0040, which the expected text shows as isGraphics=1 and
    // archive=1.
    fx::setFlags(e, 0x1000 | 0x0040);
    fx::setLevel(e, 5);
    fx::setUniqueId(e, -2);
    fx::put32(e, 32, 0xFFFFFFFF);  // grphgrp
    fx::put32(e, 36, 10);           // priority
    fx::setProps(e, 0x8083);
    fx::setStyle(e, 1);
    fx::setWeight(e, 2);
    fx::setColor(e, -1);
    fx::setRange(e, -1, 2, 0, 255, 0, 0);
    // Appending linkages grows elementSize past attrOffset. The expected output shows attrOffset
    // 52, where the linkages begin, and linkage lines follow the display header.
    fx::appendLinkages(e, {fx::stringLinkage(1, "N"), fx::linkage(0x0000, 0x1234, fx::Bytes(4, 0))});
    static ElementHeader h;
    static DisplayHeader d;
    // Takes the headers exactly as the walk reads them, so the dump sees what the walk would hand
    // to any caller.
    walkElementStream(viewOf(fx::cache({e})), [&](const StreamElement& s) {
        h = s.ehdr;
        d = s.dhdr;
        return WALK_STOP;
    });
    // lastModified is 0 here, and printing it in UTC makes it the fixed epoch text whatever the
    // machine's zone.
    fx::ScopedTimeZone utc("UTC");
    const std::string out = captured([](std::FILE* f) { dumpElementHeader(f, h, d, viewOf(e)); });
    // Note the formats: grphgrp and priority get 8 hex digits, color gets a 0x prefix, and the
    // range prints x low then high, then y, then z, each with a 64-bit hex form.
    const std::string expected =
        "\ttype=3 (LINE_ELM)\r\n"
        "\tdeleted=0\r\n"
        "\tcomplex=0\r\n"
        "\tisComplexHeader=0\r\n"
        "\tisGraphics=1\r\n"
        "\tlocked=0\r\n"
        "\tnonModel=0\r\n"
        "\tdeletedCmplxHdr=0\r\n"
        "\tarchive=1\r\n"
        "\telementSize=63\r\n"
        "\tattrOffset=52\r\n"
        "\tlevel=5\r\n"
        "\tuniqueID=-2\r\n"
        "\tlastModified=Thursday, 01-Jan-1970, 00:00:00:00\r\n"
        "\r\n"
        "\tgrphgrp=-1 (FFFFFFFF)\r\n"
        "\tpriority=10 (0000000A)\r\n"
        "\tprops.s=32899 (8083)\r\n"
        "\tclass=3\r\n"
        "\tinvisible=1\r\n"
        "\tnew=0\r\n"
        "\tmodified=0\r\n"
        "\tis3d=0\r\n"
        "\trelative=0\r\n"
        "\tplanar=0\r\n"
        "\tsnappable=0\r\n"
        "\thole=1\r\n"
        "\tstyle=1\r\n"
        "\tweight=2\r\n"
        "\tcolor=-1 (0xFFFFFFFF)\r\n"
        "\trange.xlowlim=-1 (FFFFFFFFFFFFFFFF)\r\n"
        "\trange.xhighlim=255 (FF)\r\n"
        "\trange.ylowlim=2 (2)\r\n"
        "\trange.yhighlim=0 (0)\r\n"
        "\trange.zlowlim=0 (0)\r\n"
        "\trange.zhighlim=0 (0)\r\n"
        "\t*** ?????? linkage\r\n";
    EXPECT_EQ(out, expected);
}

TEST(ElementDump, NoLinkageLinesWhenAttrOffsetReachesElementSize) {
    static fx::Bytes e;
    // A non-graphic element whose flag 0x2000 shows as isComplexHeader=1.
    e = fx::element(TABLE_ELM);
    fx::setFlags(e, 0x2000);
    static ElementHeader h;
    h = readElementHeader(viewOf(e), 0);
    fx::ScopedTimeZone utc("UTC");
    // attrOffset equals elementSize (both 16), so no linkage line appears. With isGraphics 0, the
    // output ends after lastModified, without the blank line or the display header fields.
    const std::string out = captured([](std::FILE* f) { dumpElementHeader(f, h, DisplayHeader(), viewOf(e)); });
    EXPECT_EQ(out, std::string("\ttype=96 (TABLE_ELM)\r\n\tdeleted=0\r\n\tcomplex=0\r\n\tisComplexHeader=1\r\n"
                               "\tisGraphics=0\r\n\tlocked=0\r\n\tnonModel=0\r\n\tdeletedCmplxHdr=0\r\n"
                               "\tarchive=0\r\n\telementSize=16\r\n\tattrOffset=16\r\n\tlevel=0\r\n"
                               "\tuniqueID=0\r\n\tlastModified=Thursday, 01-Jan-1970, 00:00:00:00\r\n"));
}

}  // namespace
