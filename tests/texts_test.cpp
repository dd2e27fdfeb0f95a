// Text elements: plain text and edit-field marking, the gated text lines at each report level,
// the edit-field counts of a cell, the title-block values, "String=" and "WBSTEXT".
#include "report/texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "report/levels.h"
#include "report/run_state.h"
#include "tests/support/element_builder.h"
#include "tests/support/report_capture.h"

namespace {

using fx::CapturedReport;


using Fields = std::vector<std::pair<uint8_t, uint8_t>>;


// Each field takes three bytes: its start, its length, then a 0xEE filler. Starts count from 1, so
// {1, 2} covers the first two characters.
fx::Bytes fieldBytes(const Fields& fields) {
    fx::Bytes b;
    for (auto [start, length] : fields) {
        b.push_back(start);
        b.push_back(length);
        b.push_back(0xEE);
    }
    return b;
}

// A graphic TEXT_ELM laid out as 2D or 3D, with its text bytes and edit fields.
fx::Bytes textElement(bool is3d, bool complex, const std::string& text, const Fields& fields = {},
                      uint32_t level = 0, uint32_t dimValue = 0) {
    // A 2D element keeps its field count at 168 and its text at 170; a 3D element keeps them at
    // 200 and 202. The character count is at 110 and the 3D dimension value at 104. The fields
    // follow the text bytes.
    const size_t textOff = is3d ? 202 : 170;
    const size_t numEdOff = is3d ? 200 : 168;
    fx::Bytes e = fx::graphic(17, textOff + text.size() + 3 * fields.size());
    if (is3d) fx::setProps(e, fx::P_3D);
    if (complex) fx::addFlags(e, fx::F_COMPLEX);
    fx::setLevel(e, level);
    fx::put16(e, 110, uint16_t(text.size()));
    fx::put16(e, numEdOff, uint16_t(fields.size()));
    fx::putText(e, textOff, text);
    fx::putBytes(e, textOff + text.size(), fieldBytes(fields));
    if (is3d) fx::put32(e, 104, dimValue);
    return e;
}

// The headers are read from all the bytes, but the element view is cut to viewSize, so a test can
// model an element whose own bytes end early.
void reportText(std::FILE* report, const fx::Bytes& e, size_t viewSize = SIZE_MAX) {
    ByteView all(e.data(), e.size());
    ByteView el = all.sub(0, viewSize);
    reportTextElement(report, el, readElementHeader(all, 0), readDisplayHeader(all, 32));
}

std::string reportOf(const fx::Bytes& e) {
    CapturedReport r;
    reportText(r.f, e);
    return r.text();
}

LevelEntry level(int32_t id, const std::string& name) {
    LevelEntry entry;
    entry.levelId = id;
    entry.name = name;
    return entry;
}

// Byte 40 of the element head takes skipMark; the lookup tests expect a table marked 1 to add no
// rows.
LevelTable table(std::vector<LevelEntry> entries, uint32_t skipMark = 0) {
    LevelTable t;
    t.elementHead[40] = uint8_t(skipMark);
    t.nLevels = int32_t(entries.size());
    t.levels = std::move(entries);
    return t;
}

class Texts : public ::testing::Test {
protected:
    // The run state and the level tables are globals shared by every test here, so each test
    // starts reset and leaves no tables behind.
    void SetUp() override {
        resetRunState();
        levelTables.clear();
    }
    void TearDown() override { levelTables.clear(); }
};

TEST_F(Texts, MarksEditFields) {
    struct Case {
        std::string text;
        Fields fields;
        std::string marked;
    };
    // The cases fit one rule. Before 1-based position p, "<<" is written if a field starts at p;
    // otherwise ">>" is written if a field's start plus its length equals p. So {2, 2} gives "<<"
    // before B and ">>" before D. With {1, 2}, {3, 2}, position 3 both ends and starts a field,
    // and only "<<" appears. A zero length never closes, a start past the text opens nothing, and
    // duplicate fields write one marker.
    const Case cases[] = {
        {"ABCDE", {{2, 2}}, "A<<BC>>DE"},
        {"ABCDE", {{4, 2}}, "ABC<<DE>>"},
        {"ABCDE", {{1, 2}, {3, 2}}, "<<AB<<CD>>E"},
        {"ABCDE", {{3, 0}}, "AB<<CDE"},
        {"ABCDE", {{6, 1}}, "ABCDE"},
        {"ABCDE", {{5, 1}}, "ABCD<<E>>"},
        {"ABCDE", {{5, 0}, {6, 0}}, "ABCD<<E"},
        {"ABCDE", {{0, 2}}, "A>>BCDE"},
        {"ABCDE", {{2, 1}, {2, 3}}, "A<<B>>CD>>E"},
        {"ABCDE", {{2, 2}, {2, 2}}, "A<<BC>>DE"},
        {"", {{1, 0}}, ""},
        {"AB", {{1, 1}, {2, 1}}, "<<A<<B>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        fx::Bytes f = fieldBytes(c.fields);
        std::string marked = "stale";
        markEditFields(c.text, marked, ByteView(f.data(), f.size()), uint32_t(c.fields.size()));
        EXPECT_EQ(marked, c.marked);
    }
}

TEST_F(Texts, MarksFieldsAtTheFarthestPositionsAndManyFields) {
    // The last start a field can name is 255 and the last end 255 + 255.
    const std::string text(600, 'a');
    fx::Bytes f = fieldBytes({{255, 255}});
    std::string marked;
    markEditFields(text, marked, ByteView(f.data(), f.size()), 1);
    // Start 255 puts "<<" after 254 'a's. The end, 510, puts ">>" after 509 characters, leaving
    // 600 - 509 = 91.
    EXPECT_EQ(marked, std::string(254, 'a') + "<<" + std::string(255, 'a') + ">>" + std::string(91, 'a'));

    // As many fields as numEd can count, over the longest text numchars can count.
    const std::string longText(65535, 'b');
    f = fieldBytes(Fields(65535, {7, 7}));
    markEditFields(longText, marked, ByteView(f.data(), f.size()), 65535);
    // 65535 identical {7, 7} fields give just one pair of markers: 6 'b's, 7 marked, then 65535 -
    // 13 = 65522.
    EXPECT_EQ(marked, std::string(6, 'b') + "<<" + std::string(7, 'b') + ">>" + std::string(65522, 'b'));
}

TEST_F(Texts, FieldsOutsideTheirViewDoNotCount) {
    fx::Bytes f = fieldBytes({{2, 2}, {1, 1}});
    std::string marked;
    // The five-byte view holds the first field whole and only two bytes of the second, so only {2,
    // 2} counts.
    markEditFields("ABCDE", marked, ByteView(f.data(), 5), 2);
    EXPECT_EQ(marked, "A<<BC>>DE");
    // Index 0 matches the field starting at 1 only once all three of its bytes are in view. Index
    // 3 matches {2, 2}, whose start plus length is 4, so these helpers take a zero-based index. A
    // count of 0 reads no field.
    EXPECT_FALSE(fieldStartsAt(0, ByteView(f.data(), 5), 2));
    EXPECT_TRUE(fieldStartsAt(0, ByteView(f.data(), 6), 2));
    EXPECT_TRUE(fieldEndsAt(3, ByteView(f.data(), 3), 1));
    EXPECT_FALSE(fieldEndsAt(3, ByteView(f.data(), 6), 0));
}

TEST_F(Texts, PlainTextIsWhatFollowsTheLastNul) {
    struct Case {
        std::string bytes;
        uint32_t numchars;
        std::string plain;
        std::string marked;
    };
    // Field positions count from the first character after the last NUL, so {1, 1} marks D in
    // "AB\0DE". A numchars larger than the bytes is cut to the bytes.
    const Case cases[] = {
        {std::string("AB\0DE", 5), 5, "DE", "<<D>>E"},
        {std::string("ABCD\0", 5), 5, "", ""},
        {std::string("\0\0XY", 4), 4, "XY", "<<X>>Y"},
        {"ABCDE", 5, "ABCDE", "<<A>>BCDE"},
        {"ABC", 5, "ABC", "<<A>>BC"},  // the text is cut where its bytes end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        fx::Bytes f = fieldBytes({{1, 1}});
        std::string plain, marked;
        extractTextString(plain, marked, ByteView(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                          c.numchars, ByteView(f.data(), f.size()), 1);
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(marked, c.marked);
    }
}

TEST_F(Texts, EditFieldsAreReadAfterAllTextBytes) {
    // The fields refer to positions in DE although they follow the fifth stored byte.
    const std::string text("AB\0DE", 5);
    // The field bytes sit after all five stored bytes, yet {2, 1} marks E, the second character of
    // DE.
    EXPECT_EQ(reportOf(textElement(false, true, text, {{2, 1}})), ", string=D<<E>>\r\n");
}

TEST_F(Texts, GatedLinesAtEachReportLevel) {
    enum Kind { COMPLEX_WITH_FIELDS, COMPLEX_CELL_STRING, COMPLEX_DOLLARS, CLOSING_TEXT };
    struct Case {
        bool is3d;
        Kind kind;
        std::string line;
        std::vector<int32_t> writtenAt;
    };
    // writtenAt lists the colour arguments at which each line is expected. 3D lines appear only at
    // 0 and 2. 2D cell strings stop at 3, while 2D field strings and summaries also appear at 4
    // and 49. Colour 49 also turns on checkMode.
    const Case cases[] = {
        {true, COMPLEX_WITH_FIELDS, ", string=<<A>>B\r\n", {0, 2}},
        {false, COMPLEX_WITH_FIELDS, ", string=<<A>>B\r\n", {0, 2, 3, 4, 49}},
        {true, COMPLEX_CELL_STRING, "CELLSTRING checked against std\r\n", {0, 2}},
        {false, COMPLEX_CELL_STRING, "CELLSTRING checked against std\r\n", {0, 2, 3}},
        {true, COMPLEX_DOLLARS, "CELLSTRING $$sheet\r\n", {0, 2}},
        {false, COMPLEX_DOLLARS, "CELLSTRING $$sheet\r\n", {0, 2, 3}},
        {true, CLOSING_TEXT, "2 edfields in cell\r\n", {0, 2}},
        {false, CLOSING_TEXT, "2 edfields in cell\r\n", {0, 2, 3, 4, 49}},
    };
    for (const Case& c : cases) {
        for (int32_t color : {0, 2, 3, 4, 49}) {
            SCOPED_TRACE(c.line + (c.is3d ? " 3D" : " 2D") + " colour " + std::to_string(color));
            resetRunState();
            runState.colorArg = color;
            runState.checkMode = color == 49;
            fx::Bytes e;
            switch (c.kind) {
                case COMPLEX_WITH_FIELDS: e = textElement(c.is3d, true, "AB", {{1, 1}}); break;
                case COMPLEX_CELL_STRING: e = textElement(c.is3d, true, "Checked Against Std"); break;
                case COMPLEX_DOLLARS: e = textElement(c.is3d, true, "$$SHEET"); break;
                case CLOSING_TEXT:
                    runState.edCount = 2;
                    e = textElement(c.is3d, false, "X");
                    break;
            }
            bool written = false;
            for (int32_t w : c.writtenAt) written = written || w == color;
            EXPECT_EQ(reportOf(e), written ? c.line : "");
            // The counts change at every colour, whether or not a line is written. The exception
            // is the closing text, which clears edCount only when its summary is written.
            switch (c.kind) {
                case COMPLEX_WITH_FIELDS:
                    EXPECT_EQ(runState.edCount, 1);
                    EXPECT_EQ(runState.nonEdPos, 0);
                    break;
                case COMPLEX_CELL_STRING:
                case COMPLEX_DOLLARS:
                    EXPECT_EQ(runState.edCount, 0);
                    EXPECT_EQ(runState.nonEdPos, 1);
                    break;
                case CLOSING_TEXT:
                    EXPECT_EQ(runState.edCount, written ? 0 : 2);
                    break;
            }
        }
    }
}

TEST_F(Texts, EditFieldCountsOverACell) {
    struct Case {
        bool is3d;
        int32_t color;
        std::string summary;
        int32_t edCountAfter, nonEdPosAfter;
    };
    const Case cases[] = {
        {false, 5, "3 edfields in cell, non-ed-text at pos 3\r\n", 0, 0},
        {false, 49, "3 edfields in cell, non-ed-text at pos 3\r\n", 0, 0},
        {true, 2, "3 edfields in cell, non-ed-text at pos 3\r\n", 0, 0},
        {true, 3, "", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.color) + (c.is3d ? " 3D" : " 2D"));
        resetRunState();
        runState.colorArg = c.color;
        CapturedReport r;
        // The first text adds two fields, the fieldless text is recorded at position 3 (one past
        // those two), and the last text adds a third field.
        reportText(r.f, textElement(c.is3d, true, "A1B2", {{1, 1}, {3, 1}}));
        reportText(r.f, textElement(c.is3d, true, "plain"));
        reportText(r.f, textElement(c.is3d, true, "C3", {{1, 2}}));
        EXPECT_EQ(runState.edCount, 3);
        EXPECT_EQ(runState.nonEdPos, 3);
        const std::string before = r.text();
        // A non-complex text closes the cell: a written summary returns both counts to 0, while 3D
        // at colour 3 writes nothing and keeps them.
        reportText(r.f, textElement(c.is3d, false, "end"));
        EXPECT_EQ(r.text().substr(before.size()), c.summary);
        EXPECT_EQ(runState.edCount, c.edCountAfter);
        EXPECT_EQ(runState.nonEdPos, c.nonEdPosAfter);
    }
    // A count of 1 is never summarised nor cleared by a text.
    resetRunState();
    runState.edCount = 1;
    EXPECT_EQ(reportOf(textElement(false, false, "end")), "");
    EXPECT_EQ(runState.edCount, 1);
}

TEST_F(Texts, TitleBlockRows) {
    // Level names are matched to title-block keys by substring and with case, so "ss_title -
    // line_10" still gives the first title line while "SS_REV_NO" gives nothing. "AUX
    // ss_drawing_no" matches both a drawing-number key and the levelname argument AUX.
    levelTables.push_back(table({level(7, "ss_title - line_10"), level(8, "SS_REV_NO"),
                                 level(9, "AUX ss_drawing_no"), level(10, "G-Dimension"),
                                 level(11, "ss_drawn-initial")}));
    runState.levelNameArg = "AUX";
    struct Case {
        std::string name;
        fx::Bytes e;
        std::string expected;
    };
    // On G-Dimension, only a 3D text with a dimension value of at least 128 gets the AUTOCAD line.
    // Complex texts are written lowered. With edit fields, 2D writes just the string line, while
    // 3D also writes the row.
    const Case cases[] = {
        {"substring", textElement(false, false, "Title", {}, 7), "TB_TITLELINE1STRING=Title\r\n"},
        {"case matters", textElement(false, false, "Rev", {}, 8), ""},
        {"two keys, 2D order", textElement(false, false, "K", {}, 9), "TB_DRGNOSTRING=K\r\nTB_AUXSTRING=K\r\n"},
        {"two keys, 3D order", textElement(true, false, "K", {}, 9), "TB_AUXSTRING=K\r\nTB_DRGNOSTRING=K\r\n"},
        {"no such level", textElement(false, false, "K", {}, 12), ""},
        {"3D dim at 128", textElement(true, false, "T", {}, 10, 128), "AUTOCAD TEXT ON DIM LEVEL: T on G-Dimension\r\n"},
        {"3D dim at 127", textElement(true, false, "T", {}, 10, 127), ""},
        {"2D dim", textElement(false, false, "T", {}, 10), ""},
        {"stored case", textElement(false, false, "DRAWN BY ABC", {}, 11), "TB_DRAWNBYSTRING=DRAWN BY ABC\r\n"},
        {"cell string lowers", textElement(false, true, "DRAWN BY ABC", {}, 11), "TB_DRAWNBYSTRING=drawn by abc\r\n"},
        {"3D cell string lowers", textElement(true, true, "DRAWN BY ABC", {}, 11), "TB_DRAWNBYSTRING=drawn by abc\r\n"},
        {"2D complex with fields", textElement(false, true, "DRAWN", {{1, 1}}, 11), ", string=<<D>>RAWN\r\n"},
        {"3D complex with fields", textElement(true, true, "DRAWN", {{1, 1}}, 11),
         ", string=<<D>>RAWN\r\nTB_DRAWNBYSTRING=DRAWN\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRunState();
        // levelNameArg is set again after each reset so that AUX applies in every case.
        runState.levelNameArg = "AUX";
        EXPECT_EQ(reportOf(c.e), c.expected);
    }
}

TEST_F(Texts, TitleBlockLookupOverTables) {
    levelTables.push_back(table({level(8, "SS_REV_NO"), level(5, "ss_rev_no")}));
    levelTables.push_back(table({level(5, "ss_rev_no")}, 1));
    levelTables.push_back(table({level(5, "x ss_rev_no")}));
    // An empty levelname argument is found in every name.
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "with the index of the report body" : "scanning the tables");
        if (indexed) indexLevelTables();
        // SS_REV_NO fails the case-sensitive match, so level 8 gives only the AUX row.
        EXPECT_EQ(reportOf(textElement(false, false, "R", {}, 8)), "TB_AUXSTRING=R\r\n");
        // Level 5 gives a REV row and an AUX row from each of the first and third tables; the
        // table marked 1 adds none. Indexing must not change this.
        EXPECT_EQ(reportOf(textElement(false, false, "R", {}, 5)),
                  "TB_REVSTRING=R\r\nTB_AUXSTRING=R\r\nTB_REVSTRING=R\r\nTB_AUXSTRING=R\r\n");
        EXPECT_EQ(reportOf(textElement(false, false, "R", {}, 6)), "");
    }
    dropLevelIndex();
}

TEST_F(Texts, TitleBlockRowsFollowTheLevelTablesAsTheyChange) {
    runState.levelNameArg = "AUX";
    addLevelTable(table({}));
    addLevel(level(5, "ss_rev_no"));
    EXPECT_EQ(reportOf(textElement(false, false, "R", {}, 5)), "TB_REVSTRING=R\r\n");
    // A level named AUX matches the levelname argument, so a second entry with id 5 adds an AUX
    // row.
    addLevel(level(5, "AUX"));
    EXPECT_EQ(reportOf(textElement(false, false, "R", {}, 5)), "TB_REVSTRING=R\r\nTB_AUXSTRING=R\r\n");
    indexLevelTables();
    // A level added after indexLevelTables is still found.
    addLevel(level(5, "ss_next_sht"));
    EXPECT_EQ(reportOf(textElement(false, false, "R", {}, 5)),
              "TB_REVSTRING=R\r\nTB_AUXSTRING=R\r\nTB_NEXTSHEETSTRING=R\r\n");
    freeLevelTables();
    EXPECT_EQ(reportOf(textElement(false, false, "R", {}, 5)), "");
}

TEST_F(Texts, NotConstructed) {
    // The "String=" line needs a 2D text with no edit fields that equals "not constructed"
    // regardless of case. It keeps the stored case.
    EXPECT_EQ(reportOf(textElement(false, false, "not Constructed")), "String=not Constructed\r\n");
    EXPECT_EQ(reportOf(textElement(false, true, "NOT CONSTRUCTED")), "String=NOT CONSTRUCTED\r\n");
    EXPECT_EQ(reportOf(textElement(true, false, "NOT CONSTRUCTED")), "");
    EXPECT_EQ(reportOf(textElement(false, false, "NOT CONSTRUCTED", {{1, 3}})), "");
    // The low seven bits of 0xC4 equal D, yet the byte does not count as D.
    EXPECT_EQ(reportOf(textElement(false, false, "NOT CONSTRUCTE\xC4")), "");
}

TEST_F(Texts, WbsText) {
    // A text beginning with "wbs " in any case is written lowered after WBSTEXT; 0xC4 is left as
    // it is while Z is lowered.
    EXPECT_EQ(reportOf(textElement(false, false, "WBS 1.1 Design")), "WBSTEXT wbs 1.1 design\r\n");
    EXPECT_EQ(reportOf(textElement(true, false, "Wbs \xC4Z")), "WBSTEXT wbs \xC4z\r\n");
    EXPECT_EQ(reportOf(textElement(false, false, "WBS")), "");
    EXPECT_EQ(reportOf(textElement(false, false, "wbs-1")), "");
    // A complex text with fields writes only its string line, and an open edit-field count of 1
    // holds WBSTEXT back.
    EXPECT_EQ(reportOf(textElement(false, true, "wbs 2", {{1, 1}})), ", string=<<w>>bs 2\r\n");
    resetRunState();
    runState.edCount = 1;
    EXPECT_EQ(reportOf(textElement(false, false, "wbs 3")), "");
}

TEST_F(Texts, ReadsOnlyTheElementsOwnBytes) {
    // The text runs past the element's end: it is cut there.
    fx::Bytes cut = textElement(false, false, "wbs abcdef");
    CapturedReport r1;
    // The view ends six bytes into the text, so only "wbs ab" is read even though the count says
    // ten.
    reportText(r1.f, cut, 170 + 6);
    EXPECT_EQ(r1.text(), "WBSTEXT wbs ab\r\n");

    // An edit field past the element's end is absent: the complex text has no edit fields.
    fx::Bytes lost = textElement(false, true, "$$x", {{1, 1}});
    CapturedReport r2;
    // The view keeps "$$x" and two bytes of its field, so the field is dropped and the text is
    // handled as a fieldless cell string.
    reportText(r2.f, lost, 170 + 3 + 2);
    EXPECT_EQ(r2.text(), "CELLSTRING $$x\r\n");
    EXPECT_EQ(runState.edCount, 0);
    EXPECT_EQ(runState.nonEdPos, 1);

    // A text element too short for its count fields reads them as 0: an empty text.
    fx::Bytes tiny = textElement(true, true, "wbs 1", {{1, 1}});
    CapturedReport r3;
    // At 104 bytes the view ends before the counts at 110 and 200. Like the fieldless complex
    // texts above, it still records nonEdPos 1.
    reportText(r3.f, tiny, 104);
    EXPECT_EQ(r3.text(), "");
    EXPECT_EQ(runState.nonEdPos, 1);
}

}  // namespace
