// The thumbnail bitmap: the clipboard data of property 17 of the summary-information work
// file, written behind "BM" and its 32-bit length.
#pragma once

#include <string>

void extractThumbnail(const std::string& bitmapPath);
