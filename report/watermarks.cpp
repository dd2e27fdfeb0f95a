// Certification stamps: a cell header's watermark linkages read into a WatermarkRecord, the
// type, expiry and status texts, and the watermark block of the report. Nothing of a stamp is
// verified; its values are reported as stored.
//
// Linkages are walked with the exponent step; every read stays within the element's bytes.
// Version linkage (id 0x4F03), bytes from its header word:
//   OFFSET SIZE MEANING
//   4      2    server version x 100
// Stamp linkage (id 0x4EFF, kind 13):
//   4      2    kind: 13
//   6      2    server version x 100
//   8      4    number of elements verified
//   12     4    not used
//   16     4    stamp time, seconds since 1970 UTC
//   20     ...  packed without gaps: user (text), extra information (text), status (2),
//               flags (2), number of files (2), not used (4), computer name (text),
//               expiry time (4, 0 none), not used (4), and for version 421 only the excluded
//               cells (text); each text ends with its NUL
// Dictionary linkage (id 0x4EFF, kind 14):
//   4      2    kind: 14
//   6      2    not used
//   8      ...  dictionaries or signature reasons (text)
#include "report/watermarks.h"

#include <cstring>

#include "elements/linkages.h"
#include "platform/check.h"
#include "platform/local_time.h"
#include "platform/report_stream.h"
#include "report/run_state.h"

namespace {

constexpr int16_t STAMP_KIND = 13;
constexpr int16_t DICTIONARY_KIND = 14;
constexpr uint16_t EXCLUDED_CELLS_VERSION = 421;
constexpr uint32_t UPDATE_MARGIN_SECONDS = 30;

constexpr size_t USER_MAX = 63;
constexpr size_t EXTRA_INFO_MAX = 256;
constexpr size_t COMPUTER_NAME_MAX = 31;
constexpr size_t EXCLUDED_CELLS_MAX = 255;
constexpr size_t DICTIONARIES_MAX = 255;

constexpr uint16_t FLAG_HAS_VERSION = 0x01;
constexpr uint16_t FLAG_REFERENCES = 0x02;
constexpr uint16_t FLAG_GRAPHICAL_SETTINGS = 0x04;
constexpr uint16_t FLAG_DIGITAL_SIGNATURE = 0x08;
constexpr uint16_t FLAG_TRANSIENT = 0x10;

constexpr int32_t STRING_NAME = 1;

std::string expiryText;

std::string stampTimeText(uint32_t seconds) { return asctimeText(int64_t(uint64_t(seconds))); }

void readStampLinkage(ByteView area, uint64_t off, WatermarkRecord& lw) {
    uint64_t cursor = off + 6;
    uint16_t word;
    uint32_t value;
    readInt16(cursor, area, lw.serverVersion);
    readInt32(cursor, area, value);
    lw.totalElementsVerified = int32_t(value);
    readInt32(cursor, area, value);
    readInt32(cursor, area, lw.dateStamped);
    readString(cursor, area, lw.stampedByUser, USER_MAX);
    readString(cursor, area, lw.extraInfo, EXTRA_INFO_MAX);
    readInt16(cursor, area, word);
    lw.status = int16_t(word);
    readInt16(cursor, area, lw.flags);
    readInt16(cursor, area, word);
    lw.numberOfFiles = int16_t(word);
    readInt32(cursor, area, value);
    readString(cursor, area, lw.computerName, COMPUTER_NAME_MAX);
    readInt32(cursor, area, lw.expiryDate);
    readInt32(cursor, area, value);
    if (lw.serverVersion == EXCLUDED_CELLS_VERSION) readString(cursor, area, lw.excludedCells, EXCLUDED_CELLS_MAX);
}

void writeWatermarkBlock(std::FILE* report, const WatermarkRecord& lw, ByteView el, const ElementHeader& ehdr,
                         bool withUpdateWarning) {
    const std::string cellName = getStringLinkage(el, ehdr, STRING_NAME);
    const char* path = NWFileInfo.files.empty() ? "" : NWFileInfo.files[0].path.c_str();
    reportPrintf(report, "Watermark Start\n");
    reportPrintf(report, "Watermark Type=%s\n", formatWatermarkType(lw));
    reportPrintf(report, "Watermark Cell=%s\n", cellName.c_str());
    reportPrintf(report, "Watermark File Info=%s\n", path);
    reportPrintf(report, "Watermark Extra Info=%s\n", lw.extraInfo.c_str());
    reportPrintf(report, "Watermark Stamped By User=%s\n", lw.stampedByUser.c_str());
    reportPrintf(report, "Watermark Date Stamped=%s", stampTimeText(lw.dateStamped).c_str());
    reportPrintf(report, "Watermark Expiry Date=%s", formatWatermarkExpiry(lw));
    reportPrintf(report, "Watermark Computer Name=%s\n", lw.computerName.c_str());
    reportPrintf(report, "Watermark Total Elements Verified=%ld\n", long(lw.totalElementsVerified));
    reportPrintf(report, "Watermark Number OF Files=%d\n", int(lw.numberOfFiles));
    reportPrintf(report, "Watermark Excluded Cells=%s\n", lw.excludedCells.c_str());
    reportPrintf(report, "Watermark Status=%s\n", formatWatermarkStatus(lw));
    // The stamp time plus the margin is a 32-bit count (it wraps), compared as a double.
    const uint32_t updateLimit = lw.dateStamped + UPDATE_MARGIN_SECONDS;
    if (withUpdateWarning && runState.newestModified / 1000.0 > double(updateLimit))
        reportPrintf(report, "Watermark Warning=File Updated\n");
    if (lw.flags & FLAG_HAS_VERSION)
        reportPrintf(report, "Watermark Created By Tessaroc Server Version=%d.%02d\n", int(lw.serverVersion / 100),
                     int(lw.serverVersion % 100));
    else
        reportPrintf(report, "Watermark Created By Tessaroc Server Version=4.00\n");
    if ((lw.flags & FLAG_REFERENCES) && lw.numberOfFiles > 1)
        reportPrintf(report, "Watermark Certifies The Master Design File And %d References\n",
                     int(lw.numberOfFiles) - 1);
    else
        reportPrintf(report, "Watermark Certifies The Master Design File Only\n");
    if (lw.flags & FLAG_GRAPHICAL_SETTINGS)
        reportPrintf(report, "Watermark Certifies Visible Elements And Graphical Settins\n");
    else
        reportPrintf(report, "Watermark Certifies Visible Elements And Not Graphical Settins\n");
    if (lw.flags & FLAG_DIGITAL_SIGNATURE) {
        if (!lw.extraInfo.empty())
            reportPrintf(report, "Watermark Digital Signature Reasons=\n%s\n", lw.dictionaries.c_str());
    } else {
        reportPrintf(report, "Watermark Was certified Against The Following Dictionaries=\n%s\n",
                     lw.dictionaries.c_str());
    }
    reportPrintf(report, "Watermark End\n");
}

}  // namespace

int parseWatermarkLinkage(ByteView el, const ElementHeader& ehdr, WatermarkRecord& lw) {
    lw = WatermarkRecord();
    const uint64_t n = linkageAreaWords(ehdr);
    if (n == 0) return 0;
    const ByteView area = linkageArea(el, ehdr);
    uint64_t i = 0;
    while (i < n) {
        const uint64_t off = i * 2;
        // A linkage whose header and id words lie past the bytes the element holds (an element
        // cut by the cache's end): there is nothing more to read.
        if (!area.has(off, 4)) return 0;
        const LinkageHeader h{area.u16(off)};
        const uint16_t id = area.u16(off + 2);
        uint16_t word2;
        if (area.tryU16(off + 4, word2)) {
            if (id == WATERMARK_VERSION_LINKAGE_ID) {
                lw.serverVersion = word2;
            } else if (id == WATERMARK_LINKAGE_ID && int16_t(word2) == DICTIONARY_KIND) {
                uint64_t cursor = off + 8;
                readString(cursor, area, lw.dictionaries, DICTIONARIES_MAX);
                return 1;
            } else if (id == WATERMARK_LINKAGE_ID && int16_t(word2) == STAMP_KIND) {
                readStampLinkage(area, off, lw);
            }
        }
        const uint32_t step = exponentLinkageStep(h);
        if (step == 0) return 0;
        i += step;
    }
    return 0;
}

void readInt16(uint64_t& cursor, ByteView area, uint16_t& out) {
    if (!area.has(cursor, 2)) {
        out = 0;
        cursor = area.size;
        return;
    }
    out = area.u16(cursor);
    cursor += 2;
}

void readInt32(uint64_t& cursor, ByteView area, uint32_t& out) {
    if (!area.has(cursor, 4)) {
        out = 0;
        cursor = area.size;
        return;
    }
    out = area.u32(cursor);
    cursor += 4;
}

void readString(uint64_t& cursor, ByteView area, std::string& out, size_t maxChars) {
    const ByteView rest = area.from(cursor);
    if (!rest.size) {
        out.clear();
        cursor = area.size;
        return;
    }
    const void* nul = std::memchr(rest.data, 0, rest.size);
    const uint64_t length = nul ? uint64_t(static_cast<const uint8_t*>(nul) - rest.data) : rest.size;
    out.assign(reinterpret_cast<const char*>(rest.data), length < maxChars ? length : maxChars);
    // A text without its NUL inside the element ends at the element's end.
    cursor = nul ? cursor + length + 1 : area.size;
}

const char* formatWatermarkType(const WatermarkRecord& lw) {
    const bool versioned = lw.flags & FLAG_HAS_VERSION;
    const bool transient = versioned && (lw.flags & FLAG_TRANSIENT);
    const bool signature = versioned && (lw.flags & FLAG_DIGITAL_SIGNATURE);
    if (signature) return transient ? "Transient Digital Signature" : "Digital Signature";
    return transient ? "Transient Certification Stamp" : "Certification Stamp";
}

const char* formatWatermarkExpiry(const WatermarkRecord& lw) {
    expiryText = lw.expiryDate == 0 ? std::string("No Expiry\n") : stampTimeText(lw.expiryDate);
    return expiryText.c_str();
}

const char* formatWatermarkStatus(const WatermarkRecord& lw) {
    return formatWatermarkStatusAt(lw, uint32_t(uint64_t(currentTime())));
}

const char* formatWatermarkStatusAt(const WatermarkRecord& lw, uint32_t now) {
    switch (lw.status) {
        case 0: return "Invalid";
        case 1: return "OK";
        case 2: return (lw.expiryDate != 0 && lw.expiryDate < now) ? "Watermark Expired" : "File Modified";
        case 4: return "Conform Failed";
        default: return "???";
    }
}

void printWatermarkBlock(std::FILE* report, const WatermarkRecord& lw, ByteView el, const ElementHeader& ehdr) {
    writeWatermarkBlock(report, lw, el, ehdr, true);
}

void printCacheWatermarks(std::FILE* report, const CacheBlock& cache) {
    walkElementStream(cache.view(), [&](const StreamElement& e) {
        if (e.ehdr.type == CELL_HEADER_ELM) {
            WatermarkRecord lw;
            if (parseWatermarkLinkage(e.el, e.ehdr, lw) == 1 && runState.colorArg < 3)
                writeWatermarkBlock(report, lw, e.el, e.ehdr, false);
        }
        return WALK_CONTINUE;
    });
}

void printModelWatermarks(std::FILE* report, int32_t modelNumber) {
    DGN_CHECK(NWFileInfo.numFiles == 1);
    for (const DesignFileRecord& dp : NWFileInfo.files)
        for (const ModelSlot& slot : dp.caches) {
            if (slot.modelNumber != modelNumber || !slot.loaded) continue;
            for (const CacheBlock& cache : slot.GraphicCaches) printCacheWatermarks(report, cache);
        }
}
