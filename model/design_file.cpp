// Loading of the work files into NWFileInfo: the model header work files give the model slots,
// and each loaded slot takes its non-model, control and graphic caches, each one work file read
// whole. Work files are found by name patterns among the names this run's unpacking wrote
// (workFiles.workFileNames), never in a listing of the work directory.
#include "model/design_file.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/scan.h"
#include "platform/text.h"
#include "platform/wildcard.h"
#include "platform/work_dir.h"

NWFileInfoRecord NWFileInfo;

namespace {

constexpr size_t PATH_CHARS = 263;

const char* const MODEL_HEADER_PATTERN = "Dgn-Md@#??????@Dgn~Mh";
const char* const MODEL_FILE_PREFIX = "Dgn-Md@#";
constexpr size_t MODEL_NUMBER_OFFSET = 8;  // after MODEL_FILE_PREFIX
constexpr size_t MODEL_NUMBER_CHARS = 6;

const char* const NON_MODEL_PATTERN = "Dgn_Nm@$*";
const char* const NON_MODEL_SCAN = "Dgn_Nm@$%ld";
const char* const CONTROL_PATTERN = "Dgn-Md@#%06lX@Dgn_C@$*";
const char* const CONTROL_SCAN = "Dgn-Md@#%6lX@Dgn_C@$%ld";
const char* const GRAPHIC_PATTERN = "Dgn-Md@#%06lX@Dgn_G@$*";
const char* const GRAPHIC_SCAN = "Dgn-Md@#%6lX@Dgn_G@$%ld";

// The cache number of a cache work file's name: the value of the format's last conversion.
// False when the name does not scan to the end of the format.
bool scanCacheNumber(const std::string& name, const char* format, int conversions, int64_t& cacheNum) {
    int64_t values[2] = {0, 0};
    if (scanText(name, format, values, 2) != conversions) return false;
    cacheNum = values[conversions - 1];
    return true;
}

std::string formatPattern(const char* pattern, int32_t modelNum) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, static_cast<unsigned long>(uint32_t(modelNum)));
    return text;
}

// While loadModels runs: the positions in workFileNames of the names that begin like a model's
// own work files ("Dgn-Md@#" and six characters), by those first characters in upper case. Each
// model's cache patterns are then matched against that model's names only, so loading stays
// linear in the number of models. The key is the first fourteen bytes: a name whose first
// fourteen characters are not all ASCII gets a key that no pattern's ASCII key equals, and it
// matches no such pattern either.
constexpr size_t MODEL_PREFIX_CHARS = MODEL_NUMBER_OFFSET + MODEL_NUMBER_CHARS;
const std::unordered_map<std::string, std::vector<size_t>>* modelNameIndex = nullptr;

std::string upperPrefix(const std::string& text) {
    std::string key = text.substr(0, MODEL_PREFIX_CHARS);
    for (char& c : key) c = asciiUpper(c);
    return key;
}

// True when text begins like a model's own work file name, its six number characters included.
bool startsLikeModelFile(const std::string& text) {
    return text.size() >= MODEL_PREFIX_CHARS &&
           asciiEqualsIgnoreCase(text.substr(0, MODEL_NUMBER_OFFSET), MODEL_FILE_PREFIX);
}

std::vector<std::string> matchingWorkFiles(const std::string& pattern) {
    std::vector<std::string> names;
    const std::vector<std::string>& all = workFiles.workFileNames;
    if (modelNameIndex && startsLikeModelFile(pattern) && pattern.find_first_of("*?") >= MODEL_PREFIX_CHARS) {
        auto found = modelNameIndex->find(upperPrefix(pattern));
        if (found != modelNameIndex->end())
            for (size_t i : found->second)
                if (wildcardMatch(pattern, all[i])) names.push_back(all[i]);
        return names;
    }
    for (const std::string& name : all)
        if (wildcardMatch(pattern, name)) names.push_back(name);
    return names;
}

// Reads the named work file whole into cache.
void readWorkFile(const std::string& name, CacheBlock& cache) {
    WorkFileBytes file = loadWorkFile(name, UINT32_MAX);
    cache.size = uint32_t(file.size);
    cache.bytes = std::move(file.bytes);
}

// Reads a cache work file into entry cacheNum - 1 of list. A number outside 1 to the list's
// count, or one whose entry another work file already filled, gives no entry.
void loadListCache(std::vector<CacheBlock>& list, const std::string& name, int32_t cacheNum) {
    if (cacheNum < 1 || uint64_t(cacheNum) > list.size()) return;
    CacheBlock& entry = list[size_t(cacheNum) - 1];
    if (entry.bytes) return;
    readWorkFile(name, entry);
}

// One cache set: every work file that matches pattern counts; each whose name scans to a cache
// number within the count fills that entry, the first such file in work-file order winning.
void loadCacheSet(const std::string& pattern, const char* scanFormat, int conversions,
                  std::vector<CacheBlock>& list, int32_t& count) {
    std::vector<std::string> names = matchingWorkFiles(pattern);
    count = int32_t(std::min<size_t>(names.size(), INT32_MAX));
    list.assign(size_t(count), CacheBlock());
    for (const std::string& name : names) {
        int64_t cacheNum = 0;
        if (!scanCacheNumber(name, scanFormat, conversions, cacheNum)) continue;
        if (cacheNum < 1 || cacheNum > count) continue;
        loadListCache(list, name, int32_t(cacheNum));
    }
}

bool slotBefore(const ModelSlot& slot, int32_t modelNum) { return slot.modelNumber < modelNum; }

}  // namespace

void parseHex(int32_t& value, const std::string& text) {
    // One digit per UTF-16 unit of the name: a character that is no ASCII hexadecimal digit is
    // the digit 0, and a character beyond U+FFFF is two such digits.
    uint32_t v = 0;
    for (char c : text) {
        if (!utf8IsLead(c)) continue;
        const int d = hexDigit(c);
        v = v * 16 + uint32_t(d < 0 ? 0 : d);
        if (utf8Units(c) == 2) v *= 16;
    }
    value = int32_t(v);
}

void loadDesignFile(const std::string& path) {
    NWFileInfo = NWFileInfoRecord();
    NWFileInfo.files.emplace_back();
    NWFileInfo.numFiles = 1;
    DesignFileRecord& dp = NWFileInfo.files.front();
    dp.path = cutText(path, PATH_CHARS);
    loadModels(dp);
}

void loadModels(DesignFileRecord& dp) {
    std::vector<std::string> headers = matchingWorkFiles(MODEL_HEADER_PATTERN);
    int32_t highest = -1;
    for (const std::string& name : headers) {
        int32_t modelNum = 0;
        parseHex(modelNum, utf16Slice(name, MODEL_NUMBER_OFFSET, MODEL_NUMBER_CHARS));
        highest = std::max(highest, modelNum);
    }
    dp.modelCount = highest + 1;
    dp.caches.clear();
    dp.caches.reserve(headers.size());

    std::unordered_map<std::string, std::vector<size_t>> index;
    const std::vector<std::string>& all = workFiles.workFileNames;
    for (size_t i = 0; i < all.size(); ++i)
        if (startsLikeModelFile(all[i])) index[upperPrefix(all[i])].push_back(i);
    modelNameIndex = &index;
    for (const std::string& name : headers) {
        int32_t modelNum = 0;
        parseHex(modelNum, utf16Slice(name, MODEL_NUMBER_OFFSET, MODEL_NUMBER_CHARS));
        loadModel(dp, name, modelNum);
    }
    modelNameIndex = nullptr;
}

void loadModel(DesignFileRecord& dp, const std::string& name, int32_t modelNum) {
    auto at = std::lower_bound(dp.caches.begin(), dp.caches.end(), modelNum, slotBefore);
    // Two header work files whose names read as the same number: the first one loaded keeps it.
    if (at != dp.caches.end() && at->modelNumber == modelNum) return;

    ModelSlot slot;
    readWorkFile(name, slot.ModelCache);
    // Every slot holds the same non-model caches: they are read for the first model loaded and
    // shared, bytes and all, by every later one.
    if (!dp.caches.empty()) {
        const ModelSlot& first = dp.caches.front();
        slot.nNonModelCaches = first.nNonModelCaches;
        slot.NonModelCaches = first.NonModelCaches;
    } else {
        loadNonModelCaches(slot);
    }
    loadControlCaches(slot, modelNum);
    loadGraphicCaches(slot, modelNum);
    slot.loaded = 1;
    slot.modelNumber = modelNum;

    at = std::lower_bound(dp.caches.begin(), dp.caches.end(), modelNum, slotBefore);
    dp.caches.insert(at, std::move(slot));
}

const ModelSlot* findModelSlot(const DesignFileRecord& dp, int32_t modelNum) {
    auto at = std::lower_bound(dp.caches.begin(), dp.caches.end(), modelNum, slotBefore);
    if (at == dp.caches.end() || at->modelNumber != modelNum || !at->loaded) return nullptr;
    return &*at;
}

void loadNonModelCaches(ModelSlot& dcp) {
    loadCacheSet(NON_MODEL_PATTERN, NON_MODEL_SCAN, 1, dcp.NonModelCaches, dcp.nNonModelCaches);
}

void loadControlCaches(ModelSlot& dcp, int32_t modelNum) {
    loadCacheSet(formatPattern(CONTROL_PATTERN, modelNum), CONTROL_SCAN, 2, dcp.ControlCaches,
                 dcp.nControlCaches);
}

void loadGraphicCaches(ModelSlot& dcp, int32_t modelNum) {
    loadCacheSet(formatPattern(GRAPHIC_PATTERN, modelNum), GRAPHIC_SCAN, 2, dcp.GraphicCaches,
                 dcp.nGraphicCaches);
}

void loadNonModelCache(ModelSlot& dcp, const std::string& name, int32_t cacheNum) {
    loadListCache(dcp.NonModelCaches, name, cacheNum);
}

void loadControlCache(ModelSlot& dcp, const std::string& name, int32_t cacheNum) {
    loadListCache(dcp.ControlCaches, name, cacheNum);
}

void loadGraphicCache(ModelSlot& dcp, const std::string& name, int32_t cacheNum) {
    loadListCache(dcp.GraphicCaches, name, cacheNum);
}

CacheBlock makeCacheBlock(const uint8_t* data, size_t size) {
    CacheBlock block;
    std::shared_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    block.bytes = std::move(bytes);
    block.size = uint32_t(size);
    return block;
}

void freeCache(CacheBlock& cache) { cache = CacheBlock(); }

// Assigning a fresh record releases every vector's storage and every cache's bytes (a
// non-model cache's bytes once the last slot that shares them lets go).
void freeModelSlot(ModelSlot& dcp) { dcp = ModelSlot(); }

void freeDesignFile(DesignFileRecord& dp) { dp = DesignFileRecord(); }
