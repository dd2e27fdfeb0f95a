// The CAD-standard conformance check of check mode. Each graphic element's colour, weight and
// line style must be by level, and its level's name must begin with the level-name code taken
// from the report file's name. The first violation of each kind is kept with a count; once both
// kinds have a message the check is closed for the rest of the run.
#include "report/conformance.h"

#include <cstdarg>
#include <cstdio>

#include "report/levels.h"
#include "report/run_state.h"
#include "platform/text.h"

namespace {

constexpr size_t LEVEL_PREFIX_MAX = 255;
constexpr size_t REPORT_BASE_NAME_MAX = 255;
constexpr size_t CONFORMANCE_MESSAGE_MAX = 511;
constexpr size_t LEVEL_NAME_MAX = 255;
constexpr uint16_t CONFORMANCE_MAX_TYPE = 32;

// Element types never checked: cells, groups, set data, file headers, level symbology and the
// B-spline parts that carry no symbology of their own.
bool conformanceIsExempt(uint16_t type) {
    switch (type) {
        case CELL_LIB_ELM: case CELL_HEADER_ELM: case GROUP_DATA_ELM: case DIG_SETDATA_ELM:
        case DGNFIL_HEADER_ELM: case LEV_SYM_ELM: case BSPLINE_POLE_ELM: case BSPLINE_KNOT_ELM:
        case BSPLINE_WEIGHT_ELM:
            return true;
        default:
            return false;
    }
}

std::string conformanceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string conformanceFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(size_t(n));
    }
    va_end(again);
    return cutText(out, CONFORMANCE_MESSAGE_MAX);
}

// Name of the element's level; empty when no level has its id.
std::string conformanceLevelName(uint32_t level) {
    const LevelEntry* entry = findLevelById(int32_t(level));
    return entry ? cutText(entry->name, LEVEL_NAME_MAX) : std::string();
}

// Counts a by-level violation; the first one's message is kept (formatted only then, since
// every later one only raises the count).
void conformanceCountByLevel(const char* format, const char* eType, uint32_t level, int value) {
    if (runState.badByLevelMessage.empty())
        runState.badByLevelMessage = conformanceFormat(format, eType, conformanceLevelName(level).c_str(), value);
    runState.badByLevelCount = int32_t(uint32_t(runState.badByLevelCount) + 1u);
}

}  // namespace

void deriveLevelPrefix(const std::string& reportPath) {
    size_t start = reportPath.find_last_of("\\/");
    if (start != std::string::npos) {
        ++start;
    } else if (reportPath.size() >= 2 && reportPath[1] == ':') {
        start = 2;
    } else {
        start = 0;
    }
    std::string base = reportPath.substr(start);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    base = cutText(base, REPORT_BASE_NAME_MAX);

    std::string code;
    if (base.size() >= 11) {
        if (base[7] == '_') {
            code = base.substr(8);
            size_t dash = code.find('-');
            if (dash != std::string::npos) code.erase(dash);
        } else {
            code = base.substr(7, 4);
        }
    }
    runState.levelPrefixCode = cutText(code, LEVEL_PREFIX_MAX);
}

void checkElementConformance(const ElementHeader& ehdr, const DisplayHeader& dhdr) {
    if (!runState.badLevelMessage.empty() && !runState.badByLevelMessage.empty()) return;

    if (ehdr.type > CONFORMANCE_MAX_TYPE || conformanceIsExempt(ehdr.type)) return;
    const char* eType = elementTypeName(ehdr);

    if (dhdr.color >= 0) {
        conformanceCountByLevel("BAD_VEXA_BYLEVEL %s on level %s has color %d", eType, ehdr.level, dhdr.color);
        return;
    }
    if (dhdr.weight >= 0) {
        conformanceCountByLevel("BAD_VEXA_BYLEVEL %s level %s has weight %d", eType, ehdr.level, dhdr.weight);
        return;
    }
    // The line style is the signed field of bits 0-30: by level when bit 30 (its sign) is set.
    const uint32_t style = uint32_t(dhdr.style);
    if ((style & 0x40000000u) == 0) {
        conformanceCountByLevel("BAD_VEXA_BYLEVEL %s level %s  linestyle %d", eType, ehdr.level,
                                int(style & 0x3FFFFFFFu));
        return;
    }

    const std::string& code = runState.levelPrefixCode;
    if (!runState.badLevelMessage.empty() || code.size() <= 3) return;
    const std::string lName = conformanceLevelName(ehdr.level);
    if (lName.size() > code.size()) {
        if (!asciiEqualsIgnoreCase(lName.substr(0, code.size()), code)) {
            runState.badLevelCount = int32_t(uint32_t(runState.badLevelCount) + 1u);
            runState.badLevelMessage =
                conformanceFormat("BAD_VEXA_LEVEL %s on unexpected level %s", eType, lName.c_str());
        }
    }
}
