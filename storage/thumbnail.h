// The thumbnail bitmap: the clipboard data of property 17 of the summary-information work
// file, written behind "BM" and its 32-bit length.
#pragma once

#include <string>

#include "platform/file_id.h"

// The run's own inputs, which the bitmap never replaces.
struct BitmapInputs {
    FileId designFile;
    FileId reportFile;
};

// Writes the thumbnail to bitmapPath, or nothing. A bitmap path naming one of inputs gives no
// bitmap and a line on the error stream.
void extractThumbnail(const std::string& bitmapPath, const BitmapInputs& inputs = {});
