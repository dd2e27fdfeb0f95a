// Scale lines: the VAX F_floating decoding, powerOf4, and the lines and stop of printScales.
#include "report/scales.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace {

// Builds a CacheBlock from the raw bytes, runs printScales on a captured stream and returns all it
// wrote; printScales's DataStop comes back through stop.
std::string runScales(const fx::Bytes& bytes, DataStop& stop) {
    CacheBlock cache = fx::cacheBlock(bytes);
    return fx::captureReport([&](std::FILE* f) { stop = printScales(f, cache); });
}

// A 50-byte type-66 element with a mark at offset 32, a kind at 42 and four scale bytes at 45 to
// 48; only elements with both default values give a line in LinesInCacheOrder.
fx::Bytes drawingScale(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint16_t mark = 0x4EFF, uint8_t kind = 1) {
    fx::Bytes e = fx::element(66, 50);
    fx::put16(e, 32, mark);
    fx::put8(e, 42, kind);
    fx::put8(e, 45, b0);
    fx::put8(e, 46, b1);
    fx::put8(e, 47, b2);
    fx::put8(e, 48, b3);
    return e;
}

// A 312-byte type-9 element with 99.0 at offset 272 and v at 304; the expected lines show v, never
// the 99.0.
fx::Bytes lineStyleScale(double v) {
    fx::Bytes e = fx::element(9, 312);
    fx::putF64(e, 272, 99.0);
    fx::putF64(e, 304, v);
    return e;
}

}  // namespace

// Expected bands: n below 1 gives 1, 1 to 15 give 4 to the n, and 16 or more give 0, so 4^16,
// which does not fit in int32_t, never comes back.
TEST(ScalesTest, PowerOf4) {
    const struct { int32_t n; int32_t want; } cases[] = {
        {-3, 1}, {0, 1}, {1, 4}, {15, 1073741824}, {16, 0}, {17, 0}, {INT32_MAX, 0}, {INT32_MIN, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(powerOf4(c.n), c.want);
    }
}

TEST(ScalesTest, DecodeVaxFloat) {
    const struct { uint8_t b[4]; double want; } cases[] = {
        {{0x20, 0x43, 0x00, 0x00}, 40.0},
        {{0x80, 0x40, 0x00, 0x00}, 1.0},
        {{0xC8, 0x43, 0x00, 0x00}, 100.0},
        {{0x00, 0x40, 0x00, 0x00}, 0.5},
        {{0x20, 0xC3, 0x00, 0x00}, 40.0},  // sign ignored
        {{0x00, 0x00, 0x00, 0x00}, 1.0 / 33554432},  // floor 2^-25
        {{0x80, 0x00, 0x00, 0x00}, 1.0 / 16777216},  // floor 2^-24
        {{0x80, 0x33, 0x00, 0x00}, 1.0 / 16777216},  // e = -13 stays at the floor
        {{0x80, 0x34, 0x00, 0x00}, 1.0 / 16777216},  // e = -12: 4^0 / 2^24
        {{0x80, 0x4F, 0x00, 0x00}, 1073741824.0},  // e = 15
        {{0xFF, 0x4F, 0xFF, 0xFF}, (1 + 127 / 128.0 + 255 / 32768.0 + 255 / 8388608.0) * 1073741824.0},
        {{0x80, 0x50, 0x00, 0x00}, 0.0},  // e = 16
        {{0x80, 0x7F, 0x00, 0x00}, 0.0},
        {{0x80, 0x40, 0x01, 0x02}, 1 + 2 / 32768.0 + 1 / 8388608.0},  // b3 above b2
    };
    for (const auto& c : cases) {
        // Prints the four input bytes in hex so a failure names its case.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.b[0]) << " " << int(c.b[1]) << " "
                                        << int(c.b[2]) << " " << int(c.b[3]));
        EXPECT_DOUBLE_EQ(decodeVaxFloat(c.b), c.want);
    }
}

// The expected lines follow cache order; the type-66 elements with another kind or mark and the
// type-1000 element print nothing, while the deleted type-9 element prints like any other.
TEST(ScalesTest, LinesInCacheOrder) {
    fx::Bytes deletedHeader = lineStyleScale(1.0);
    fx::addFlags(deletedHeader, fx::F_DELETED);
    fx::Bytes c = fx::cache({
        drawingScale(0x20, 0x43, 0, 0),
        lineStyleScale(40.0),
        drawingScale(0x20, 0x43, 0, 0, 0x4EFF, 2),  // another kind
        drawingScale(0x20, 0x43, 0, 0, 0x4EFE, 1),  // no mark
        fx::element(1000, 40),                      // walked as usual
        deletedHeader,
        drawingScale(0x00, 0x00, 0, 0),
        drawingScale(0x80, 0x50, 0, 0),
        lineStyleScale(100.0),
        drawingScale(0xC8, 0x43, 0, 0),
    });
    DataStop stop;
    // Both the floor value and the exponent-16 value print as 0.00 at two decimals, and values
    // under 10 are padded to five characters.
    EXPECT_EQ(runScales(c, stop),
              "NORMWISE DRAWINGSCALE=40.00\r\n"
              "LINESTYLESCALE=40.00\r\n"
              "LINESTYLESCALE= 1.00\r\n"
              "NORMWISE DRAWINGSCALE= 0.00\r\n"
              "NORMWISE DRAWINGSCALE= 0.00\r\n"
              "LINESTYLESCALE=100.00\r\n"
              "NORMWISE DRAWINGSCALE=100.00\r\n");
    EXPECT_EQ(stop, STOP_NONE);
}

// The line before the type-1001 element is printed, then the stop line; the type-9 element after
// it is never reached.
TEST(ScalesTest, RecordAbove1000StopsAfterEarlierLines) {
    fx::Bytes c = fx::cache({lineStyleScale(2.5), fx::element(1001, 32), lineStyleScale(3.0)});
    DataStop stop;
    EXPECT_EQ(runScales(c, stop), "LINESTYLESCALE= 2.50\r\nUNRECOGNIZED RECORD, EXIT\r\n");
    EXPECT_EQ(stop, STOP_UNRECOGNIZED_RECORD);
    // This stop still maps to exit code 0.
    EXPECT_EQ(dataStopExitCode(stop), 0);

    // The type is tested before the size floor: a stored size of 0 still stops.
    fx::Bytes tiny = fx::element(4000, 32);
    fx::setElementSize(tiny, 0);
    EXPECT_EQ(runScales(fx::cache({tiny}), stop), "UNRECOGNIZED RECORD, EXIT\r\n");
    EXPECT_EQ(stop, STOP_UNRECOGNIZED_RECORD);
}

TEST(ScalesTest, ShortElementsAndCaches) {
    DataStop stop;
    // A cache too small for one element header after its first 4 bytes.
    fx::Bytes small(35, 0);
    // Puts 9, the type that lineStyleScale passes to fx::element, just past the first 4 bytes; the
    // empty report shows that no element is read from a cache this short.
    fx::put16(small, 4, 9);
    EXPECT_EQ(runScales(small, stop), "");
    EXPECT_EQ(stop, STOP_NONE);

    // A minimum-size header element: the scale bytes it lacks read as 0.
    EXPECT_EQ(runScales(fx::cache({fx::element(9, 32)}), stop), "LINESTYLESCALE= 0.00\r\n");
    // A type-66 element too short for its mark gives no line.
    EXPECT_EQ(runScales(fx::cache({fx::element(66, 32)}), stop), "");

    // A header element cut by the cache's end: the value bytes past it read as 0, not whatever
    // follows in memory.
    fx::Bytes cut = fx::cache({lineStyleScale(40.0)});
    // Four bytes before the element plus 306 of its 312 bytes keep only the first 2 of the 8 value
    // bytes at offset 304.
    cut.resize(4 + 306);
    EXPECT_EQ(runScales(cut, stop), "LINESTYLESCALE= 0.00\r\n");
}

#ifdef DGNPROBE_BINARY
#include "tests/support/design_builder.h"
#include "tests/support/e2e.h"

// Runs the whole program with the stopping cache among a model's control caches, then among the
// non-model caches; each run must exit with 0, end with the stop line and contain no "#ELMS", so
// nothing is written after the stop.
TEST(ScalesRun, RecordAbove1000EndsTheRunWithExitCode0) {
    const std::string stopTail = "LINESTYLESCALE=40.00\r\nUNRECOGNIZED RECORD, EXIT\r\n";
    for (bool inControlCache : {false, true}) {
        SCOPED_TRACE(inControlCache ? "control cache" : "non-model cache");
        const fx::Bytes stopping = fx::cache({fx::dgnFileHeaderElement(40.0), fx::element(1001, 32), lineStyleScale(7)});
        fx::DesignLayout layout;
        fx::DesignModel m = fx::designModel(0, fx::buildModelHeader({}));
        if (inControlCache) {
            m.controlCaches.push_back(fx::plainStream(stopping));
            // In the control-cache case, a further non-model cache holding only a type-1000
            // element is added; the same tail and exit code must hold with it present.
            layout.nonModelCaches.push_back(fx::plainStream(fx::cache({fx::element(1000, 32)})));
        } else {
            layout.nonModelCaches.push_back(fx::plainStream(stopping));
        }
        layout.models.push_back(m);
        fx::E2eSandbox box;
        box.put("work/d.dgn", fx::buildDesignFile(layout).bytes);
        fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "L", "0", "0", "0", "r.txt"});
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_GE(r.report.size(), stopTail.size());
        EXPECT_EQ(r.report.substr(r.report.size() - stopTail.size()), stopTail);
        EXPECT_EQ(r.report.find("#ELMS"), std::string::npos);
    }
}
#endif
