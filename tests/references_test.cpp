// Reference attachments and raster references: numbering per model, the two flag polarities,
// "off" glued to the file-name line, the fixed fields read within the cache.
#include "report/references.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace {

// Its result is the text written to the stream that the given function receives, and each
// expectation below compares that text whole.
const auto capture = fx::captureReport;
const auto makeCache = fx::cacheBlock;




// Attach flags sit at offset 56 and display flags at 60. Bit 6 (0x40) of the attach flags drops
// the attachment from the listing, and bit 1 (0x2) of the display flags decides whether "off" is
// glued to its file-name line.
fx::Bytes attachment(uint32_t attachFlags, uint32_t displayFlags) {
    fx::Bytes e = fx::element(100, 384);
    fx::put32(e, 56, attachFlags);
    fx::put32(e, 60, displayFlags);
    return e;
}

// Rasters take the reverse polarity: one with bit 6 (0x40) set is listed and one with it clear is
// skipped, as raster(0xFFBF) below is.
fx::Bytes raster(uint16_t flags) {
    fx::Bytes e = fx::element(90, 64);
    fx::setFlags(e, flags);
    return e;
}

class ReferencesTest : public testing::Test {
protected:
    // NWFileInfo is a global that the report code reads, so resetting it keeps one test's design
    // file out of the next.
    void TearDown() override { NWFileInfo = NWFileInfoRecord(); }

    // Builds one file with a loaded slot per model and the given caches as its control caches.
    // modelCount ends at the last number plus one, so models 0, 1 and 2 give 3.
    void load(const std::vector<std::pair<int32_t, std::vector<fx::Bytes>>>& models) {
        DesignFileRecord dp;
        dp.path = "d.dgn";
        for (const auto& [number, caches] : models) {
            ModelSlot slot;
            slot.loaded = 1;
            slot.modelNumber = number;
            for (const fx::Bytes& c : caches) slot.ControlCaches.push_back(makeCache(c));
            slot.nControlCaches = int32_t(slot.ControlCaches.size());
            dp.caches.push_back(slot);
            dp.modelCount = number + 1;
        }
        NWFileInfo.numFiles = 1;
        NWFileInfo.files.push_back(dp);
    }
};

}  // namespace

TEST_F(ReferencesTest, ListsAttachmentsAndRasterReferencesOfEachModel) {
    fx::Bytes a = attachment(0xFFFFFFBF, 0x2);  // every attach bit but 6: listed; display bit 1: on
    for (int i = 0; i < 3; ++i) {
        fx::putF64(a, 168 + 8 * i, 1.0 + i);
    }
    // Values print with four decimals in an eight-wide field, so 0.12344 shows as 0.1234 and
    // 1000.0 spills over as 1000.0000.
    fx::putF64(a, 192, -4.5);
    fx::putF64(a, 200, 1000.0);
    fx::putF64(a, 208, 0.12344);
    fx::putF64(a, 216, 0.5);   // cosine
    fx::putF64(a, 224, 0.25);  // sine
    fx::putF64(a, 288, 12.5);
    // Type 31 gives the full path, 2 the description, 3 the file name, 4 the logical name and 21
    // the model name. The listing prints them in its own order.
    fx::appendLinkages(a, {fx::stringLinkage(31, "/p/a.dgn"), fx::stringLinkage(2, "desc A"),
                           fx::stringLinkage(3, "a.dgn"), fx::stringLinkage(4, "logA"),
                           fx::stringLinkage(21, "Default")});

    // Hidden attachments take no number either, so the next listed one is reference 2.
    fx::Bytes hidden = attachment(0x40, 0x2);
    fx::appendLinkages(hidden, {fx::stringLinkage(2, "hidden")});

    // Though deleted, this raster is listed. A raster shows no model name, origins or scale, so
    // its type-21 linkage never appears.
    fx::Bytes r = raster(0x40 | fx::F_DELETED);
    fx::appendLinkages(r, {fx::stringLinkage(2, "ras"), fx::stringLinkage(3, "r.tif"),
                           fx::stringLinkage(21, "not read"), fx::stringLinkage(31, "/r.tif")});

    // A deleted 32-byte attachment, display bit 1 clear: its fields are read from the cache
    // bytes after it.
    fx::Bytes small = fx::element(100, 32);
    fx::addFlags(small, fx::F_DELETED);
    fx::Bytes second = fx::cache({small});
    // Each field is set at 4 plus its offset, past the 32-byte element. Bit 1 is clear here, which
    // gives the "off" line, and cosine -1 and sine 1 print as "1.0000,  -1.0000".
    fx::put32(second, 4 + 60, 0xFFFFFFFD);
    fx::putF64(second, 4 + 216, -1.0);
    fx::putF64(second, 4 + 224, 1.0);
    fx::putF64(second, 4 + 288, 2.0);

    // Model 1: an attachment at the cache's end whose fields lie past it read as 0.
    fx::Bytes tail = fx::element(100, 64);
    fx::put32(tail, 60, 0x2);

    load({{0, {fx::cache({a, hidden, raster(0xFFBF), r, fx::element(3, 40)}), second}},
          {1, {fx::cache({fx::element(66, 40), tail})}},
          {2, {}}});

    const std::string model0 =
        " reference 1\r\n"
        "  reference description=desc A\r\n"
        "  reference filename=a.dgn\r\n"
        "  reference logical name=logA\r\n"
        "  reference model name=Default\r\n"
        "  full reference path=/p/a.dgn\r\n"
        "  reference Ref Origin=  1.0000,   2.0000,   3.0000\r\n"
        "  reference Master Origin= -4.5000, 1000.0000,   0.1234\r\n"
        "  reference Scale= 12.5000\r\n"
        "  reference Sin and Cos=  0.2500,   0.5000\r\n"
        " raster reference 1\r\n"
        "  reference description=ras\r\n"
        "  reference filename=r.tif\r\n"
        "  reference logical name=\r\n"
        "  full reference path=/r.tif\r\n"
        " reference 2\r\n"
        "  reference description=\r\n"
        "off  reference filename=\r\n"
        "  reference logical name=\r\n"
        "  reference model name=\r\n"
        "  full reference path=\r\n"
        "  reference Ref Origin=  0.0000,   0.0000,   0.0000\r\n"
        "  reference Master Origin=  0.0000,   0.0000,   0.0000\r\n"
        "  reference Scale=  2.0000\r\n"
        "  reference Sin and Cos=  1.0000,  -1.0000\r\n";
    EXPECT_EQ(capture([](std::FILE* f) { printReferences(f, 0); }), model0);
    // Each counter holds the totals of the last call only, as the zeros after models 1 and 2 show.
    EXPECT_EQ(nReferences, 2);
    EXPECT_EQ(nRasterReferences, 1);

    const std::string model1 =
        " reference 1\r\n"
        "  reference description=\r\n"
        "  reference filename=\r\n"
        "  reference logical name=\r\n"
        "  reference model name=\r\n"
        "  full reference path=\r\n"
        "  reference Ref Origin=  0.0000,   0.0000,   0.0000\r\n"
        "  reference Master Origin=  0.0000,   0.0000,   0.0000\r\n"
        "  reference Scale=  0.0000\r\n"
        "  reference Sin and Cos=  0.0000,   0.0000\r\n";
    EXPECT_EQ(capture([](std::FILE* f) { printReferences(f, 1); }), model1);
    EXPECT_EQ(nRasterReferences, 0);

    EXPECT_EQ(capture([](std::FILE* f) { printReferences(f, 2); }), "");
    EXPECT_EQ(nReferences, 0);
    EXPECT_EQ(capture([](std::FILE* f) { printReferences(f, 7); }), "");
}

TEST_F(ReferencesTest, MoreThanOneDesignFileFailsTheCheck) {
    load({{0, {}}});
    NWFileInfo.numFiles = 2;
    // With two files the single-file check stops the run with exit 248 and the failed condition on
    // the error stream.
    EXPECT_EXIT(printReferences(nullptr, 0), testing::ExitedWithCode(248), "NWFileInfo.numFiles == 1");
}
