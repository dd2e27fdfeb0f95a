// Extents: grows the run-wide ExtentAccumulator over the graphic elements of a cache that are
// visible in a view. An element's low value on an axis is its range's low limit, its high value
// the low limit plus the high limit (a 64-bit sum that wraps).
#include "report/extents.h"

#include <unordered_map>
#include <vector>

#include "platform/report_stream.h"
#include "report/run_state.h"

ExtentAccumulator extentAccumulator;

void resetExtent() { extentAccumulator = ExtentAccumulator(); }

namespace {

struct AxisValues {
    int64_t lowX, lowY, lowZ, highX, highY, highZ;
};

int64_t extentWrappingSum(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }

AxisValues extentValues(const Range3d& r) {
    return {r.xlowlim,
            r.ylowlim,
            r.zlowlim,
            extentWrappingSum(r.xlowlim, r.xhighlim),
            extentWrappingSum(r.ylowlim, r.yhighlim),
            extentWrappingSum(r.zlowlim, r.zhighlim)};
}

void lower(int64_t& m, int64_t v) {
    if (v < m) m = v;
}
void raise(int64_t& m, int64_t v) {
    if (v > m) m = v;
}

// lowerYByLow false: the element's low y does not lower ylowlim (cell headers in a view extent).
void extentTakeElement(const Range3d& range, bool lowerYByLow) {
    AxisValues v = extentValues(range);
    Range3d& m = extentAccumulator.modelRange;
    if (extentAccumulator.rangeFirst) {
        m.xlowlim = v.lowX;
        m.xhighlim = v.highX;
        m.ylowlim = v.lowY;
        m.yhighlim = v.highY;
        m.zlowlim = v.lowZ;
        m.zhighlim = v.highZ;
        extentAccumulator.rangeFirst = 0;
        return;
    }
    lower(m.xlowlim, v.lowX);
    lower(m.xlowlim, v.highX);
    raise(m.xhighlim, v.highX);
    raise(m.xhighlim, v.lowX);
    if (lowerYByLow) lower(m.ylowlim, v.lowY);
    lower(m.ylowlim, v.highY);
    raise(m.yhighlim, v.highY);
    raise(m.yhighlim, v.lowY);
    lower(m.zlowlim, v.lowZ);
    raise(m.zhighlim, v.highZ);
}

// A graphic element whose display header runs past the cache is judged like any other, on the
// bytes the cache holds; the rest of its display header reads as 0.
template <typename Include>
void extentWalk(const CacheBlock& cache, bool cellLowY, Include&& include) {
    walkElementStream(cache.view(), [&](const StreamElement& e) {
        if (!e.ehdr.isGraphics()) return WALK_CONTINUE;
        if (!include(e)) return WALK_CONTINUE;
        extentTakeElement(e.dhdr.range, !(cellLowY && e.ehdr.type == CELL_HEADER_ELM));
        return WALK_CONTINUE;
    });
}

// The visibility of each level, asked once per walk: the tables do not change during it. Level
// numbers below FLAT_LEVELS are remembered in a table by number, the others in a map.
class ExtentLevelVisibility {
public:
    ExtentLevelVisibility(int32_t modelNumber, int32_t slot, int32_t saved)
        : modelNumber_(modelNumber), slot_(slot), saved_(saved) {}
    bool visible(uint32_t level) {
        if (level < FLAT_LEVELS) {
            if (level >= flat_.size()) flat_.resize(size_t(level) + 1, UNKNOWN);
            int8_t& known = flat_[level];
            if (known == UNKNOWN) known = ask(level) ? 1 : 0;
            return known == 1;
        }
        auto it = known_.find(level);
        if (it == known_.end()) it = known_.emplace(level, ask(level)).first;
        return it->second;
    }

private:
    static constexpr uint32_t FLAT_LEVELS = 4096;
    static constexpr int8_t UNKNOWN = -1;
    bool ask(uint32_t level) const { return isLevelVisibleInView(modelNumber_, slot_, int32_t(level), saved_) != 0; }

    int32_t modelNumber_, slot_, saved_;
    std::vector<int8_t> flat_;
    std::unordered_map<uint32_t, bool> known_;
};

void extentPrint(std::FILE* report) {
    if (runState.colorArg >= 3) return;
    const Range3d& m = extentAccumulator.modelRange;
    reportPrintf(report, "   view extent=%lld,%lld,%lld,%lld,%lld,%lld\n", (long long)m.xlowlim,
                 (long long)m.xhighlim, (long long)m.ylowlim, (long long)m.yhighlim, (long long)m.zlowlim,
                 (long long)m.zhighlim);
}

// Every graphic cache of the loaded slot of modelNumber, in file and cache order.
template <typename Accumulate>
void extentOverModel(int32_t modelNumber, Accumulate&& accumulate) {
    for (const DesignFileRecord& file : NWFileInfo.files)
        if (const ModelSlot* slot = findModelSlot(file, modelNumber))
            for (const CacheBlock& cache : slot->GraphicCaches) accumulate(cache);
}

}  // namespace

void accumulateViewExtent(const CacheBlock& cache, const ViewGroup& viewGroup, int32_t viewSlot) {
    ExtentLevelVisibility levels(viewGroup.modelNumber, viewSlot, 0);
    extentWalk(cache, true, [&](const StreamElement& e) {
        const ElementHeader& h = e.ehdr;
        bool invisible = e.dhdr.invisible();
        if (h.level == 0 && !invisible) return true;
        if (!levels.visible(h.level)) return false;
        if (invisible || e.dhdr.elementClass() != 0) return false;
        if (h.type == ATTRIBUTE_ELM || h.type == TEXT_NODE_ELM || h.type == DIMENSION_ELM ||
            h.type == RASTER_FRAME_ELM)
            return false;
        if (h.type == TEXT_ELM && h.complex()) return false;
        return true;
    });
}

void accumulateSavedViewExtent(const CacheBlock& cache, int32_t savedViewIndex) {
    if (savedViewIndex < 0 || size_t(savedViewIndex) >= savedViews.size()) return;
    ExtentLevelVisibility levels(savedViews[size_t(savedViewIndex)].modelNumber, savedViewIndex, 1);
    extentWalk(cache, false, [&](const StreamElement& e) { return levels.visible(e.ehdr.level); });
}

void printViewExtent(std::FILE* report, const ViewGroup& viewGroup, int32_t viewSlot) {
    resetExtent();
    extentOverModel(viewGroup.modelNumber,
                    [&](const CacheBlock& cache) { accumulateViewExtent(cache, viewGroup, viewSlot); });
    extentPrint(report);
}

void printSavedViewExtent(std::FILE* report, int32_t savedViewIndex) {
    // An index outside the saved views names no view: there is no extent to write.
    if (savedViewIndex < 0 || size_t(savedViewIndex) >= savedViews.size()) return;
    resetExtent();
    extentOverModel(savedViews[size_t(savedViewIndex)].modelNumber,
                    [&](const CacheBlock& cache) { accumulateSavedViewExtent(cache, savedViewIndex); });
    extentPrint(report);
}
