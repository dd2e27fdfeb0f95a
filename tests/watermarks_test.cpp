// Certification stamps: the linkage parse with its exponent step, the packed readers, the
// type, expiry and status texts and the whole watermark block.
#include "report/watermarks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "report/run_state.h"
#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace {

// Calls the lambda with a FILE* and returns everything it wrote as one string, which the block
// tests compare against whole expected texts.
const auto capture = fx::captureReport;


// Field values of one stamp linkage, written by stampLinkage in exactly this order; excluded is
// appended only when withExcluded is set.
struct Stamp {
    uint16_t version = 0;
    uint32_t elements = 0;
    uint32_t date = 0;
    std::string user, extra;
    int16_t status = 0;
    uint16_t flags = 0;
    int16_t files = 0;
    std::string computer;
    uint32_t expiry = 0;
    bool withExcluded = false;
    std::string excluded;
};

// Writes the text followed by one NUL, so an empty string still takes one byte and every later
// field shifts by the text's length plus one.
void appendText(fx::Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
// Both helpers write at the vector's current end, so each call appends after the previous field.
void append16(fx::Bytes& b, uint16_t v) { fx::put16(b, b.size(), v); }
void append32(fx::Bytes& b, uint32_t v) { fx::put32(b, b.size(), v); }

// A linkage whose exponent-step length covers it: exponent 0 up to 256 words, else exponent 1
// with the linkage padded to an even number of words.
fx::Bytes sizedLinkage(uint16_t id, const fx::Bytes& body) {
    // The header word is written here with a placeholder and then overwritten. For 10 words,
    // exponent 0 and mantissa 9 cover 9 + 1 words. For 301 words, m = 151, so the linkage is
    // padded to 302 words and the header becomes 0x0197 (exponent 1, 151 × 2 words).
    fx::Bytes l = fx::linkage(0, id, body);
    size_t words = l.size() / 2;
    if (words <= 256) {
        fx::put16(l, 0, uint16_t(words - 1));
    } else {
        size_t m = (words + 1) / 2;
        l.resize(m * 4, 0);
        fx::put16(l, 0, uint16_t(0x0100 | m));
    }
    return l;
}

// Kind 13 under id 0x4EFF marks the stamp. The fixed 32-bit values lie between the fields the
// parse returns and are never checked back, so a reader that misplaces a field lands on one of
// them.
fx::Bytes stampLinkage(const Stamp& s) {
    fx::Bytes b;
    append16(b, 13);
    append16(b, s.version);
    append32(b, s.elements);
    append32(b, 0xDEADBEEF);
    append32(b, s.date);
    appendText(b, s.user);
    appendText(b, s.extra);
    append16(b, uint16_t(s.status));
    append16(b, s.flags);
    append16(b, uint16_t(s.files));
    append32(b, 0xCAFEF00D);
    appendText(b, s.computer);
    append32(b, s.expiry);
    append32(b, 0xFEEDFACE);
    if (s.withExcluded) appendText(b, s.excluded);
    return sizedLinkage(0x4EFF, b);
}

// Kind 14 under the same id 0x4EFF marks the dictionary. The parse counts a watermark as found
// only when such a linkage is reached.
fx::Bytes dictionaryLinkage(const std::string& text) {
    fx::Bytes b;
    append16(b, 14);
    append16(b, 0x7777);
    appendText(b, text);
    return sizedLinkage(0x4EFF, b);
}

// A separate linkage carrying a server version. When it follows the stamp it overrides the stamp's
// version field, as the packed-values test checks.
fx::Bytes versionLinkage(uint16_t version) {
    fx::Bytes b;
    append16(b, version);
    return sizedLinkage(0x4F03, b);
}

// Returns the cell element with the given linkages appended in order, so each test controls which
// linkage the parse meets first.
fx::Bytes cell(const std::vector<fx::Bytes>& linkages) {
    fx::Bytes e = fx::graphic(2, 104);
    fx::appendLinkages(e, linkages);
    return e;
}

// Reads the element header at offset 0 and returns the parser's result. In these tests that result
// is 1 when a dictionary linkage was reached and 0 otherwise.
int parse(const fx::Bytes& e, WatermarkRecord& lw) {
    ByteView v(e.data(), e.size());
    return parseWatermarkLinkage(v, readElementHeader(v, 0), lw);
}


// Formatted dates depend on the local zone, so each test runs under UTC and then gets the caller's
// TZ back. Run state and NWFileInfo are reset so that values set by one test cannot reach the
// next.
class WatermarksTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // An unset TZ and an empty one are not the same, so TearDown restores the exact earlier
        // state: unset when it was unset, otherwise the saved value.
        hadTz = tz != nullptr;
        if (tz) savedTz = tz;
        setenv("TZ", "UTC", 1);
        // The C library rereads TZ only when tzset is called, so the new zone is applied
        // explicitly.
        tzset();
        resetRunState();
    }
    void TearDown() override {
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        resetRunState();
        // WholeBlock pushes a design file into this global, and the cache test expects an empty
        // File Info line.
        NWFileInfo = NWFileInfoRecord();
    }
    bool hadTz = false;
    std::string savedTz;
};

}  // namespace

TEST_F(WatermarksTest, ParseFindsTheStampOnlyWithItsDictionary) {
    Stamp s;
    s.version = 400;
    s.user = "ann";
    // A step of zero words would never advance, so the parse has to stop at it and report nothing.
    // The dictionary after it is never reached.
    const fx::Bytes zeroStep = fx::linkage(0x0100, 0x1234, {0, 0});  // exponent 1, mantissa 0
    const fx::Bytes oneWord = {0x00, 0x00};                          // exponent 0, mantissa 0: one word
    const fx::Bytes scaled = fx::linkage(0x0203, 0x1234, fx::Bytes(20, 0));  // 3 x 2^2 = 12 words

    fx::Bytes farAttr = cell({stampLinkage(s), dictionaryLinkage("D")});
    // An attribute offset far beyond the element's bytes leaves no linkage area to read, even
    // though both linkages are present.
    fx::setAttrOffset(farAttr, 0xFFFFFFF0);

    // want is 1 only where a dictionary linkage is reached. The 300-character dictionary comes
    // back cut to 255 characters.
    const struct { const char* what; fx::Bytes element; int want; std::string dictionaries; } cases[] = {
        {"no linkages", fx::graphic(2, 104), 0, ""},
        {"attrOffset past the element", farAttr, 0, ""},
        {"stamp without dictionary", cell({stampLinkage(s)}), 0, ""},
        {"stamp then dictionary", cell({stampLinkage(s), dictionaryLinkage("DICT")}), 1, "DICT"},
        {"zero step before the dictionary", cell({zeroStep, dictionaryLinkage("DICT")}), 0, ""},
        {"one-word step", cell({oneWord, dictionaryLinkage("X")}), 1, "X"},
        {"scaled step", cell({scaled, dictionaryLinkage("Y")}), 1, "Y"},
        {"other kind of 0x4EFF", cell({fx::linkage(0x0003, 0x4EFF, {15, 0, 0, 0}), dictionaryLinkage("Z")}), 1, "Z"},
        {"dictionary of 300", cell({dictionaryLinkage(std::string(300, 'd'))}), 1, std::string(255, 'd')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WatermarkRecord lw;
        // Seeding 99 shows that the record is cleared before parsing begins, even when nothing is
        // found.
        lw.status = 99;
        EXPECT_EQ(parse(c.element, lw), c.want);
        EXPECT_EQ(lw.dictionaries, c.dictionaries);
        EXPECT_EQ(lw.status, 0);  // zeroed first
    }
}

// The version linkage before the dictionary is read, but the stamp after the dictionary never is:
// the user stays empty and the status stays 0.
TEST_F(WatermarksTest, DictionaryBeforeStampEndsTheParse) {
    Stamp s;
    s.user = "ann";
    s.status = 1;
    WatermarkRecord lw;
    ASSERT_EQ(parse(cell({versionLinkage(500), dictionaryLinkage("DICT"), stampLinkage(s)}), lw), 1);
    EXPECT_EQ(lw.serverVersion, 500);
    EXPECT_EQ(lw.stampedByUser, "");
    EXPECT_EQ(lw.status, 0);
}

// Each text is longer than its field, so stored values are cut: user 64→63, extra 257→256,
// computer 32→31, excluded 256→255. Every number after those texts must still be read at its true
// offset. An element count of 0xFFFFFFFF reads back as -1.
TEST_F(WatermarksTest, PackedValuesAfterLongTextsKeepTheirPositions) {
    Stamp s;
    s.version = 421;
    s.elements = 0xFFFFFFFF;
    s.date = 2147483648u;
    s.user = std::string(64, 'u');
    s.extra = std::string(257, 'x');
    s.status = -1;
    s.flags = 0xABCD;
    s.files = -2;
    s.computer = std::string(32, 'c');
    s.expiry = 4294967295u;
    s.withExcluded = true;
    s.excluded = std::string(256, 'e');
    WatermarkRecord lw;
    // The version linkage comes after the stamp here, so its 420 replaces the stamp's 421.
    ASSERT_EQ(parse(cell({stampLinkage(s), versionLinkage(420), dictionaryLinkage("D")}), lw), 1);
    EXPECT_EQ(lw.serverVersion, 420);  // the later version linkage wins
    EXPECT_EQ(lw.totalElementsVerified, -1);
    EXPECT_EQ(lw.dateStamped, 2147483648u);
    EXPECT_EQ(lw.stampedByUser, std::string(63, 'u'));
    EXPECT_EQ(lw.extraInfo, std::string(256, 'x'));
    EXPECT_EQ(lw.status, -1);
    EXPECT_EQ(lw.flags, 0xABCD);
    EXPECT_EQ(lw.numberOfFiles, -2);
    EXPECT_EQ(lw.computerName, std::string(31, 'c'));
    EXPECT_EQ(lw.expiryDate, 4294967295u);
    EXPECT_EQ(lw.excludedCells, std::string(255, 'e'));  // read by the stamp's own version 421

    // Excluded cells are read only when the stamp's own version is 421. With 420 or 422 they stay
    // empty, even though the separate version linkage says 421.
    for (uint16_t version : {420, 422}) {
        SCOPED_TRACE(version);
        s.version = version;
        ASSERT_EQ(parse(cell({stampLinkage(s), versionLinkage(421), dictionaryLinkage("D")}), lw), 1);
        // lw is reused from the previous parse, so an empty value here also shows the earlier "e…"
        // text was cleared.
        EXPECT_EQ(lw.excludedCells, "");
        EXPECT_EQ(lw.serverVersion, 421);
        EXPECT_EQ(lw.expiryDate, 4294967295u);
    }
}

TEST_F(WatermarksTest, ReadsStayInsideTheElement) {
    // "ab", NUL, "cd", then 0x1234 stored little-endian at offsets 5–6, leaving exactly three
    // bytes for a 32-bit read.
    uint8_t bytes[] = {'a', 'b', 0, 'c', 'd', 0x34, 0x12, 0x78, 0x56, 0x34};
    ByteView area(bytes, sizeof bytes);
    uint64_t cursor = 0;
    std::string text;
    // The limit of 1 keeps only "a", but the cursor still moves past the NUL to offset 3, so the
    // text's full length is skipped.
    readString(cursor, area, text, 1);
    EXPECT_EQ(text, "a");
    EXPECT_EQ(cursor, 3u);
    uint16_t w;
    cursor = 5;
    readInt16(cursor, area, w);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(cursor, 7u);
    uint32_t v = 7;
    // A read that does not fit yields 0 and moves the cursor to the end. Later reads then return
    // empty or zero values.
    readInt32(cursor, area, v);  // only three bytes left
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(cursor, area.size);
    readInt16(cursor, area, w);
    EXPECT_EQ(w, 0);
    cursor = 3;
    // With no NUL in the area, the text runs to the area's end and takes the remaining packed
    // bytes along as characters.
    readString(cursor, area, text, 100);  // no NUL before the end: cut there
    EXPECT_EQ(text, std::string("cd\x34\x12\x78\x56\x34"));
    EXPECT_EQ(cursor, area.size);
    readString(cursor, area, text, 100);
    EXPECT_EQ(text, "");

    // A stamp cut by the element's end keeps what lies inside; the dictionary cut by the end of
    // the cache's bytes keeps the characters that are there.
    Stamp s;
    s.user = "ann";
    s.extra = "extra";
    fx::Bytes e = cell({stampLinkage(s), dictionaryLinkage("DICTIONARY")});
    // The view ends six bytes before the element does, so the dictionary's text is cut. The parse
    // still returns 1 and keeps the first six characters of "DICTIONARY".
    const size_t cut = e.size() - 6;
    WatermarkRecord lw;
    ByteView view(e.data(), cut);
    ASSERT_EQ(parseWatermarkLinkage(view, readElementHeader(view, 0), lw), 1);
    EXPECT_EQ(lw.stampedByUser, "ann");
    EXPECT_EQ(lw.dictionaries, "DICTIO");

    fx::Bytes short_ = cell({stampLinkage(s)});
    // Dropping the last 14 bytes cuts the stamp's tail and leaves no dictionary, so the result is
    // 0. The fields before the cut are still filled in.
    fx::Bytes shortCut(short_.begin(), short_.begin() + (short_.size() - 14));
    ByteView sv(shortCut.data(), shortCut.size());
    EXPECT_EQ(parseWatermarkLinkage(sv, readElementHeader(sv, 0), lw), 0);
    EXPECT_EQ(lw.stampedByUser, "ann");
    EXPECT_EQ(lw.extraInfo, "extra");
    EXPECT_EQ(lw.expiryDate, 0u);
}

TEST_F(WatermarksTest, TypeExpiryAndStatusTexts) {
    // 0x08 and 0x10 change the type only together with bit 0: 0x18 without bit 0 is still a plain
    // stamp, 0x09 is a signature and 0x11 is transient.
    const struct { uint16_t flags; const char* want; } types[] = {
        {0x00, "Certification Stamp"},
        {0x18, "Certification Stamp"},
        {0x01, "Certification Stamp"},
        {0x09, "Digital Signature"},
        {0x11, "Transient Certification Stamp"},
        {0x19, "Transient Digital Signature"},
    };
    for (const auto& c : types) {
        SCOPED_TRACE(c.flags);
        WatermarkRecord lw;
        lw.flags = c.flags;
        EXPECT_STREQ(formatWatermarkType(lw), c.want);
    }

    // Status 2 reads as expired only for a nonzero expiry strictly before now. Expiry 0, expiry
    // equal to now and later expiries all stay "File Modified".
    const uint32_t now = 3000000000u;
    const struct { int16_t status; uint32_t expiry; const char* want; } statuses[] = {
        {0, 0, "Invalid"},
        {1, 1, "OK"},
        {2, 0, "File Modified"},
        {2, now - 1, "Watermark Expired"},
        {2, now, "File Modified"},
        {2, now + 1, "File Modified"},
        {3, 0, "???"},
        {4, 0, "Conform Failed"},
        {5, 0, "???"},
        {-1, 0, "???"},
    };
    for (const auto& c : statuses) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.expiry);
        WatermarkRecord lw;
        lw.status = c.status;
        lw.expiryDate = c.expiry;
        EXPECT_STREQ(formatWatermarkStatusAt(lw, now), c.want);
    }

    // Zero means no expiry. 4294967295 prints a date in 2106, which shows the value is treated as
    // unsigned, not as a negative time.
    const struct { uint32_t expiry; const char* want; } expiries[] = {
        {0, "No Expiry\n"},
        {1, "Thu Jan 01 00:00:01 1970\n"},
        {2147483648u, "Tue Jan 19 03:14:08 2038\n"},
        {4294967295u, "Sun Feb 07 06:28:15 2106\n"},
    };
    for (const auto& c : expiries) {
        SCOPED_TRACE(c.expiry);
        WatermarkRecord lw;
        lw.expiryDate = c.expiry;
        EXPECT_STREQ(formatWatermarkExpiry(lw), c.want);
    }
}

TEST_F(WatermarksTest, WholeBlock) {
    DesignFileRecord dp;
    dp.path = "c:\\dgn\\sheet.dgn";
    // The File Info line shows this design file's path.
    NWFileInfo.numFiles = 1;
    NWFileInfo.files.push_back(dp);

    Stamp s;
    s.version = 421;
    s.elements = 1234;
    s.date = 1000;
    s.user = "ann";
    s.extra = "info";
    s.status = 1;
    s.flags = 0x07;
    s.files = 3;
    s.computer = "PC7";
    s.expiry = 0;
    s.withExcluded = true;
    s.excluded = "BORDER";
    // The string linkage comes before the stamp and fills the Cell line with "STAMP".
    fx::Bytes e = cell({fx::stringLinkage(1, "STAMP"), stampLinkage(s), dictionaryLinkage("dict1;dict2")});
    ByteView v(e.data(), e.size());
    ElementHeader h = readElementHeader(v, 0);
    WatermarkRecord lw;
    ASSERT_EQ(parseWatermarkLinkage(v, h, lw), 1);

    // A warning appears when this value exceeds (dateStamped + 30) × 1000: (1000 + 30) × 1000 =
    // 1030000, so 1030001 warns.
    runState.newestModified = 1030001.0;
    EXPECT_EQ(capture([&](std::FILE* f) { printWatermarkBlock(f, lw, v, h); }),
              "Watermark Start\r\n"
              "Watermark Type=Certification Stamp\r\n"
              "Watermark Cell=STAMP\r\n"
              "Watermark File Info=c:\\dgn\\sheet.dgn\r\n"
              "Watermark Extra Info=info\r\n"
              "Watermark Stamped By User=ann\r\n"
              "Watermark Date Stamped=Thu Jan 01 00:16:40 1970\r\n"
              "Watermark Expiry Date=No Expiry\r\n"
              "Watermark Computer Name=PC7\r\n"
              "Watermark Total Elements Verified=1234\r\n"
              "Watermark Number OF Files=3\r\n"
              "Watermark Excluded Cells=BORDER\r\n"
              "Watermark Status=OK\r\n"
              "Watermark Warning=File Updated\r\n"
              "Watermark Created By Tessaroc Server Version=4.21\r\n"
              "Watermark Certifies The Master Design File And 2 References\r\n"
              "Watermark Certifies Visible Elements And Graphical Settins\r\n"
              "Watermark Was certified Against The Following Dictionaries=\r\n"
              "dict1;dict2\r\n"
              "Watermark End\r\n");

    // A signature without extra information: no reasons line; bit 0 clear: version 4.00.
    lw.flags = 0x0A;
    // One file means no references, giving the "Master Design File Only" line. Three files gave
    // "And 2 References".
    lw.numberOfFiles = 1;
    lw.extraInfo.clear();
    lw.expiryDate = 4294967295u;
    // A value of 0 does not exceed (1000 + 30) × 1000, so the File Updated warning disappears.
    runState.newestModified = 0;
    EXPECT_EQ(capture([&](std::FILE* f) { printWatermarkBlock(f, lw, v, h); }),
              "Watermark Start\r\n"
              "Watermark Type=Certification Stamp\r\n"
              "Watermark Cell=STAMP\r\n"
              "Watermark File Info=c:\\dgn\\sheet.dgn\r\n"
              "Watermark Extra Info=\r\n"
              "Watermark Stamped By User=ann\r\n"
              "Watermark Date Stamped=Thu Jan 01 00:16:40 1970\r\n"
              "Watermark Expiry Date=Sun Feb 07 06:28:15 2106\r\n"
              "Watermark Computer Name=PC7\r\n"
              "Watermark Total Elements Verified=1234\r\n"
              "Watermark Number OF Files=1\r\n"
              "Watermark Excluded Cells=BORDER\r\n"
              "Watermark Status=OK\r\n"
              "Watermark Created By Tessaroc Server Version=4.00\r\n"
              "Watermark Certifies The Master Design File Only\r\n"
              "Watermark Certifies Visible Elements And Not Graphical Settins\r\n"
              "Watermark End\r\n");

    // Bit 0 together with 0x08 makes the type Digital Signature, and the dictionaries text is then
    // printed under the reasons heading.
    lw.flags = 0x09;
    lw.extraInfo = "why";
    lw.dictionaries = "reasons";
    std::string text = capture([&](std::FILE* f) { printWatermarkBlock(f, lw, v, h); });
    EXPECT_NE(text.find("Watermark Digital Signature Reasons=\r\nreasons\r\nWatermark End\r\n"), std::string::npos);
}

TEST_F(WatermarksTest, FileUpdatedAndVersionLines) {
    // The threshold is (dateStamped + 30) × 1000, and the addition is 32-bit. For 0xFFFFFFF0 the
    // sum wraps to 14, giving 14000: 15000 warns and 14000 does not.
    const struct { uint32_t stamped; double newest; bool warn; } updated[] = {
        {1000, 0, false},
        {0, 0, false},
        {0, 30001, true},
        {1000, 1030000, false},
        {1000, 1030001, true},
        {0xFFFFFFF0u, 15000, true},  // the stamp time plus 30 wraps to 14
        {0xFFFFFFF0u, 14000, false},
    };
    for (const auto& c : updated) {
        SCOPED_TRACE(testing::Message() << c.stamped << " " << c.newest);
        WatermarkRecord lw;
        lw.dateStamped = c.stamped;
        runState.newestModified = c.newest;
        // An empty view and a default header leave the block without cell data while still
        // printing the warning and version lines.
        std::string text = capture([&](std::FILE* f) { printWatermarkBlock(f, lw, ByteView(), ElementHeader()); });
        EXPECT_EQ(text.find("Watermark Warning=File Updated\r\n") != std::string::npos, c.warn);
    }

    // The version prints as value / 100, a dot, then two remainder digits, so 5 gives 0.05. With
    // bit 0 clear the line reads 4.00 whatever the stored version is.
    const struct { uint16_t version; uint16_t flags; const char* want; } versions[] = {
        {421, 1, "Version=4.21\r\n"}, {5, 1, "Version=0.05\r\n"}, {1000, 1, "Version=10.00\r\n"},
        {65535, 1, "Version=655.35\r\n"}, {421, 0, "Version=4.00\r\n"},
    };
    for (const auto& c : versions) {
        SCOPED_TRACE(c.version);
        WatermarkRecord lw;
        lw.serverVersion = c.version;
        lw.flags = c.flags;
        std::string text = capture([&](std::FILE* f) { printWatermarkBlock(f, lw, ByteView(), ElementHeader()); });
        EXPECT_NE(text.find(std::string("Watermark Created By Tessaroc Server ") + c.want), std::string::npos);
    }
}

// The cache holds a plain element, a stamped cell with a dictionary and a stamped cell without
// one. Only the middle one yields a block.
TEST_F(WatermarksTest, CacheWatermarksFollowTheReportLevel) {
    Stamp s;
    s.date = 0;
    fx::Bytes stamped = cell({stampLinkage(s), dictionaryLinkage("D")});
    fx::setLastModified(stamped, 999999.0);
    fx::Bytes bytes = fx::cache({fx::graphic(3), stamped, cell({stampLinkage(s)})});
    CacheBlock cache = fx::cacheBlock(bytes);
    runState.newestModified = 999999.0;

    // Level 3 prints nothing and level 2 prints the block. The block's status is Invalid because
    // the stamp's status is 0.
    runState.colorArg = 3;
    EXPECT_EQ(capture([&](std::FILE* f) { printCacheWatermarks(f, cache); }), "");
    runState.colorArg = 2;
    EXPECT_EQ(capture([&](std::FILE* f) { printCacheWatermarks(f, cache); }),
              "Watermark Start\r\n"
              "Watermark Type=Certification Stamp\r\n"
              "Watermark Cell=\r\n"
              "Watermark File Info=\r\n"
              "Watermark Extra Info=\r\n"
              "Watermark Stamped By User=\r\n"
              "Watermark Date Stamped=Thu Jan 01 00:00:00 1970\r\n"
              "Watermark Expiry Date=No Expiry\r\n"
              "Watermark Computer Name=\r\n"
              "Watermark Total Elements Verified=0\r\n"
              "Watermark Number OF Files=0\r\n"
              "Watermark Excluded Cells=\r\n"
              "Watermark Status=Invalid\r\n"
              "Watermark Created By Tessaroc Server Version=4.00\r\n"
              "Watermark Certifies The Master Design File Only\r\n"
              "Watermark Certifies Visible Elements And Not Graphical Settins\r\n"
              "Watermark Was certified Against The Following Dictionaries=\r\n"
              "D\r\n"
              "Watermark End\r\n");
}
