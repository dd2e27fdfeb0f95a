// Scale lines of a non-model or control cache: the active line-style scale of each design-file
// header and the drawing scale of each marked application element, in cache order. The same
// walk ends the run at a record type above 1000.
//
// DGNFIL_HEADER_ELM (type 9), element bytes:
//   OFFSET SIZE MEANING
//   272    8    line-style scale (f64, not reported)
//   304    8    active line-style scale (f64)
// MICROSTATION_ELM (type 66), element bytes:
//   OFFSET SIZE MEANING
//   32     2    0x4EFF marks an element that can carry a drawing scale
//   42     1    kind of the value that follows; 1 is a drawing scale
//   43     2    size field (not used)
//   45     4    drawing scale, VAX F_floating
// Bytes that an element does not hold read as 0, so a short element still gives its line.
#include "report/scales.h"

#include "elements/element.h"
#include "platform/report_stream.h"

namespace {

constexpr uint16_t LAST_RECOGNIZED_RECORD = 1000;
constexpr int16_t DRAWING_SCALE_MARK = 0x4EFF;
constexpr uint8_t DRAWING_SCALE_KIND = 1;

}  // namespace

int32_t powerOf4(int32_t n) {
    // 4^n by shifting: from n = 16 on every bit has been shifted out of the 32-bit value.
    if (n <= 0) return 1;
    if (n >= 16) return 0;
    return int32_t(uint32_t(1) << (2 * n));
}

// VAX F_floating bytes b0 b1 b2 b3 in file order: sign bit 7 of b1, exponent (excess 128) the
// low 7 bits of b1 then bit 7 of b0, fraction the low 7 bits of b0, then b3, then b2. The sign
// is not applied, exponents from 2^31 up give 0 and tiny values keep a floor of 2^-25.
double decodeVaxFloat(const uint8_t bytes[4]) {
    const uint8_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
    double frac = (b0 & 0x7F) / 128.0 + b3 / 32768.0 + b2 / 8388608.0;
    int32_t e = int32_t(b1 & 0x7F) - 64;
    double scale;
    if (e >= 0)
        scale = powerOf4(e);
    else
        scale = double(powerOf4(e + 12)) / 4096 / 4096;
    if (!(b0 & 0x80)) scale = scale / 2;
    return (1 + frac) * scale;
}

DataStop printScales(std::FILE* report, const CacheBlock& cache) {
    bool stopped = walkElementStream(
        cache.view(), [](const ElementHeader& h) { return h.type > LAST_RECOGNIZED_RECORD; },
        [&](const StreamElement& e) {
            if (e.ehdr.type == MICROSTATION_ELM && e.el.i16(32) == DRAWING_SCALE_MARK &&
                e.el.u8(42) == DRAWING_SCALE_KIND) {
                uint8_t vax[4];
                e.el.copyTo(45, vax, 4);
                reportPrintf(report, "NORMWISE DRAWINGSCALE=%5.2f\n", decodeVaxFloat(vax));
            }
            if (e.ehdr.type == DGNFIL_HEADER_ELM)
                reportPrintf(report, "LINESTYLESCALE=%5.2f\n", e.el.f64(304));
            return WALK_CONTINUE;
        });
    if (stopped) {
        reportPrintf(report, "UNRECOGNIZED RECORD, EXIT\n");
        reportFlush(report);
        return STOP_UNRECOGNIZED_RECORD;
    }
    reportFlush(report);
    return STOP_NONE;
}
