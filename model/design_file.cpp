// Loading (to be filled in).
#include "model/design_file.h"

NWFileInfoRecord NWFileInfo;

void loadDesignFile(const std::string&) {}
void loadModels(DesignFileRecord&) {}
void loadModel(DesignFileRecord&, const std::string&, int32_t) {}
void parseHex(int32_t& value, const std::string&) { value = 0; }
void loadNonModelCaches(ModelSlot&) {}
void loadControlCaches(ModelSlot&, int32_t) {}
void loadGraphicCaches(ModelSlot&, int32_t) {}
void loadNonModelCache(ModelSlot&, const std::string&, int32_t) {}
void loadControlCache(ModelSlot&, const std::string&, int32_t) {}
void loadGraphicCache(ModelSlot&, const std::string&, int32_t) {}
void freeCache(CacheBlock& cache) { cache = CacheBlock(); }
void freeModelSlot(ModelSlot& dcp) { dcp = ModelSlot(); }
void freeDesignFile(DesignFileRecord& dp) { dp = DesignFileRecord(); }
