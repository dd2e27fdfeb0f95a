// Thumbnail (to be filled in).
#include "storage/thumbnail.h"

void extractThumbnail(const std::string&) {}
