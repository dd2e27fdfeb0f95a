// The report body: the scale lines, level tables and view groups of the non-model caches of the
// first loaded model, then one block per loaded model in model-number order: header lines,
// level and view listings, references, the model extent, the control caches' scale lines, the
// element walk and the closing edit-field line.
#include "report/model_report.h"

#include "elements/element.h"
#include "model/design_file.h"
#include "model/model_header.h"
#include "platform/check.h"
#include "platform/report_stream.h"
#include "report/element_walk.h"
#include "report/extents.h"
#include "report/levels.h"
#include "report/references.h"
#include "report/run_state.h"
#include "report/scales.h"
#include "report/views.h"

namespace {

// The master unit in feet. The tests are exact double equalities, taken in this order.
void writeUnitsLine(std::FILE* report, const ModelRecord& mr) {
    // The ratio is the master unit divided into the denominator; each test is exact, and the
    // survey-foot tests come first, so a numerator of 39370 wins even when the denominator is
    // 3048. Otherwise, for example, numerator 1 and denominator 1 give ratio 1 and print 1/0.3048
    // as "3.3 feet".
    const double ratio = mr.muDenominator / mr.muNumerator;
    if (mr.muNumerator == 39370.0 || ratio == 0.304801)
        reportPrintf(report, "one master unit=one survey foot\n");
    else if (mr.muDenominator == 3048.0 || ratio == 0.3048)
        reportPrintf(report, "one master unit=one foot\n");
    else
        reportPrintf(report, "one master unit=%3.1f feet\n", ratio / 0.3048);
}

// Writes one line per field in a fixed order, with n, the slot's model number, as the model id; a
// modelType other than 0, 1 or 2 writes no type line.
void writeHeaderLines(std::FILE* report, const ModelRecord& mr, int32_t n) {
    reportPrintf(report, "model name=%s\n", mr.name.c_str());
    reportPrintf(report, "model description=%s\n", mr.description.c_str());
    reportPrintf(report, "master unit label=%s\n", mr.masterUnitLabel.c_str());
    writeUnitsLine(report, mr);
    reportPrintf(report, "uors per master=%lf\n", mr.uorsPerMaster);
    reportPrintf(report, "sub unit label=%s\n", mr.subUnitLabel.c_str());
    reportPrintf(report, "global origin=(%lf, %lf, %lf)\n", mr.globalOrigin[0], mr.globalOrigin[1],
                 mr.globalOrigin[2]);
    reportPrintf(report, "model id=%ld\n", long(n));
    reportPrintf(report, "lastmodified=%9.0f\n", mr.lastModified);
    if (mr.modelType == 0)
        reportPrintf(report, "model type=normal\n");
    else if (mr.modelType == 1)
        reportPrintf(report, "model type=sheet\n");
    else if (mr.modelType == 2)
        reportPrintf(report, "model type=extraction\n");
}

// Grows r limit by limit so that it covers by as well; it never shrinks a limit.
void widenRange(Range3d& r, const Range3d& by) {
    if (by.xlowlim < r.xlowlim) r.xlowlim = by.xlowlim;
    if (by.ylowlim < r.ylowlim) r.ylowlim = by.ylowlim;
    if (by.zlowlim < r.zlowlim) r.zlowlim = by.zlowlim;
    if (by.xhighlim > r.xhighlim) r.xhighlim = by.xhighlim;
    if (by.yhighlim > r.yhighlim) r.yhighlim = by.yhighlim;
    if (by.zhighlim > r.zhighlim) r.zhighlim = by.zhighlim;
}

// Writes one model's block in this order: header lines, levels, view groups, references, extent
// lines, control-cache scales, graphic walk, then the edit-field line. A failed header read
// returns before any line is written. mr is the caller's record and is refilled for each model.
DataStop writeModelBlock(std::FILE* report, int32_t color, const ModelSlot& slot, ModelRecord& mr) {
    const int32_t n = slot.modelNumber;
    DataStop stop = readModelHeader(slot, n, mr);
    if (stop != STOP_NONE) return stop;
    writeHeaderLines(report, mr, n);

    // Levels are listed only at a report level below 2 or in check mode; view groups only in check
    // mode.
    if (color < 2 || runState.checkMode) printLevels(report);
    if (runState.checkMode) printViewGroups(report, n);
    printReferences(report, n);

    // The extent is gathered in the shared extentAccumulator, so it is reset before this model's
    // graphic caches are added.
    resetExtent();
    ViewGroup vgpel;
    vgpel.modelNumber = n;
    for (const CacheBlock& cache : slot.GraphicCaches) accumulateViewExtent(cache, vgpel, 1);
    Range3d& range = extentAccumulator.modelRange;
    // Model 0's range comes from its graphic caches alone; every other model also takes in its
    // header range.
    if (n != 0) widenRange(range, mr.headerRange);
    // The extent line needs a range that is non-empty in both x and y, while the Yxtent line below
    // is written in every case.
    if (range.xlowlim < range.xhighlim && range.ylowlim < range.yhighlim) {
        if (n == 0) reportPrintf(report, "Main ");
        reportPrintf(report, " extent=%lld,%lld,%lld,%lld,%lld,%lld\n", (long long)range.xlowlim,
                     (long long)range.xhighlim, (long long)range.ylowlim, (long long)range.yhighlim,
                     (long long)range.zlowlim, (long long)range.zhighlim);
    }
    reportPrintf(report, "Yxtent=%lld\n", (long long)range.ylowlim);

    // A stop from any control cache returns at once, so the graphic walk and the edit-field line
    // are skipped.
    for (const CacheBlock& cache : slot.ControlCaches) {
        stop = printScales(report, cache);
        if (stop != STOP_NONE) return stop;
    }
    // Only model 0 reports that it has no graphic caches.
    if (slot.GraphicCaches.empty() && n == 0) reportPrintf(report, "\nNO graphic elements\n\n");
    for (const CacheBlock& cache : slot.GraphicCaches) {
        stop = walkGraphicCache(report, cache);
        if (stop != STOP_NONE) return stop;
    }

    // edCount carries over from the walk of the last cell; a count above 1 is written here and
    // cleared together with nonEdPos, while a count of 1 is left as it is.
    if (runState.edCount > 1) {
        reportPrintf(report, "%d edfields in cell\n", int(runState.edCount));
        runState.edCount = 0;
        runState.nonEdPos = 0;
    }
    return STOP_NONE;
}

}  // namespace

// Frees the level tables first, so each run rebuilds them only from the caches read here.
DataStop writeModelReports(std::FILE* report, int32_t color) {
    DGN_CHECK(NWFileInfo.numFiles == 1);
    freeLevelTables();

    for (const DesignFileRecord& dp : NWFileInfo.files) {
        // Only the first loaded slot feeds the scale lines, the level tables and the view groups,
        // and a file with no loaded slot is skipped.
        const ModelSlot* first = nullptr;
        for (const ModelSlot& slot : dp.caches) {
            if (slot.loaded) {
                first = &slot;
                break;
            }
        }
        if (!first) continue;

        // Each cache's scale lines come before its levels are read. A stop here returns before any
        // index is built, with the tables only partly read.
        for (const CacheBlock& cache : first->NonModelCaches) {
            DataStop stop = printScales(report, cache);
            if (stop != STOP_NONE) return stop;
            readLevelTables(cache);
        }
        // View groups are read in a second pass, after every non-model cache has given its level
        // tables.
        for (const CacheBlock& cache : first->NonModelCaches) readViewGroups(cache);
        setViewGroupModelNumbers();

        // The level tables are complete now and serve every model block unchanged.
        indexLevelTables();
        ModelRecord mr;
        for (const ModelSlot& slot : dp.caches) {
            if (!slot.loaded) continue;
            DataStop stop = writeModelBlock(report, color, slot, mr);
            // Every return after indexLevelTables drops the index first.
            if (stop != STOP_NONE) {
                dropLevelIndex();
                return stop;
            }
        }
        dropLevelIndex();
    }
    return STOP_NONE;
}
