// Element headers and the element stream of a non-model, control or graphic cache.
// Every reader of a cache steps through it with walkElementStream, which applies the stream rule
// once for all: first element at byte 4, a 4-byte field before each element, an elementSize
// below 16 words taken as 16, and the walk ends where the next 32-byte header would not fit.
//
// ElementHeader (element bytes 0-31):
//   OFFSET SIZE MEANING
//   0      2    type
//   2      2    flags (15 deleted, 14 complex, 13 isComplexHeader, 12 isGraphics, 11 locked,
//                      10 nonModel, 9 deletedCmplxHdr, 6-8 archive)
//   4      4    elementSize, in 16-bit words, header included
//   8      4    attrOffset, word offset of the first linkage
//   12     4    level
//   16     8    uniqueID (signed)
//   24     8    lastModified (f64, milliseconds since 1970 UTC)
// DisplayHeader (element bytes 32-103, present when isGraphics is set):
//   32 4 grphgrp | 36 4 priority | 40 4 props (low 16 bits props.s) | 44 4 style
//   48 4 weight  | 52 4 color    | 56 48 range (Range3d: six signed 64-bit values)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

// Element types by name.
enum : uint16_t {
    CELL_LIB_ELM = 1,
    CELL_HEADER_ELM = 2,
    LINE_ELM = 3,
    LINE_STRING_ELM = 4,
    GROUP_DATA_ELM = 5,
    SHAPE_ELM = 6,
    TEXT_NODE_ELM = 7,
    DIG_SETDATA_ELM = 8,
    DGNFIL_HEADER_ELM = 9,
    LEV_SYM_ELM = 10,
    CURVE_ELM = 11,
    CMPLX_STRING_ELM = 12,
    CONIC_ELM = 13,
    CMPLX_SHAPE_ELM = 14,
    ELLIPSE_ELM = 15,
    ARC_ELM = 16,
    TEXT_ELM = 17,
    SURFACE_ELM = 18,
    SOLID_ELM = 19,
    BSPLINE_POLE_ELM = 21,
    POINT_STRING_ELM = 22,
    CONE_ELM = 23,
    BSPLINE_SURFACE_ELM = 24,
    BSURF_BOUNDARY_ELM = 25,
    BSPLINE_KNOT_ELM = 26,
    BSPLINE_CURVE_ELM = 27,
    BSPLINE_WEIGHT_ELM = 28,
    DIMENSION_ELM = 33,
    SHAREDCELL_DEF_ELM = 34,
    SHARED_CELL_ELM = 35,
    MULTILINE_ELM = 36,
    ATTRIBUTE_ELM = 37,
    DGNSTORE_COMP = 38,
    DGNSTORE_HDR = 39,
    TYPE44_ELM = 44,
    MICROSTATION_ELM = 66,
    RASTER_HDR = 87,
    RASTER_COMP = 88,
    RASTER_REFERENCE_ELM = 90,
    RASTER_REFERENCE_COMP = 91,
    RASTER_HIERARCHY_ELM = 92,
    RASTER_HIERARCHY_COMP = 93,
    RASTER_FRAME_ELM = 94,
    TABLE_ENTRY_ELM = 95,
    TABLE_ELM = 96,
    VIEW_GROUP_ELM = 97,
    VIEW_ELM = 98,
    LEVEL_MASK_ELM = 99,
    REFERENCE_ATTACH_ELM = 100,
    MATRIX_HEADER_ELM = 101,
    MATRIX_INT_DATA_ELM = 102,
    MATRIX_DOUBLE_DATA_ELM = 103,
    MESH_HEADER_ELM = 105,
    EXTENDED_ELM = 106,
    EXTENDED_NONGRAPHIC_ELM = 107,
    REFERENCE_OVERRIDE_ELM = 108,
    NAMED_GROUP_HDR_ELM = 110,
    NAMED_GROUP_COMPONENT_ELM = 111,
};

constexpr uint32_t ELEMENT_HEADER_SIZE = 32;
constexpr uint32_t DISPLAY_HEADER_SIZE = 72;
constexpr uint32_t MIN_ELEMENT_WORDS = 16;
constexpr uint64_t WALK_PREFETCH_DISTANCE = 1024;

struct Range3d {
    int64_t xlowlim = 0, ylowlim = 0, zlowlim = 0;
    int64_t xhighlim = 0, yhighlim = 0, zhighlim = 0;
};

struct ElementHeader {
    uint16_t type = 0;
    uint16_t flags = 0;
    uint32_t elementSize = 0;
    uint32_t attrOffset = 0;
    uint32_t level = 0;
    int64_t uniqueID = 0;
    double lastModified = 0;

    bool deleted() const { return flags & 0x8000; }
    bool complex() const { return flags & 0x4000; }
    bool isComplexHeader() const { return flags & 0x2000; }
    bool isGraphics() const { return flags & 0x1000; }
    bool locked() const { return flags & 0x0800; }
    bool nonModel() const { return flags & 0x0400; }
    bool deletedCmplxHdr() const { return flags & 0x0200; }
    unsigned archive() const { return (flags >> 6) & 7; }
};

struct DisplayHeader {
    uint32_t grphgrp = 0;
    int32_t priority = 0;
    uint32_t props = 0;
    int32_t style = 0;
    int32_t weight = 0;
    int32_t color = 0;
    Range3d range;

    uint16_t propsS() const { return uint16_t(props & 0xFFFF); }
    unsigned elementClass() const { return props & 0xF; }
    bool invisible() const { return props & 0x0080; }
    bool isNew() const { return props & 0x0200; }
    bool modified() const { return props & 0x0400; }
    bool is3d() const { return props & 0x0800; }
    bool relative() const { return props & 0x1000; }
    bool planar() const { return props & 0x2000; }
    bool snappable() const { return props & 0x4000; }
    bool hole() const { return props & 0x8000; }
};

// The header records are decoded straight from the view's bytes when they lie wholly inside it
// (one bounds test per record), otherwise from a copy whose bytes past the view's end are 0.
namespace element_detail {
inline ElementHeader decodeElementHeader(const uint8_t* p) {
    const ByteView r(p, ELEMENT_HEADER_SIZE);
    ElementHeader h;
    h.type = r.u16(0);
    h.flags = r.u16(2);
    h.elementSize = r.u32(4);
    h.attrOffset = r.u32(8);
    h.level = r.u32(12);
    h.uniqueID = r.i64(16);
    h.lastModified = r.f64(24);
    return h;
}

inline Range3d decodeRange3d(const uint8_t* p) {
    const ByteView r(p, 48);
    Range3d range;
    range.xlowlim = r.i64(0);
    range.ylowlim = r.i64(8);
    range.zlowlim = r.i64(16);
    range.xhighlim = r.i64(24);
    range.yhighlim = r.i64(32);
    range.zhighlim = r.i64(40);
    return range;
}

inline DisplayHeader decodeDisplayHeader(const uint8_t* p) {
    const ByteView r(p, DISPLAY_HEADER_SIZE);
    DisplayHeader d;
    d.grphgrp = r.u32(0);
    d.priority = r.i32(4);
    d.props = r.u32(8);
    d.style = r.i32(12);
    d.weight = r.i32(16);
    d.color = r.i32(20);
    d.range = decodeRange3d(p + 24);
    return d;
}

template <size_t N, typename Record, Record (*decode)(const uint8_t*)>
inline Record read(ByteView view, uint64_t off) {
    if (view.has(off, N)) return decode(view.data + off);
    uint8_t bytes[N];
    view.copyTo(off, bytes, N);
    return decode(bytes);
}
}  // namespace element_detail

// The 32-byte header at off of view (missing bytes read as 0).
inline ElementHeader readElementHeader(ByteView view, uint64_t off) {
    return element_detail::read<ELEMENT_HEADER_SIZE, ElementHeader, element_detail::decodeElementHeader>(view, off);
}

// The 48-byte range at off of view (missing bytes read as 0).
inline Range3d readRange3d(ByteView view, uint64_t off) {
    return element_detail::read<48, Range3d, element_detail::decodeRange3d>(view, off);
}

// The 72-byte display header at off of view (missing bytes read as 0).
inline DisplayHeader readDisplayHeader(ByteView view, uint64_t off) {
    return element_detail::read<DISPLAY_HEADER_SIZE, DisplayHeader, element_detail::decodeDisplayHeader>(view, off);
}

// One element as a walk hands it to its reader.
struct StreamElement {
    uint64_t position = 0;       // byte offset of the element in the cache
    uint32_t storedSize = 0;     // elementSize as stored, before the floor of 16
    ElementHeader ehdr;          // elementSize raised to 16 where it was below
    DisplayHeader dhdr;          // all zero unless isGraphics; bytes past the cache read as 0
    ByteView el;                 // the element's elementSize * 2 bytes, cut at the cache's end
    ByteView cache;              // the whole cache, for the reads that go on past the element
};

// What a reader tells the walk after each element.
enum WalkStep { WALK_CONTINUE, WALK_STOP };

// Walks cache element by element. fatalTest (may be null) sees the header as stored, before the
// size floor, and returns true to stop the walk there; visit handles the element. Positions are
// 64-bit, so no stored size can make the walk stand still or step backwards. Returns true when a
// fatal test stopped the walk.
template <typename FatalTest, typename Visit>
bool walkElementStream(ByteView cache, FatalTest&& fatalTest, Visit&& visit) {
    uint64_t pos = 4;
    // One record serves every element: its display header is cleared only after a graphic
    // element, so a walk does not clear the whole record at each element.
    StreamElement e;
    e.cache = cache;
    bool displayHeaderRead = false;
    while (pos <= cache.size && cache.size - pos >= ELEMENT_HEADER_SIZE) {
        // Elements lie one after the other: ask for the bytes a few elements ahead now, so the
        // walk does not wait on memory at each one.
        if (cache.size - pos > WALK_PREFETCH_DISTANCE) __builtin_prefetch(cache.data + pos + WALK_PREFETCH_DISTANCE);
        e.position = pos;
        e.ehdr = readElementHeader(cache, pos);
        e.storedSize = e.ehdr.elementSize;
        if (fatalTest(e.ehdr)) return true;
        if (e.ehdr.elementSize < MIN_ELEMENT_WORDS) e.ehdr.elementSize = MIN_ELEMENT_WORDS;
        if (e.ehdr.isGraphics()) {
            e.dhdr = readDisplayHeader(cache, pos + ELEMENT_HEADER_SIZE);
            displayHeaderRead = true;
        } else if (displayHeaderRead) {
            e.dhdr = DisplayHeader();
            displayHeaderRead = false;
        }
        uint64_t length = uint64_t(e.ehdr.elementSize) * 2;
        e.el = cache.sub(pos, length);
        if (visit(e) == WALK_STOP) return false;
        pos += length + 4;
    }
    return false;
}

template <typename Visit>
void walkElementStream(ByteView cache, Visit&& visit) {
    walkElementStream(cache, [](const ElementHeader&) { return false; }, visit);
}

// Name of an element type ("??? element" for a number without a name).
const char* elementTypeName(const ElementHeader& ehdr);
const char* elementTypeNameOf(uint16_t type);
