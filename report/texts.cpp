// Text elements: the text after its last NUL, its edit fields marked with "<<" and ">>", the
// edit fields counted over the texts of a cell, the cell-string and WBS tests, and the
// title-block values picked by the name of the text's level.
//
// TEXT_ELM, after the element and display headers:
//   OFFSET SIZE      MEANING (3D layout)           2D layout
//   104    4         title-block dimension value    not read
//   110    2         numchars, number of text bytes the same
//   200    2         numEd, number of edit fields   168
//   202    numchars  text bytes                     170
//   ...    numEd * 3 edit fields right after the text bytes
// Edit field: 0 start (1-based position in the plain text), 1 length, 2 not read.
// Text bytes and edit fields are read only as far as they lie inside the element: the text is
// cut at the element's end, and an edit field that does not lie wholly inside it is absent.
#include "report/texts.h"

#include "platform/report_stream.h"
#include "platform/text.h"
#include "report/levels.h"
#include "report/run_state.h"

namespace {

constexpr uint64_t TEXT_NUMCHARS_OFFSET = 110;
constexpr uint64_t TEXT_DIM_VALUE_OFFSET = 104;
constexpr uint64_t TEXT3D_NUMED_OFFSET = 200;
constexpr uint64_t TEXT3D_BYTES_OFFSET = 202;
constexpr uint64_t TEXT2D_NUMED_OFFSET = 168;
constexpr uint64_t TEXT2D_BYTES_OFFSET = 170;
constexpr uint64_t EDIT_FIELD_SIZE = 3;
constexpr uint32_t TEXT_DIM_VALUE_LIMIT = 127;

// Gates of the cell-string line on the report level.
constexpr int32_t CELL_STRING_GATE_3D = 3;
constexpr int32_t CELL_STRING_GATE_2D = 4;

struct TitleBlockRow {
    const char* key;  // null: the levelname argument
    const char* line;
};

// Row 0 is the dimension-level row; it takes the text and the level's name.
const TitleBlockRow TITLE_BLOCK_ROWS[13] = {
    {"G-Dimension", "AUTOCAD TEXT ON DIM LEVEL: %s on %s\n"},
    {nullptr, "TB_AUXSTRING=%s\n"},
    {"ss_drawing_no", "TB_DRGNOSTRING=%s\n"},
    {"ss_rev_no", "TB_REVSTRING=%s\n"},
    {"ss_drawn-initial", "TB_DRAWNBYSTRING=%s\n"},
    {"ss_scale_notation", "TB_SCALESTRING=%s\n"},
    {"ss_drawn-date", "TB_DRAWNDATESTRING=%s\n"},
    {"ss_next_sht", "TB_NEXTSHEETSTRING=%s\n"},
    {"ss_title - line_1", "TB_TITLELINE1STRING=%s\n"},
    {"ss_title - line_2", "TB_TITLELINE2STRING=%s\n"},
    {"ss_title - line_3", "TB_TITLELINE3STRING=%s\n"},
    {"ss_title - line_4", "TB_TITLELINE4STRING=%s\n"},
    {"ss_title - line_5", "TB_TITLELINE5STRING=%s\n"},
};
const int TITLE_BLOCK_ORDER_3D[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const int TITLE_BLOCK_ORDER_2D[12] = {2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Number of edit fields that lie wholly inside their view.
uint32_t textFieldCount(ByteView editFields, uint32_t numEd) {
    uint64_t whole = editFields.size / EDIT_FIELD_SIZE;
    return whole < numEd ? uint32_t(whole) : numEd;
}

void textAddToEdCount(uint32_t n) { runState.edCount = int32_t(uint32_t(runState.edCount) + n); }

void textClearEdCount() {
    runState.edCount = 0;
    runState.nonEdPos = 0;
}

void textCellStringTest(std::FILE* report, std::string& plainText, int32_t gate) {
    asciiLowerInPlace(plainText);
    bool found = plainText.find("checked against") != std::string::npos || plainText.find("$$") != std::string::npos;
    if (found && runState.colorArg < gate) reportPrintf(report, "CELLSTRING %s\n", plainText.c_str());
    runState.nonEdPos = int32_t(uint32_t(runState.edCount) + 1u);
}

void textWbsTest(std::FILE* report, std::string& plainText) {
    asciiLowerInPlace(plainText);
    if (plainText.compare(0, 4, "wbs ") == 0 && runState.edCount == 0)
        reportPrintf(report, "WBSTEXT %s\n", plainText.c_str());
}

// The entries of the levels with levelId, each with its title-block rows: bit r set when the
// level's name holds the key of row r.
const std::vector<std::pair<const LevelEntry*, uint16_t>>& titleBlockLevels(int32_t levelId) {
    if (runState.titleBlockRowsVersion != levelTablesVersion()) {
        runState.titleBlockRows.clear();
        runState.titleBlockRowsVersion = levelTablesVersion();
    }
    auto known = runState.titleBlockRows.find(levelId);
    if (known != runState.titleBlockRows.end()) return known->second;
    // Only ids that have levels are remembered, so the memo grows with the level tables, not
    // with the texts.
    static const std::vector<std::pair<const LevelEntry*, uint16_t>> none;
    const std::vector<const LevelEntry*>& entries = levelsWithId(levelId);
    if (entries.empty()) return none;
    std::vector<std::pair<const LevelEntry*, uint16_t>> levels;
    for (const LevelEntry* entry : entries) {
        uint16_t rows = 0;
        for (int row = 0; row < 13; ++row) {
            const char* key = TITLE_BLOCK_ROWS[row].key;
            const bool holds = key ? entry->name.find(key) != std::string::npos
                                   : entry->name.find(runState.levelNameArg) != std::string::npos;
            if (holds) rows = uint16_t(rows | (1u << row));
        }
        levels.emplace_back(entry, rows);
    }
    return runState.titleBlockRows.emplace(levelId, std::move(levels)).first->second;
}

}  // namespace

bool fieldStartsAt(uint32_t p, ByteView editFields, uint32_t numEd) {
    uint32_t n = textFieldCount(editFields, numEd);
    for (uint32_t i = 0; i < n; ++i)
        if (uint64_t(editFields.u8(uint64_t(i) * EDIT_FIELD_SIZE)) == uint64_t(p) + 1) return true;
    return false;
}

bool fieldEndsAt(uint32_t p, ByteView editFields, uint32_t numEd) {
    uint32_t n = textFieldCount(editFields, numEd);
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t off = uint64_t(i) * EDIT_FIELD_SIZE;
        uint64_t end = uint64_t(editFields.u8(off)) + editFields.u8(off + 1);
        if (end == uint64_t(p) + 1) return true;
    }
    return false;
}

void markEditFields(const std::string& plainText, std::string& markedText, ByteView editFields, uint32_t numEd) {
    // The 1-based positions where fields start and end, gathered once: a text and its fields
    // may each run to tens of thousands, too many to scan every field at every position.
    // A start is one byte and an end the sum of two, so both lie below FIELD_POSITIONS.
    constexpr uint64_t FIELD_POSITIONS = 512;
    const uint32_t n = textFieldCount(editFields, numEd);
    if (n == 0) {
        markedText = plainText;  // no field: nothing to mark
        return;
    }
    bool startsAt[FIELD_POSITIONS] = {};
    bool endsAt[FIELD_POSITIONS] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t off = uint64_t(i) * EDIT_FIELD_SIZE;
        const uint8_t start = editFields.u8(off);
        startsAt[start] = true;
        endsAt[start + editFields.u8(off + 1)] = true;
    }
    auto startsBefore = [&](uint64_t p) { return p + 1 < FIELD_POSITIONS && startsAt[p + 1]; };
    auto endsBefore = [&](uint64_t p) { return p + 1 < FIELD_POSITIONS && endsAt[p + 1]; };

    markedText.clear();
    markedText.reserve(plainText.size() + 4 * size_t(n));
    const uint64_t len = plainText.size();
    for (uint64_t p = 0; p < len; ++p) {
        if (startsBefore(p))
            markedText += "<<";
        else if (endsBefore(p))
            markedText += ">>";
        markedText += plainText[p];
    }
    if (!startsBefore(len) && endsBefore(len)) markedText += ">>";
}

void extractTextString(std::string& plainText, std::string& markedText, ByteView textBytes, uint32_t numchars,
                       ByteView editFields, uint32_t numEd) {
    ByteView text = textBytes.sub(0, numchars);
    uint64_t begin = 0;
    for (uint64_t i = text.size; i > 0; --i) {
        if (text.u8(i - 1) == 0) {
            begin = i;
            break;
        }
    }
    plainText.assign(reinterpret_cast<const char*>(text.data) + begin, size_t(text.size - begin));
    markEditFields(plainText, markedText, editFields, numEd);
}

void printTitleBlockValues(std::FILE* report, ByteView el, const ElementHeader& ehdr, const std::string& plainText,
                           bool is3d) {
    const int* order = is3d ? TITLE_BLOCK_ORDER_3D : TITLE_BLOCK_ORDER_2D;
    const int nRows = is3d ? 13 : 12;
    const bool dimValueHolds = el.u32(TEXT_DIM_VALUE_OFFSET) > TEXT_DIM_VALUE_LIMIT;
    for (const auto& [entry, rows] : titleBlockLevels(int32_t(ehdr.level))) {
        if (rows == 0) continue;
        for (int i = 0; i < nRows; ++i) {
            const int row = order[i];
            if (!(rows & (1u << row))) continue;
            const TitleBlockRow& r = TITLE_BLOCK_ROWS[row];
            if (row == 0) {
                if (dimValueHolds) reportPrintf(report, r.line, plainText.c_str(), entry->name.c_str());
            } else {
                reportPrintf(report, r.line, plainText.c_str());
            }
        }
    }
}

void textEditFieldSummary(std::FILE* report) {
    if (runState.nonEdPos != 0)
        reportPrintf(report, "%d edfields in cell, non-ed-text at pos %d\n", runState.edCount, runState.nonEdPos);
    else
        reportPrintf(report, "%d edfields in cell\n", runState.edCount);
}

void reportTextElement(std::FILE* report, ByteView el, const ElementHeader& ehdr, const DisplayHeader& dhdr) {
    const bool is3d = dhdr.is3d();
    const uint32_t numchars = el.u16(TEXT_NUMCHARS_OFFSET);
    const uint64_t bytesOffset = is3d ? TEXT3D_BYTES_OFFSET : TEXT2D_BYTES_OFFSET;
    const uint32_t storedNumEd = el.u16(is3d ? TEXT3D_NUMED_OFFSET : TEXT2D_NUMED_OFFSET);
    ByteView textBytes = el.sub(bytesOffset, numchars);
    ByteView editFields;
    if (textBytes.size == numchars) editFields = el.sub(bytesOffset + numchars, uint64_t(storedNumEd) * EDIT_FIELD_SIZE);
    const uint32_t numEd = textFieldCount(editFields, storedNumEd);

    std::string plainText, markedText;
    extractTextString(plainText, markedText, textBytes, numchars, editFields, numEd);

    if (is3d) {
        if (ehdr.complex()) {
            if (numEd != 0) {
                if (runState.colorArg < 3) reportPrintf(report, ", string=%s\n", markedText.c_str());
            } else {
                textCellStringTest(report, plainText, CELL_STRING_GATE_3D);
            }
            textAddToEdCount(numEd);
        } else if (runState.edCount > 1 && runState.colorArg < 3) {
            textEditFieldSummary(report);
            textClearEdCount();
        }
        printTitleBlockValues(report, el, ehdr, plainText, true);
    } else {
        if (ehdr.complex()) {
            if (numEd != 0) {
                reportPrintf(report, ", string=%s\n", markedText.c_str());
            } else {
                textCellStringTest(report, plainText, CELL_STRING_GATE_2D);
                printTitleBlockValues(report, el, ehdr, plainText, false);
            }
            textAddToEdCount(numEd);
        } else {
            if (runState.edCount > 1) {
                textEditFieldSummary(report);
                textClearEdCount();
            }
            printTitleBlockValues(report, el, ehdr, plainText, false);
        }
        if (asciiEqualsIgnoreCase(markedText, "NOT CONSTRUCTED")) reportPrintf(report, "String=%s\n", markedText.c_str());
    }
    textWbsTest(report, plainText);
}
