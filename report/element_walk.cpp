// The element walk over one graphic cache: the data stop at an element that cannot be walked,
// the conformance check in check mode, the once-per-run lines, the newest element time, the
// element counters, and the cell, shared-cell, tag and text handling. Counters, latches and the
// cell state run on from one cache and one model to the next.
//
// CELL_HEADER_ELM fields read here (the same offsets for 2D and 3D cells):
//   OFFSET SIZE MEANING
//   160    8    b, f64: second term of the cell's scale
//   168    8    a, f64: first term of the cell's scale; the scale is sqrt(a*a + b*b)
// A cell header too short for them reads the missing bytes as 0.
#include "report/element_walk.h"

#include <cmath>
#include <string>

#include "elements/linkages.h"
#include "platform/check.h"
#include "platform/report_stream.h"
#include "report/conformance.h"
#include "report/run_state.h"
#include "report/tags.h"
#include "report/texts.h"
#include "report/watermarks.h"

namespace {

// Beyond these the stream cannot be an element stream: a type past every known range or a size
// that no element reaches means the cache is damaged or not understood.
constexpr uint32_t WALK_MAX_ELEMENT_WORDS = 500000;
constexpr uint16_t WALK_MAX_TYPE = 4000;

constexpr uint64_t CELL_SCALE_A_OFFSET = 168;
constexpr uint64_t CELL_SCALE_B_OFFSET = 160;
constexpr double CELL_SCALE_SNAP = 0.001;

void walkCount(int32_t& counter) { counter = int32_t(uint32_t(counter) + 1u); }

void walkCountByType(uint16_t type) {
    switch (type) {
        case LINE_ELM: case LINE_STRING_ELM: case POINT_STRING_ELM: case MULTILINE_ELM:
            walkCount(runState.nLine);
            break;
        case CURVE_ELM: case ELLIPSE_ELM: case ARC_ELM: case BSPLINE_POLE_ELM:
            walkCount(runState.nCurv);
            break;
        case CELL_HEADER_ELM: case SHARED_CELL_ELM:
            walkCount(runState.nCell);
            break;
        case TEXT_NODE_ELM: case TEXT_ELM:
            walkCount(runState.nText);
            break;
        case DIMENSION_ELM:
            walkCount(runState.nDimension);
            break;
        case SHAPE_ELM:
            walkCount(runState.nShape);
            break;
        case CMPLX_STRING_ELM: case CMPLX_SHAPE_ELM:
            walkCount(runState.nComplex);
            break;
        case CONIC_ELM: case SURFACE_ELM: case SOLID_ELM: case CONE_ELM: case BSPLINE_SURFACE_ELM:
        case BSURF_BOUNDARY_ELM: case BSPLINE_KNOT_ELM: case BSPLINE_CURVE_ELM: case BSPLINE_WEIGHT_ELM:
            walkCount(runState.n3d);
            break;
        case RASTER_HDR: case RASTER_REFERENCE_ELM:
            walkCount(runState.nRast);
            break;
        case GROUP_DATA_ELM: case DIG_SETDATA_ELM: case DGNFIL_HEADER_ELM: case LEV_SYM_ELM:
        case SHAREDCELL_DEF_ELM: case ATTRIBUTE_ELM: case DGNSTORE_COMP: case DGNSTORE_HDR: case TYPE44_ELM:
        case MICROSTATION_ELM: case TABLE_ENTRY_ELM: case TABLE_ELM:
            walkCount(runState.nOther);
            break;
        default:
            break;
    }
}

double walkCellScale(ByteView el) {
    const double a = el.f64(CELL_SCALE_A_OFFSET);
    const double b = el.f64(CELL_SCALE_B_OFFSET);
    double scale = std::sqrt(a * a + b * b);
    if (std::fabs(scale - 1.0) < CELL_SCALE_SNAP) scale = 1.0;
    return scale;
}

void walkCellHeader(std::FILE* report, const StreamElement& e) {
    if (runState.edCount > 1 && runState.colorArg < 3) textEditFieldSummary(report);
    runState.skipTexts = 0;
    runState.edCount = 0;
    runState.nonEdPos = 0;

    const std::string cellNam = getStringLinkage(e.el, e.ehdr, 1);
    if (runState.colorArg < 3) reportPrintf(report, "CELL name=%s\n", cellNam.c_str());

    const double cellScale = walkCellScale(e.el);

    WatermarkRecord lw;
    if (parseWatermarkLinkage(e.el, e.ehdr, lw) != 0 && runState.colorArg < 3)
        printWatermarkBlock(report, lw, e.el, e.ehdr);

    if (runState.colorArg != 0 && !e.ehdr.deleted() && !cellNam.empty())
        reportPrintf(report, "CELL scale=%3.3f\n", cellScale);
}

void walkTagLines(std::FILE* report, const StreamElement& e) {
    std::string tagSetName, tagName, defaultTagValue, tagValue;
    getTagInfo(e.el, e.ehdr, tagSetName, tagName, defaultTagValue, tagValue);
    reportPrintf(report, ", tagset=\"%s\", tag=\"%s\", default value=\"%s\", value=\"%s\"\n", tagSetName.c_str(),
                 tagName.c_str(), defaultTagValue.c_str(), tagValue.c_str());
    reportPrintf(report, ", tag for element with uniqueID=%lld\n", (long long)getDependencyRootId(e.el, e.ehdr));
}

void walkElement(std::FILE* report, const StreamElement& e) {
    const ElementHeader& ehdr = e.ehdr;
    const DisplayHeader& dhdr = e.dhdr;

    if (ehdr.isGraphics()) {
        if (runState.checkMode) checkElementConformance(ehdr, dhdr);
        if (!runState.model3dPrinted && dhdr.is3d()) {
            reportPrintf(report, "model3d=1\n");
            runState.model3dPrinted = 1;
        }
    }

    if (ehdr.lastModified > runState.newestModified) runState.newestModified = ehdr.lastModified;

    walkCountByType(ehdr.type);

    if (!runState.inRoadsFound && isInRoadsElement(e.el, ehdr)) {
        if (runState.colorArg < 3 || runState.checkMode) reportPrintf(report, "\nINROADS FILE\n");
        runState.inRoadsFound = 1;
    }

    switch (ehdr.type) {
        case SHARED_CELL_ELM: {
            const std::string cellNam = getStringLinkage(e.el, ehdr, 1);
            if (runState.colorArg < 3) reportPrintf(report, "SHAREDCELL name=%s\n", cellNam.c_str());
            runState.skipTexts = 1;
            break;
        }
        case CELL_HEADER_ELM:
            walkCellHeader(report, e);
            break;
        case ATTRIBUTE_ELM:
            if (runState.colorArg >= 2) walkTagLines(report, e);
            break;
        case TEXT_NODE_ELM:
            runState.skipTexts = 0;
            break;
        case TEXT_ELM:
            if (!runState.skipTexts) reportTextElement(report, e.el, ehdr, dhdr);
            break;
        default:
            break;
    }
}

}  // namespace

DataStop walkGraphicCache(std::FILE* report, const CacheBlock& cache) {
    const bool stopped = walkElementStream(
        cache.view(),
        [](const ElementHeader& stored) {
            return stored.elementSize > WALK_MAX_ELEMENT_WORDS || stored.type > WALK_MAX_TYPE;
        },
        [report](const StreamElement& e) {
            walkElement(report, e);
            return WALK_CONTINUE;
        });
    if (stopped) {
        reportPrintf(report, "UNRECOGNIZED ELEMENT, EXIT\n");
        return STOP_UNRECOGNIZED_ELEMENT;
    }
    return STOP_NONE;
}

DataStop walkModelGraphics(std::FILE* report, int32_t modelNumber) {
    DGN_CHECK(NWFileInfo.numFiles == 1);
    DGN_CHECK(!NWFileInfo.files.empty());
    for (const ModelSlot& slot : NWFileInfo.files[0].caches) {
        if (slot.modelNumber != modelNumber || !slot.loaded) continue;
        for (const CacheBlock& cache : slot.GraphicCaches) {
            DataStop stop = walkGraphicCache(report, cache);
            if (stop != STOP_NONE) return stop;
        }
    }
    return STOP_NONE;
}
