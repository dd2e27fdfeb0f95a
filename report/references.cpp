// Reference attachments and raster references of a model's control caches: each listed element
// gets its running number within the model, its texts from string linkages and, for an
// attachment, its origins, scale and rotation. The report is flushed after each listed element.
//
// REFERENCE_ATTACH_ELM (type 100), element bytes (read within the cache even past the element's
// own size; bytes past the cache read as 0):
//   OFFSET SIZE MEANING
//   56     4    attachFlags (bit 6 set: not listed)
//   60     4    displayFlags (bit 1 clear: the attachment is off)
//   168    24   refOrigin x, y, z (f64)
//   192    24   masterOrigin x, y, z (f64)
//   216    8    cosValue (f64)
//   224    8    sinValue (f64)
//   288    8    scale (f64)
// RASTER_REFERENCE_ELM (type 90): only the element header; flags bit 6 set: listed.
// Texts by string id: 2 description, 3 file name, 4 logical name, 21 model name, 31 full path.
#include "report/references.h"

#include "elements/element.h"
#include "elements/linkages.h"
#include "platform/check.h"
#include "platform/report_stream.h"

int32_t nReferences = 0;
int32_t nRasterReferences = 0;

namespace {

constexpr uint32_t ATTACH_NOT_LISTED = 0x40;
constexpr uint32_t DISPLAY_ON = 0x02;
constexpr uint16_t RASTER_LISTED = 0x40;

constexpr int32_t STRING_DESCRIPTION = 2;
constexpr int32_t STRING_FILE_NAME = 3;
constexpr int32_t STRING_LOGICAL_NAME = 4;
constexpr int32_t STRING_MODEL_NAME = 21;
constexpr int32_t STRING_FULL_PATH = 31;

struct ReferenceAttachment {
    uint32_t attachFlags = 0;
    uint32_t displayFlags = 0;
    double refOrigin[3] = {0, 0, 0};
    double masterOrigin[3] = {0, 0, 0};
    double cosValue = 0;
    double sinValue = 0;
    double scale = 0;
};

ReferenceAttachment readReferenceAttachment(ByteView cache, uint64_t position) {
    ReferenceAttachment rfe;
    rfe.attachFlags = cache.u32(position + 56);
    rfe.displayFlags = cache.u32(position + 60);
    for (int i = 0; i < 3; ++i) {
        rfe.refOrigin[i] = cache.f64(position + 168 + 8 * i);
        rfe.masterOrigin[i] = cache.f64(position + 192 + 8 * i);
    }
    rfe.cosValue = cache.f64(position + 216);
    rfe.sinValue = cache.f64(position + 224);
    rfe.scale = cache.f64(position + 288);
    return rfe;
}

void printRasterReference(std::FILE* report, const StreamElement& e) {
    ++nRasterReferences;
    reportPrintf(report, " raster reference %ld\n", long(nRasterReferences));
    reportPrintf(report, "  reference description=%s\n", getStringLinkage(e.el, e.ehdr, STRING_DESCRIPTION).c_str());
    reportPrintf(report, "  reference filename=%s\n", getStringLinkage(e.el, e.ehdr, STRING_FILE_NAME).c_str());
    reportPrintf(report, "  reference logical name=%s\n", getStringLinkage(e.el, e.ehdr, STRING_LOGICAL_NAME).c_str());
    reportPrintf(report, "  full reference path=%s\n", getStringLinkage(e.el, e.ehdr, STRING_FULL_PATH).c_str());
    reportFlush(report);
}

void printAttachment(std::FILE* report, const StreamElement& e, const ReferenceAttachment& rfe) {
    ++nReferences;
    reportPrintf(report, " reference %ld\n", long(nReferences));
    reportPrintf(report, "  reference description=%s\n", getStringLinkage(e.el, e.ehdr, STRING_DESCRIPTION).c_str());
    if (!(rfe.displayFlags & DISPLAY_ON)) reportPrintf(report, "off");
    reportPrintf(report, "  reference filename=%s\n", getStringLinkage(e.el, e.ehdr, STRING_FILE_NAME).c_str());
    reportPrintf(report, "  reference logical name=%s\n", getStringLinkage(e.el, e.ehdr, STRING_LOGICAL_NAME).c_str());
    reportPrintf(report, "  reference model name=%s\n", getStringLinkage(e.el, e.ehdr, STRING_MODEL_NAME).c_str());
    reportPrintf(report, "  full reference path=%s\n", getStringLinkage(e.el, e.ehdr, STRING_FULL_PATH).c_str());
    reportPrintf(report, "  reference Ref Origin=%8.4f, %8.4f, %8.4f\n", rfe.refOrigin[0], rfe.refOrigin[1],
                 rfe.refOrigin[2]);
    reportPrintf(report, "  reference Master Origin=%8.4f, %8.4f, %8.4f\n", rfe.masterOrigin[0],
                 rfe.masterOrigin[1], rfe.masterOrigin[2]);
    reportPrintf(report, "  reference Scale=%8.4f\n", rfe.scale);
    reportPrintf(report, "  reference Sin and Cos=%8.4f, %8.4f\n", rfe.sinValue, rfe.cosValue);
    reportFlush(report);
}

}  // namespace

void printReferences(std::FILE* report, int32_t modelNumber) {
    DGN_CHECK(NWFileInfo.numFiles == 1);
    nReferences = 0;
    nRasterReferences = 0;
    for (const DesignFileRecord& dp : NWFileInfo.files)
        if (const ModelSlot* slot = findModelSlot(dp, modelNumber))
            for (const CacheBlock& cache : slot->ControlCaches) printReferenceElements(report, cache);
}

void printReferenceElements(std::FILE* report, const CacheBlock& cache) {
    walkElementStream(cache.view(), [&](const StreamElement& e) {
        if (e.ehdr.type == RASTER_REFERENCE_ELM) {
            if (e.ehdr.flags & RASTER_LISTED) printRasterReference(report, e);
        } else if (e.ehdr.type == REFERENCE_ATTACH_ELM) {
            ReferenceAttachment rfe = readReferenceAttachment(e.cache, e.position);
            if (!(rfe.attachFlags & ATTACH_NOT_LISTED)) printAttachment(report, e, rfe);
        }
        return WALK_CONTINUE;
    });
}
