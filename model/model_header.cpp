// Model header reader (to be filled in).
#include "model/model_header.h"

DataStop readModelHeader(const ModelSlot&, int32_t modelNumber, ModelRecord& record) {
    record = ModelRecord();
    record.modelNumber = modelNumber;
    return STOP_NONE;
}
