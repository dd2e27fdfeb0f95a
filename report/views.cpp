// View groups, saved views and level masks: read from the non-model caches into run-wide tables,
// listed per model in check mode, and asked whether a level is visible in a view. A VIEW_ELM
// numbered 0 to 7 fills that slot of the last view group; 8 and above is a saved view; a
// LEVEL_MASK_ELM belongs to the view read last in the same cache.
//
// VIEW_ELM (type 98); its bytes 0-303 are kept whole:
//   OFFSET SIZE MEANING
//   40     72   rotation, nine f64
//   144    24   origin x, y, z (f64)
//   168    24   delta x, y, z (f64)
//   232    8    activez (f64)
//   240    8    pixelRect, four i16
//   260    4    flags; bit 16 set: the view is active
//   264    4    viewNumber (u32)
//   268    4    modelNumber (i32)
//   linkages    saved views: string linkage 1 name, string linkage 2 description
// VIEW_GROUP_ELM (type 97): string linkage 1 name, string linkage 2 description.
// LEVEL_MASK_ELM (type 99):
//   OFFSET SIZE MEANING
//   40     4    skipMark: non-zero, the mask element is ignored
//   48     4    bitCount (i32); mask data (bits) start here
//   52     ...  words (u16); level L is bit (L - 1) % 16 of word (L - 1) / 16
#include "report/views.h"

#include <climits>

#include "elements/element.h"
#include "elements/linkages.h"
#include "platform/bytes.h"
#include "platform/report_stream.h"
#include "platform/text.h"
#include "report/levels.h"
#include "report/run_state.h"

std::vector<ViewGroup> viewGroups;
std::vector<ViewRecord> savedViews;
std::vector<LevelMaskRef> savedViewsLevelsMask;

constexpr size_t VIEW_NAME_CHARS = 1024;
constexpr size_t VIEW_DESCRIPTION_CHARS = 1030;
constexpr uint32_t VIEW_SLOTS = 8;
constexpr uint64_t MASK_DATA_AT = 48;
constexpr uint64_t MASK_MIN_ELEMENT_BYTES = 52;  // up to and with bitCount
constexpr uint32_t VIEW_ACTIVE_FLAG = 0x10000;

static ViewRecord viewRecordFromElement(ByteView el) {
    ViewRecord v;
    // A VIEW_ELM shorter than 304 bytes contributes only its own bytes; the rest stays 0.
    el.copyTo(0, v.elementBytes, sizeof v.elementBytes);
    ByteView b(v.elementBytes, sizeof v.elementBytes);
    for (int i = 0; i < 9; ++i) v.rotation[i] = b.f64(40 + 8 * i);
    for (int i = 0; i < 3; ++i) v.origin[i] = b.f64(144 + 8 * i);
    for (int i = 0; i < 3; ++i) v.delta[i] = b.f64(168 + 8 * i);
    v.activez = b.f64(232);
    for (int i = 0; i < 4; ++i) v.pixelRect[i] = b.i16(240 + 2 * i);
    v.flags = b.u32(260);
    v.viewNumber = b.u32(264);
    v.modelNumber = b.i32(268);
    return v;
}

// The mask of a LEVEL_MASK_ELM, or false when the element is to be ignored: a set skipMark, or
// an element too short to hold its bitCount. nBytes is the element's declared length less 48;
// bits holds those of them that lie inside the cache, and the rest read as 0.
static bool levelMaskFromElement(const StreamElement& e, LevelMaskRef& mask) {
    if (e.el.u32(40) != 0) return false;
    uint64_t length = uint64_t(e.ehdr.elementSize) * 2;
    if (length < MASK_MIN_ELEMENT_BYTES) return false;
    uint64_t nBytes = length - MASK_DATA_AT;
    if (nBytes > uint64_t(INT32_MAX)) nBytes = uint64_t(INT32_MAX);
    ByteView data = e.el.sub(MASK_DATA_AT, nBytes);
    mask.nBytes = int32_t(nBytes);
    mask.bits.assign(data.data, data.data + data.size);
    mask.present = true;
    return true;
}

void readViewGroups(const CacheBlock& cache) {
    // The last view read decides where a mask goes; it lives for this cache only.
    enum { LAST_NONE, LAST_SLOT, LAST_SAVED } lastView = LAST_NONE;
    uint32_t lastViewNumber = 0;

    walkElementStream(cache.view(), [&](const StreamElement& e) {
        if (e.ehdr.type == VIEW_GROUP_ELM) {
            ViewGroup group;
            group.name = cutText(getStringLinkage(e.el, e.ehdr, 1), VIEW_NAME_CHARS);
            group.description = cutText(getStringLinkage(e.el, e.ehdr, 2), VIEW_DESCRIPTION_CHARS);
            addViewGroup(group);
        } else if (e.ehdr.type == VIEW_ELM) {
            ViewRecord view = viewRecordFromElement(e.el);
            lastViewNumber = view.viewNumber;
            if (view.viewNumber < VIEW_SLOTS) {
                lastView = LAST_SLOT;
                if (!viewGroups.empty()) viewGroups.back().views[view.viewNumber] = view;
            } else {
                lastView = LAST_SAVED;
                view.name = cutText(getStringLinkage(e.el, e.ehdr, 1), VIEW_NAME_CHARS);
                view.description = cutText(getStringLinkage(e.el, e.ehdr, 2), VIEW_DESCRIPTION_CHARS);
                savedViews.push_back(view);
                savedViewsLevelsMask.resize(savedViews.size());
            }
        } else if (e.ehdr.type == LEVEL_MASK_ELM) {
            LevelMaskRef mask;
            if (!levelMaskFromElement(e, mask)) return WALK_CONTINUE;
            // A slot view's mask goes to the group that is last now, even when the view itself
            // came before that group (or before any group, and was dropped).
            if (lastView == LAST_SLOT && !viewGroups.empty())
                viewGroups.back().viewLevelsMasks[lastViewNumber] = std::move(mask);
            else if (lastView == LAST_SAVED && !savedViewsLevelsMask.empty())
                savedViewsLevelsMask.back() = std::move(mask);
        }
        return WALK_CONTINUE;
    });
}

void addViewGroup(const ViewGroup& newGroup) { viewGroups.push_back(newGroup); }

void setViewGroupModelNumbers() {
    for (ViewGroup& group : viewGroups) group.modelNumber = group.views[0].modelNumber;
}

// Bit index of the mask data whose words begin at wordsAt. An index above bitCount, a negative
// index, and an index whose word lies beyond the mask's nBytes all count as set.
static int maskBitSet(int64_t index, const LevelMaskRef& mask, uint64_t wordsAt) {
    ByteView bits(mask.bits.data(), mask.bits.size());
    if (index > int64_t(bits.i32(0))) return 1;
    if (index < 0) return 1;
    uint64_t off = wordsAt + uint64_t(index / 16) * 2;
    if (mask.nBytes < 0 || off + 2 > uint64_t(mask.nBytes)) return 1;
    return (bits.u16(off) >> (index % 16)) & 1;
}

int testLevelBit(int32_t index, const LevelMaskRef& mask) { return maskBitSet(index, mask, 4); }
int testLevelBitAt8(int32_t index, const LevelMaskRef& mask) { return maskBitSet(index, mask, 8); }

static bool levelShownByMask(int32_t levelId, const LevelMaskRef& mask) {
    return !mask.present || maskBitSet(int64_t(levelId) - 1, mask, 4) == 1;
}

int isLevelVisibleInView(int32_t modelNumber, int32_t slot, int32_t levelId, int32_t saved) {
    const LevelEntry* found = findLevelById(levelId);
    if (!found || found->displayed == 0 || found->frozen == 1) return 0;

    // A slot outside 0 to 7, or an index outside the saved views, names no view: nothing is
    // visible in it.
    const LevelMaskRef* savedMask = nullptr;
    if (saved) {
        if (slot < 0 || size_t(slot) >= savedViews.size() || size_t(slot) >= savedViewsLevelsMask.size())
            return 0;
        savedMask = &savedViewsLevelsMask[size_t(slot)];
    } else if (slot < 0 || uint32_t(slot) >= VIEW_SLOTS) {
        return 0;
    }

    for (const ViewGroup& group : viewGroups) {
        if (group.modelNumber != modelNumber) continue;
        const LevelMaskRef& mask = saved ? *savedMask : group.viewLevelsMasks[slot];
        if (levelShownByMask(levelId, mask)) return 1;
    }
    return 0;
}

static void printViewLines(std::FILE* report, const ViewRecord& v) {
    reportPrintf(report, "   view is %s\n", (v.flags & VIEW_ACTIVE_FLAG) ? "Active" : "Inactive");
    reportPrintf(report, "   view origin=(%lf,%lf,%lf)\n", v.origin[0], v.origin[1], v.origin[2]);
    reportPrintf(report, "   view delta=(%lf,%lf,%lf)\n", v.delta[0], v.delta[1], v.delta[2]);
    reportPrintf(report, "   pixel rect=(%ld,%ld,%ld,%ld)\n", long(v.pixelRect[0]), long(v.pixelRect[2]),
                 long(v.pixelRect[1]), long(v.pixelRect[3]));
    reportPrintf(report, "   view rotation matrix=(%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf)\n", v.rotation[0],
                 v.rotation[1], v.rotation[2], v.rotation[3], v.rotation[4], v.rotation[5], v.rotation[6],
                 v.rotation[7], v.rotation[8]);
    reportPrintf(report, "   view activez=%lf\n", v.activez);
}

void printViewGroups(std::FILE* report, int32_t modelNumber) {
    for (const ViewGroup& group : viewGroups) {
        if (group.modelNumber != modelNumber) continue;
        reportPrintf(report, " view group name=%s\n", group.name.c_str());
        reportPrintf(report, " view group description=%s\n", group.description.c_str());
        for (uint32_t s = 0; s < VIEW_SLOTS; ++s) {
            reportPrintf(report, "  view=%ld\n", long(s + 1));
            printViewLines(report, group.views[s]);
        }
        for (const ViewRecord& view : savedViews) {
            if (view.modelNumber != modelNumber) continue;
            reportPrintf(report, "  saved view name=%s\n", view.name.c_str());
            reportPrintf(report, "  saved view description=%s\n", view.description.c_str());
            printViewLines(report, view);
        }
    }
}

void freeViewGroups() {
    std::vector<ViewGroup>().swap(viewGroups);
    std::vector<ViewRecord>().swap(savedViews);
    std::vector<LevelMaskRef>().swap(savedViewsLevelsMask);
}

static void printLevelStates(std::FILE* report, const LevelMaskRef& mask) {
    if (runState.colorArg >= 3) return;
    for (const LevelTable& table : levelTables) {
        if (table.skipMark() != 0) continue;
        for (const LevelEntry& level : table.levels) {
            if (levelShownByMask(level.levelId, mask))
                reportPrintf(report, "   level %s is on\n", level.name.c_str());
            else
                reportPrintf(report, "   level %s is off\n", level.name.c_str());
        }
    }
}

void printViewLevelStates(std::FILE* report, const ViewGroup& group, int32_t slot) {
    if (slot < 0 || uint32_t(slot) >= VIEW_SLOTS) return;
    printLevelStates(report, group.viewLevelsMasks[slot]);
}

void printSavedViewLevelStates(std::FILE* report, int32_t index) {
    if (index < 0 || size_t(index) >= savedViewsLevelsMask.size()) return;
    printLevelStates(report, savedViewsLevelsMask[size_t(index)]);
}
