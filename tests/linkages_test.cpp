// Linkage step rules, string linkages, the InRoads marker and the linkage dumps.
#include "elements/linkages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace {

const auto captured = fx::captureReport;


using fx::Bytes;

ByteView viewOf(const Bytes& b) { return ByteView(b.data(), b.size()); }
// The header is read from offset 0, the start of the element's own bytes.
ElementHeader headerOf(const Bytes& e) { return readElementHeader(viewOf(e), 0); }

// A string linkage as stored: header word, id, stringId words, textLength, then the text bytes.
Bytes rawStringLinkage(uint16_t headerWord, uint16_t idLow, uint16_t idHigh, uint32_t textLength,
                       const std::string& text) {
    Bytes body;
    fx::put16(body, 0, idLow);
    fx::put16(body, 2, idHigh);
    fx::put32(body, 4, textLength);
    fx::putText(body, 8, text);
    // Building the body by hand lets a case set the id words, the length and the text
    // independently, including lengths that disagree with the text.
    return fx::linkage(headerWord, STRING_LINKAGE_ID, body);
}

Bytes elementWith(const std::vector<Bytes>& linkages) {
    // A 40-byte element with its linkages appended after the fixed part; the offsets in the view
    // tests below count from this 40-byte start.
    Bytes e = fx::element(LEVEL_MASK_ELM, 40);
    fx::appendLinkages(e, linkages);
    return e;
}

TEST(LinkageStep, BothRules) {
    struct Case { uint16_t word; uint32_t flagged; uint32_t exponent; };
    // In these cases the low byte acts as the mantissa, bits 8 to 11 as the exponent, bit 12 as
    // the user flag and bit 14 as the scaled flag. For example 0x1209 has exponent 2 and mantissa
    // 9: the exponent rule gives 9 × 4 = 36, while the flagged rule, for a user linkage that is
    // not scaled, ignores the exponent and gives 9 + 1 = 10.
    const Case cases[] = {
        {0x0000, 4, 1},         // not user: 4 words; exponent rule: mantissa 0 + 1
        {0x4309, 4, 72},        // not user, scaled bits set: still 4 in the flagged rule
        {0x1009, 10, 10},       // user, not scaled, exponent 0
        {0x1209, 10, 36},       // user, not scaled, exponent 2
        {0x1000, 1, 1},         // user, not scaled, mantissa 0
        {0x5009, 10, 10},       // scaled, exponent 0
        {0x5302, 16, 16},       // scaled, exponent 3, mantissa 2
        {0x5000, 0, 1},         // scaled, exponent 0, mantissa 0: the flagged walk ends
        {0x5500, 0, 0},         // scaled, exponent 5, mantissa 0: both walks end
        {0x0500, 4, 0},
        {0x5FFF, 255u * 32768u, 255u * 32768u},
        {0xAFFF, 4, 255u * 32768u},  // bits 13 and 15 are not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(flaggedLinkageStep(LinkageHeader{c.word}), c.flagged);
        EXPECT_EQ(exponentLinkageStep(LinkageHeader{c.word}), c.exponent);
    }
}

TEST(LinkageStep, PowerOf2) {
    // Exponents below 0 give 1, 31 gives the sign bit as INT32_MIN, and 32 or more give 0.
    const std::pair<int32_t, int32_t> cases[] = {{-7, 1}, {0, 1}, {1, 2}, {15, 32768}, {30, 1 << 30},
                                                 {31, INT32_MIN}, {32, 0}, {INT32_MAX, 0}};
    for (const auto& [n, v] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(powerOf2(n), v);
    }
}

TEST(StringLinkage, Cases) {
    const std::string longText(40000, 'q');
    struct Case {
        const char* what;
        Bytes element;
        int32_t stringId;
        std::string text;
    };
    // The string linkage is written into the fixed 64 bytes rather than appended, and no case
    // below expects its text to be found. The case names treat 32 as this element's elementSize,
    // so the attribute offsets count 16-bit words.
    Bytes noArea = fx::element(LEVEL_MASK_ELM, 64);
    fx::putBytes(noArea, 32, fx::stringLinkage(1, "hidden"));
    Bytes attrPastSize = noArea;
    fx::setAttrOffset(attrPastSize, 40);
    Bytes attrAtSize = noArea;
    fx::setAttrOffset(attrAtSize, 32);

    // Id words 1 and 1 combine as 1 + 65536 = 65537, so that linkage answers only to 65537. The
    // text ends at the first NUL, at textLength, or at the element's last byte, whichever comes
    // first.
    const Case cases[] = {
        {"NUL inside", elementWith({rawStringLinkage(0x1007, 1, 0, 5, std::string("AB\0CD", 5))}), 1, "AB"},
        {"length 0", elementWith({rawStringLinkage(0x1005, 1, 0, 0, "XYZ")}), 1, ""},
        {"id words 1,0", elementWith({rawStringLinkage(0x1005, 1, 0, 2, "ok")}), 1, "ok"},
        {"id words 1,1 is not 1", elementWith({rawStringLinkage(0x1005, 1, 1, 2, "ok")}), 1, ""},
        {"id words 1,1 is 65537", elementWith({rawStringLinkage(0x1005, 1, 1, 2, "ok")}), 65537, "ok"},
        {"40000 bytes", elementWith({rawStringLinkage(0x1000, 1, 0, 40000, longText)}), 1, longText},
        {"first of two wins",
         elementWith({fx::stringLinkage(2, "other"), fx::stringLinkage(1, "first"), fx::stringLinkage(1, "second")}),
         1, "first"},
        {"behind a non-user linkage",
         elementWith({fx::linkage(0x0209, 0x1234, Bytes(4, 0)), fx::stringLinkage(1, "found")}), 1, "found"},
        {"behind a scaled linkage with mantissa 0",
         elementWith({fx::linkage(0x5000, 0x1234, Bytes(4, 0)), fx::stringLinkage(1, "lost")}), 1, ""},
        {"scaled linkage with mantissa 0 is itself tested",
         elementWith({rawStringLinkage(0x5000, 1, 0, 4, "self"), fx::stringLinkage(1, "later")}), 1, "self"},
        {"no such id", elementWith({fx::stringLinkage(2, "desc")}), 1, ""},
        {"attrOffset at elementSize", attrAtSize, 1, ""},
        {"attrOffset past elementSize", attrPastSize, 1, ""},
        {"text longer than the element holds", elementWith({rawStringLinkage(0x1005, 1, 0, 100, "WXYZ")}), 1, "WXYZ"},
        {"textLength that wraps", elementWith({rawStringLinkage(0x1005, 1, 0, 0xFFFFFFFF, "WXYZ")}), 1, "WXYZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The walk follows the flagged rule: the non-user linkage 0x0209 is passed in 4 words,
        // while the step 0 of 0x5000 ends the walk after the linkage it stands on has been tested.
        EXPECT_EQ(getStringLinkage(viewOf(c.element), headerOf(c.element), c.stringId), c.text);
    }
}

// The element's view may end before its elementSize (cut at the cache's end): the walk and the
// text stop there, and the bytes behind the view are never read.
TEST(StringLinkage, ReadsNothingPastTheElementsBytes) {
    Bytes e = elementWith({fx::linkage(0x1001, 0x1234, {}), fx::stringLinkage(1, "ABCDEFGH")});
    ElementHeader h = headerOf(e);
    // 40 bytes of element, 4 of the first linkage (header word and id word, a step of 2 words for
    // 0x1001) and 12 of the string linkage's header, id, id words and textLength put the text at
    // byte 56.
    const size_t textStart = 40 + 4 + 12;
    EXPECT_EQ(getStringLinkage(ByteView(e.data(), textStart + 3), h, 1), "ABC");
    EXPECT_EQ(getStringLinkage(ByteView(e.data(), textStart), h, 1), "");  // text wholly past the view

    // An area of four billion words over a few bytes ends with the bytes.
    h.elementSize = 0xFFFFFFFF;
    EXPECT_EQ(getStringLinkage(viewOf(e), h, 7), "");
}

TEST(InRoads, FirstLinkageOnly) {
    struct Case { const char* what; Bytes element; int expected; };
    // A 40-byte element whose attribute area starts at word 19, byte 38, holds just the word
    // 0x1001; the marker id written at byte 40 lies beyond the element.
    Bytes oneWord = fx::element(CELL_HEADER_ELM, 40);
    fx::put16(oneWord, 38, 0x1001);
    fx::put16(oneWord, 40, INROADS_LINKAGE_ID_2);  // past elementSize
    fx::setAttrOffset(oneWord, 19);
    // Only the first linkage is looked at, and either marker id counts, even under a non-user
    // header word.
    const Case cases[] = {
        {"0x7FF5 first", elementWith({fx::userLinkage(INROADS_LINKAGE_ID_2, Bytes(2, 0))}), 1},
        {"0x79F9 first", elementWith({fx::linkage(0x0000, INROADS_LINKAGE_ID_1, Bytes(4, 0))}), 1},
        {"marker second",
         elementWith({fx::stringLinkage(1, "n"), fx::userLinkage(INROADS_LINKAGE_ID_1, Bytes(2, 0))}), 0},
        {"no linkages", fx::element(CELL_HEADER_ELM, 64), 0},
        {"area of one word", oneWord, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isInRoadsElement(viewOf(c.element), headerOf(c.element)), c.expected);
    }
}


TEST(LinkageDump, StringAndOtherLinkages) {
    const Bytes e = elementWith({fx::stringLinkage(2, "desc"), fx::linkage(0x0000, 0x4EFF, Bytes(4, 0)),
                                 fx::stringLinkage(-1, "neg"), fx::userLinkage(0x7FF5, {})});
    auto dumpStrings = [&](int32_t level) {
        return captured([&](std::FILE* f) { dumpStringLinkages(f, viewOf(e), headerOf(e), level); });
    };
    // Strings print tab-indented with their signed ids and CR LF; the same element dumped with
    // level 3 prints nothing.
    EXPECT_EQ(dumpStrings(2), "\t*** string linkage id 2=desc\r\n\t*** string linkage id -1=neg\r\n");
    EXPECT_EQ(dumpStrings(3), "");
    EXPECT_EQ(captured([&](std::FILE* f) { dumpLinkages(f, viewOf(e), headerOf(e)); }),
              "\t*** ?????? linkage\r\n\t*** ?????? linkage\r\n");
}

TEST(LinkageDump, WordsEightToALine) {
    static const uint16_t words[10] = {0, 1, 0xABCD, 0xFFFF, 16, 5, 6, 7, 8, 9};
    // Each word prints as 0x, four upper-case hex digits and a space; CR LF closes every eighth
    // word and the last one, so 10 words make lines of 8 and 2, and 0 words print nothing.
    EXPECT_EQ(captured([](std::FILE* f) { dumpWords(f, words, 10); }),
              "0x0000 0x0001 0xABCD 0xFFFF 0x0010 0x0005 0x0006 0x0007 \r\n0x0008 0x0009 \r\n");
    EXPECT_EQ(captured([](std::FILE* f) { dumpWords(f, words, 8); }),
              "0x0000 0x0001 0xABCD 0xFFFF 0x0010 0x0005 0x0006 0x0007 \r\n");
    EXPECT_EQ(captured([](std::FILE* f) { dumpWords(f, words, 0); }), "");
}

}  // namespace
