// The model header reader: turns the header element of one loaded model (at byte 4100 of its
// ModelCache) into a ModelRecord and writes the model's dump file "modelelm.N".
#pragma once

#include <cstdint>
#include <string>

#include "elements/element.h"
#include "model/design_file.h"
#include "platform/local_time.h"
#include "platform/status.h"

struct ModelRecord {
    int32_t modelNumber = 0;
    std::string name;         // at most 511 characters, the string-linkage bytes as they stand
    std::string description;  // at most 511
    int32_t modelType = 0;    // 0 normal, 1 sheet, 2 extraction
    double uorsPerMaster = 0, uorsPerSub = 0, subPerMaster = 0, uorsPerStorage = 0;
    double stNumerator = 0, stDenominator = 0;
    double muNumerator = 0, muDenominator = 0;
    double suNumerator = 0, suDenominator = 0;
    std::string masterUnitLabel;  // at most 31
    std::string subUnitLabel;     // at most 31
    double globalOrigin[3] = {0, 0, 0};
    double lastModified = 0;
    Range3d headerRange;
};

constexpr uint32_t MODEL_HEADER_OFFSET = 4100;

// Fills record from the slot's header element and writes the dump file. Returns STOP_NONE, or
// the data stop that ends the run (a cache too short for the header, a type above 4000).
DataStop readModelHeader(const ModelSlot& slot, int32_t modelNumber, ModelRecord& record);
