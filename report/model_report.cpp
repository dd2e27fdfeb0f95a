// Report body (to be filled in).
#include "report/model_report.h"

DataStop writeModelReports(std::FILE*, int32_t) { return STOP_NONE; }
