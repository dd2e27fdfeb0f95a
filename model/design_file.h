// The loaded design file: NWFileInfo owns one DesignFileRecord, which owns a ModelSlot per
// model, which owns the model's CacheBlocks. Loading reads back, byte for byte, the work files
// that this run's unpacking wrote; nothing is parsed while loading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes.h"

// One work file read whole. The bytes are shared between the slots that hold the same
// non-model cache, so those caches are read and held once however many models there are.
struct CacheBlock {
    uint32_t size = 0;
    std::shared_ptr<const uint8_t[]> bytes;

    ByteView view() const { return bytes ? ByteView(bytes.get(), size) : ByteView(); }
};

// A cache block holding a copy of the size bytes at data.
CacheBlock makeCacheBlock(const uint8_t* data, size_t size);

struct ModelSlot {
    int32_t loaded = 0;
    int32_t modelNumber = 0;
    CacheBlock ModelCache;
    int32_t nNonModelCaches = 0;
    std::vector<CacheBlock> NonModelCaches;  // cache n at index n - 1
    int32_t nControlCaches = 0;
    std::vector<CacheBlock> ControlCaches;
    int32_t nGraphicCaches = 0;
    std::vector<CacheBlock> GraphicCaches;
};

// caches holds the loaded slots only, in ascending model number: a model number without a
// model header work file has no slot, which every reader treats as a slot that is not loaded.
struct DesignFileRecord {
    std::string path;        // the design-file argument, at most 263 characters
    int32_t modelCount = 0;  // highest model number found plus one
    std::vector<ModelSlot> caches;
};

struct NWFileInfoRecord {
    int32_t numFiles = 0;
    std::vector<DesignFileRecord> files;
};

extern NWFileInfoRecord NWFileInfo;

void loadDesignFile(const std::string& path);
void loadModels(DesignFileRecord& dp);
void loadModel(DesignFileRecord& dp, const std::string& name, int32_t modelNum);
void parseHex(int32_t& value, const std::string& text);
// The loaded slot of model modelNum, or null when that model was not loaded.
const ModelSlot* findModelSlot(const DesignFileRecord& dp, int32_t modelNum);

void loadNonModelCaches(ModelSlot& dcp);
void loadControlCaches(ModelSlot& dcp, int32_t modelNum);
void loadGraphicCaches(ModelSlot& dcp, int32_t modelNum);
void loadNonModelCache(ModelSlot& dcp, const std::string& name, int32_t cacheNum);
void loadControlCache(ModelSlot& dcp, const std::string& name, int32_t cacheNum);
void loadGraphicCache(ModelSlot& dcp, const std::string& name, int32_t cacheNum);

void freeCache(CacheBlock& cache);
void freeModelSlot(ModelSlot& dcp);
void freeDesignFile(DesignFileRecord& dp);
