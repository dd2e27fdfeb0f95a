// Local-time conversions (to be filled in).
#include "platform/local_time.h"

#include <ctime>

const char* formatTimestamp(double) { return ""; }
std::string asctimeText(int64_t) { return "\n"; }
int64_t currentTime() { return int64_t(std::time(nullptr)); }
