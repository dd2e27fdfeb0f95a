// Test fixture builder of whole design files: the compound file with its "Dgn-Md" storage of
// models (each with its model header stream and control and graphic caches), the "Dgn^Nm"
// non-model caches and the summary information with its thumbnail; streams stored plain or
// zlib-compressed. Also builds the elements that the report reads, field by field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/cfb_writer.h"
#include "tests/support/element_builder.h"

namespace fx {

// ---- Streams ---------------------------------------------------------------------------------

// One stream of the design file. data is what the stream holds once unpacked; compressed stores
// it through zlib at level 5 (so the stored bytes begin 78 5E); prefix is stored in front of
// it (in front of the zlib data when compressed).
struct DgnStream {
    Bytes data;
    bool compressed = false;
    Bytes prefix;
    std::u16string name;  // empty: the default name of its place ("$1", "$2", ... for caches)
};
DgnStream plainStream(Bytes data);
DgnStream packedStream(Bytes data, Bytes prefix = {});
// The 16 bytes that real cache streams store in front of their zlib data: the element count and
// a kind word (3). A count whose bytes would read as a zlib header is bumped.
Bytes cachePrefix(uint32_t count);
// A compressed cache stream as real files store it: cachePrefix(count), then the zlib data.
DgnStream packedCache(Bytes elements, uint32_t count);

// zlib's compress2 at the given level (5 gives the header 78 5E).
Bytes zlibCompress(const Bytes& data, int level = 5);
// The bytes a stream stores: prefix, then the data or its zlib form.
Bytes storedBytes(const DgnStream& s);
// True when the bytes hold the pair 78 5E somewhere (unpacking would inflate from there).
bool hasZlibMark(const Bytes& b);

// ---- The design file -------------------------------------------------------------------------

struct DesignModel {
    uint32_t number = 0;
    bool upperHex = false;      // storage "#00000A" rather than "#00000a"
    std::u16string storageName; // empty: "#" and six hex digits of number
    DgnStream header;           // the "Dgn~Mh" stream: 4100 bytes, then the header element
    std::vector<DgnStream> controlCaches;  // "Dgn^C" storage; none: no storage
    std::vector<DgnStream> graphicCaches;  // "Dgn^G" storage; none: no storage
    std::vector<CfbNode> extraEntries;     // further entries of the model's storage
};
// A model whose header stream holds headerElement at byte 4100, stored compressed.
DesignModel designModel(uint32_t number, const Bytes& headerElement);

struct DesignLayout {
    std::vector<DesignModel> models;
    std::vector<DgnStream> nonModelCaches;  // "Dgn^Nm" storage at the root; none: no storage
    std::optional<Bytes> summaryInformation;  // the "\x05SummaryInformation" root stream
    std::vector<CfbNode> extraRootEntries;    // further root entries
    std::vector<CfbNode> extraModelsEntries;  // further entries of "Dgn-Md"
    CfbOptions cfb;
};

CfbNode designTree(const DesignLayout& design);
CfbOutput buildDesignFile(const DesignLayout& design);
bool writeDesignFile(const DesignLayout& design, const std::string& path);

// ---- Model header element --------------------------------------------------------------------

// The fixed part (496 bytes) of the model header element by field, and its string linkages.
// Layout (byte offsets in the element):
//   OFFSET  SIZE  MEANING
//   0       32    element header (type, flags, elementSize, attrOffset = 248 words...)
//   34      2     model type: 0 normal, 1 sheet, 2 extraction
//   80      8     muNumerator          88   8  muDenominator
//   96      8     suNumerator          104  8  suDenominator
//   112     24    globalOrigin x, y, z
//   136     8     lastModified, ms since 1970
//   144     48    range: xlow, ylow, zlow, xhigh, yhigh, zhigh (signed 64-bit)
//   224     8     uorsPerStorage       232  8  stNumerator      240  8  stDenominator
//   496     ...   linkages: string linkage 1 name, 2 description, 19 master unit label,
//                 20 sub unit label (each only when its text is not empty)
struct ModelHeaderFields {
    uint16_t type = 66;
    uint16_t modelType = 0;
    double muNumerator = 1, muDenominator = 1;
    double suNumerator = 1, suDenominator = 1;
    double globalOrigin[3] = {0, 0, 0};
    double lastModified = 0;
    int64_t range[6] = {0, 0, 0, 0, 0, 0};
    double uorsPerStorage = 1;
    double stNumerator = 1, stDenominator = 1;
    std::string name, description, masterUnitLabel, subUnitLabel;
};
Bytes buildModelHeader(const ModelHeaderFields& f);

// ---- Summary information ---------------------------------------------------------------------

// One property of a property set section: its id and its stored value (the u32 type, then the
// value, padded to a multiple of 4 bytes).
struct Property {
    uint32_t id;
    Bytes value;
};
Bytes propertyI2(int16_t v);                  // type 2
Bytes propertyString(const std::string& s);   // type 30: u32 count with the NUL, bytes, NUL
Bytes propertyFiletime(uint64_t ticks);       // type 64
Bytes propertyClipboard(const Bytes& data);   // type 71: u32 L = data.size(), the L bytes
// A property set stream: the 48-byte header (byte order FFFE, one section, the summary
// information format id, section offset 48), then the one section running to the end:
//   OFFSET  SIZE  MEANING
//   48      4     section size in bytes (= stream size - 48)
//   52      4     property count n
//   56      8n    (id, offset from byte 48) pairs
//   ...           the values, each at a multiple of 4
Bytes propertySet(const std::vector<Property>& properties);
// Clipboard data of a thumbnail: format -1, CF_DIB (8), a BITMAPINFOHEADER and 24-bit pixels.
Bytes clipboardDib(uint32_t width, uint32_t height, uint8_t seed);
// Summary information with a code page (1 = 1252), a title (2) when not empty, and the
// thumbnail (17) when given.
Bytes summaryInformation(const std::optional<Bytes>& thumbnail, const std::string& title = "");

// ---- Elements the report reads ---------------------------------------------------------------

// Element type numbers are those of elements/element.h.
constexpr uint16_t F_NON_MODEL = 0x0400;

// TABLE_ELM of the given kind (its level field; 1 is the level table), 64 bytes; skipMark at 40.
Bytes tableElement(uint32_t kind, uint32_t skipMark = 0);
// TABLE_ENTRY_ELM: levelId at 32, byte 42 bit 0x20 displayed, byte 43 bit 0x40 frozen, string
// linkages 1 name and 2 description (each only when not empty).
Bytes levelEntryElement(int32_t levelId, const std::string& name, bool displayed = true, bool frozen = false,
                        const std::string& description = "");
// DGNFIL_HEADER_ELM: line-style scale at 272 and the active one at 304.
Bytes dgnFileHeaderElement(double activeLineStyleScale);
// MICROSTATION_ELM carrying a drawing scale: 0x4EFF at 32, kind 1 at 42, VAX F_floating at 45.
Bytes drawingScaleElement(const std::array<uint8_t, 4>& vaxFloat);
// 2D graphic elements: points in design units; the range is their bounding box.
Bytes lineElement2d(double x1, double y1, double x2, double y2, uint32_t level = 1);
Bytes shapeElement2d(const std::vector<std::array<double, 2>>& points, uint32_t level = 1);  // u32 count at 104
// Cell header: string linkage 1 name; a = scale at 168, b = 0 at 160.
Bytes cellHeaderElement2d(const std::string& name, double scale = 1.0, uint32_t level = 1);
// Text elements. Edit fields are (start, length, unused) triples after the text bytes.
//   2D: numchars u16 at 110, numEd u16 at 168, text from 170.
//   3D: numchars u16 at 110, numEd u16 at 200, text from 202; props.s is3d set.
using EditField = std::array<uint8_t, 3>;
Bytes textElement2d(const std::string& text, uint32_t level = 1, const std::vector<EditField>& fields = {});
Bytes textElement3d(const std::string& text, uint32_t level = 1, const std::vector<EditField>& fields = {});

}  // namespace fx
