// Model header reader: takes the header element at byte 4100 of a model's ModelCache into a
// ModelRecord and writes the model's dump file "modelelm.N" with the raw header values, the
// derived unit ratios and the time stamp as local time.
//
// Model header element (offsets from the element's first byte, little-endian):
//   OFFSET SIZE MEANING
//   0      32   ElementHeader; type above 4000 ends the run
//   32     4    u32; its high 16 bits are the model type (0 normal, 1 sheet, 2 extraction)
//   36     44   11 x i32, not interpreted (dump only)
//   80     8    muNumerator (f64)
//   88     8    muDenominator
//   96     8    suNumerator
//   104    8    suDenominator
//   112    24   globalOrigin x, y, z (f64)
//   136    8    lastModified, milliseconds since 1970 UTC (f64)
//   144    80   y[0..9], signed 64-bit; y[0..5] the model's range in Range3d order
//   224    8    uorsPerStorage
//   232    8    stNumerator
//   240    8    stDenominator
//   248    248  z[0..30], f64, not interpreted (dump only)
// String linkages: 1 name, 2 description, 19 master unit label, 20 sub unit label.
#include "model/model_header.h"

#include <cstdio>

#include "elements/linkages.h"
#include "platform/report_stream.h"
#include "platform/text.h"
#include "platform/work_dir.h"

namespace {

constexpr uint64_t FIXED_PART_SIZE = 496;
constexpr uint16_t MAX_HEADER_TYPE = 4000;
constexpr size_t MAX_NAME_CHARS = 511;
constexpr size_t MAX_LABEL_CHARS = 31;

enum : int32_t {
    NAME_STRING_ID = 1,
    DESCRIPTION_STRING_ID = 2,
    MASTER_UNIT_LABEL_STRING_ID = 19,
    SUB_UNIT_LABEL_STRING_ID = 20,
};

void writeDumpLines(std::FILE* dump, ByteView fixed, const ModelRecord& r) {
    for (int line = 0; line < 3; ++line) {
        uint64_t off = 32 + 16 * uint64_t(line);
        reportPrintf(dump, "%ld, %ld, %ld, %ld\n", long(fixed.i32(off)), long(fixed.i32(off + 4)),
                     long(fixed.i32(off + 8)), long(fixed.i32(off + 12)));
    }
    reportPrintf(dump, "muNumerator=%lf\n", r.muNumerator);
    reportPrintf(dump, "muDenominator=%lf\n", r.muDenominator);
    reportPrintf(dump, "suNumerator=%lf\n", r.suNumerator);
    reportPrintf(dump, "suDenominator=%lf\n", r.suDenominator);
    reportPrintf(dump, "stNumerator=%lf\n", r.stNumerator);
    reportPrintf(dump, "stDenominator=%lf\n", r.stDenominator);
    reportPrintf(dump, "uorsPerMaster=%lf\n", r.uorsPerMaster);
    reportPrintf(dump, "uorsPerStorage=%lf\n", r.uorsPerStorage);
    reportPrintf(dump, "uorsPerSub=%lf\n", r.uorsPerSub);
    reportPrintf(dump, "subPerMaster=%lf\n", r.subPerMaster);
    reportPrintf(dump, "globalOrigin=(%lf, %lf, %lf)\n", r.globalOrigin[0], r.globalOrigin[1],
                 r.globalOrigin[2]);
    reportPrintf(dump, "lastModified=%s\n", formatTimestamp(r.lastModified));
    for (int i = 0; i < 10; ++i) {
        uint64_t value = fixed.u64(144 + 8 * uint64_t(i));
        reportPrintf(dump, "y[%02d]=%llX\n", i, (unsigned long long)value);
        reportPrintf(dump, "y[%02d]=%lld\n", i, (long long)int64_t(value));
    }
    for (int i = 0; i < 31; ++i)
        reportPrintf(dump, "z[%02d]=%lf\n", i, fixed.f64(248 + 8 * uint64_t(i)));
}

// Closes the dump file; one that could not be written whole is removed, as if it had never been
// created, and the run goes on.
void closeDumpFile(std::FILE* dump, const char* name) {
    if (!dump) return;
    bool whole = std::fflush(dump) == 0 && !std::ferror(dump);
    if (std::fclose(dump) != 0) whole = false;
    if (!whole) discardWorkFile(name, DUMP_FILE);
}

}  // namespace

DataStop readModelHeader(const ModelSlot& slot, int32_t modelNumber, ModelRecord& record) {
    record = ModelRecord();

    char dumpName[32];
    std::snprintf(dumpName, sizeof dumpName, "modelelm.%ld", long(modelNumber));
    std::FILE* dump = createWorkFile(dumpName, DUMP_FILE);

    ByteView cache = slot.ModelCache.view();
    // A cache that ends before the element header is complete has no model header to read.
    if (!cache.has(MODEL_HEADER_OFFSET, ELEMENT_HEADER_SIZE)) {
        closeDumpFile(dump, dumpName);
        return STOP_SHORT_MODEL_HEADER;
    }
    ElementHeader ehdr = readElementHeader(cache, MODEL_HEADER_OFFSET);
    // The fixed part reads what the cache holds; bytes of it past the cache's end read as 0.
    ByteView fixed = cache.sub(MODEL_HEADER_OFFSET, FIXED_PART_SIZE);

    record.modelNumber = modelNumber;
    record.modelType = int32_t(fixed.u32(32) >> 16);
    record.muNumerator = fixed.f64(80);
    record.muDenominator = fixed.f64(88);
    record.suNumerator = fixed.f64(96);
    record.suDenominator = fixed.f64(104);
    record.globalOrigin[0] = fixed.f64(112);
    record.globalOrigin[1] = fixed.f64(120);
    record.globalOrigin[2] = fixed.f64(128);
    record.lastModified = fixed.f64(136);
    record.headerRange = readRange3d(fixed, 144);
    record.uorsPerStorage = fixed.f64(224);
    record.stNumerator = fixed.f64(232);
    record.stDenominator = fixed.f64(240);

    const double storagePerBase = record.stNumerator / record.stDenominator;
    const double masterPerBase = record.muNumerator / record.muDenominator;
    const double subPerBase = record.suNumerator / record.suDenominator;
    record.uorsPerMaster = (storagePerBase * record.uorsPerStorage) / masterPerBase;
    record.uorsPerSub = (storagePerBase * record.uorsPerStorage) / subPerBase;
    record.subPerMaster = subPerBase / masterPerBase;

    if (dump) writeDumpLines(dump, fixed, record);

    // A type above every element type is no model header: the run ends here.
    if (ehdr.type > MAX_HEADER_TYPE) {
        reportPrintf(dump, "UNRECOGNIZED ELEMENT, EXIT\n");
        closeDumpFile(dump, dumpName);
        record = ModelRecord();
        return STOP_MODEL_HEADER_TYPE;
    }
    closeDumpFile(dump, dumpName);

    // The linkages are read within the element's stored size and within the cache, whichever
    // ends first.
    ByteView el = cache.sub(MODEL_HEADER_OFFSET, uint64_t(ehdr.elementSize) * 2);
    record.name = cutText(getStringLinkage(el, ehdr, NAME_STRING_ID), MAX_NAME_CHARS);
    record.description = cutText(getStringLinkage(el, ehdr, DESCRIPTION_STRING_ID), MAX_NAME_CHARS);
    record.masterUnitLabel =
        cutText(getStringLinkage(el, ehdr, MASTER_UNIT_LABEL_STRING_ID), MAX_LABEL_CHARS);
    record.subUnitLabel =
        cutText(getStringLinkage(el, ehdr, SUB_UNIT_LABEL_STRING_ID), MAX_LABEL_CHARS);
    return STOP_NONE;
}
