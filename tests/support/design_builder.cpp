// Design-file fixture builder: lays a DesignLayout out as the compound file's storages and streams
// and builds the elements, model header and summary information that the fixtures need.
#include "tests/support/design_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "elements/element.h"

namespace fx {

// Only data is set, so the stream is stored uncompressed, with no prefix, and is named by its
// place.
DgnStream plainStream(Bytes data) {
    DgnStream s;
    s.data = std::move(data);
    return s;
}

// Only data is compressed. The prefix is written raw in front of the zlib output by storedBytes.
DgnStream packedStream(Bytes data, Bytes prefix) {
    DgnStream s;
    s.data = std::move(data);
    s.compressed = true;
    s.prefix = std::move(prefix);
    return s;
}

// The 16 bytes start zeroed, so bytes 8 to 15 stay 0.
Bytes cachePrefix(uint32_t count) {
    Bytes prefix(16, 0);
    put32(prefix, 4, 3);
    // Each pass stores the current count and then increments it. If the prefix still contains 78
    // 5E, the loop stores the next count. The result holds the first count at or above the
    // requested one whose bytes, together with the kind word, contain no such pair.
    do {
        put32(prefix, 0, count++);
    } while (hasZlibMark(prefix));
    return prefix;
}

DgnStream packedCache(Bytes elements, uint32_t count) {
    return packedStream(std::move(elements), cachePrefix(count));
}

// compressBound gives an upper bound on the output size, so a single compress2 call always has
// room. compress2 then rewrites size to the actual length.
Bytes zlibCompress(const Bytes& data, int level) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    // Fixtures have no error path, so a compression failure ends the test process instead of
    // returning partial bytes.
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), level) != Z_OK) {
        std::fprintf(stderr, "design_builder: compress2 failed\n");
        std::abort();
    }
    // Trims the buffer from the bound down to the bytes compress2 actually produced.
    out.resize(size);
    return out;
}

// Compression runs again on every call, so changing data after building the stream still changes
// what is stored.
Bytes storedBytes(const DgnStream& s) {
    Bytes out = s.prefix;
    // When compressed, the prefix stays outside the zlib data and is never compressed itself.
    Bytes body = s.compressed ? zlibCompress(s.data) : s.data;
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The test i + 1 < size keeps an empty or one-byte vector from being read past its end, so both
// return false.
bool hasZlibMark(const Bytes& b) {
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0x78 && b[i + 1] == 0x5E) return true;
    return false;
}

// packedStream is given no prefix, so the stored header stream begins directly with the zlib data.
DesignModel designModel(uint32_t number, const Bytes& headerElement) {
    DesignModel m;
    m.number = number;
    m.header = packedStream(modelHeaderStream(headerElement));
    return m;
}

// Default names follow the position in the list, not a count of unnamed streams. For example,
// caches [named u"X", unnamed] become "X" and "$2".
static std::vector<CfbNode> cacheNodes(const std::vector<DgnStream>& caches) {
    std::vector<CfbNode> nodes;
    for (size_t i = 0; i < caches.size(); ++i) {
        std::u16string name = caches[i].name.empty() ? utf16("$" + std::to_string(i + 1)) : caches[i].name;
        nodes.push_back(cfbStream(name, storedBytes(caches[i])));
    }
    return nodes;
}

// Builds the compound-file tree only. Nothing is serialized until cfbWrite is called in
// buildDesignFile.
CfbNode designTree(const DesignLayout& design) {
    std::vector<CfbNode> models;
    for (const DesignModel& m : design.models) {
        std::u16string name = m.storageName;
        if (name.empty()) {
            char hex[16];
            // Only the low 24 bits of number are used. Number 10 gives "#00000a", or "#00000A"
            // with upperHex, and 0x1000000 gives "#000000". The 16-byte buffer holds the 8
            // characters including the NUL.
            std::snprintf(hex, sizeof hex, m.upperHex ? "#%06X" : "#%06x", unsigned(m.number & 0xFFFFFF));
            name = utf16(hex);
        }
        std::vector<CfbNode> entries;
        // The header stream is always present and comes first. The cache storages follow, then the
        // caller's extra entries, in that order.
        entries.push_back(cfbStream(m.header.name.empty() ? u"Dgn~Mh" : m.header.name, storedBytes(m.header)));
        // An empty cache list creates no storage at all, rather than an empty storage.
        if (!m.controlCaches.empty()) entries.push_back(cfbStorage(u"Dgn^C", cacheNodes(m.controlCaches)));
        if (!m.graphicCaches.empty()) entries.push_back(cfbStorage(u"Dgn^G", cacheNodes(m.graphicCaches)));
        entries.insert(entries.end(), m.extraEntries.begin(), m.extraEntries.end());
        models.push_back(cfbStorage(name, entries));
    }
    // The extra entries sit beside the model storages inside "Dgn-Md", after all the models.
    models.insert(models.end(), design.extraModelsEntries.begin(), design.extraModelsEntries.end());

    std::vector<CfbNode> root;
    // Root order is "Dgn-Md", then "Dgn^Nm" and the summary stream when present, then the extra
    // root entries.
    root.push_back(cfbStorage(u"Dgn-Md", models));
    if (!design.nonModelCaches.empty()) root.push_back(cfbStorage(u"Dgn^Nm", cacheNodes(design.nonModelCaches)));
    if (design.summaryInformation) root.push_back(cfbStream(u"\u0005SummaryInformation", *design.summaryInformation));
    root.insert(root.end(), design.extraRootEntries.begin(), design.extraRootEntries.end());
    return cfbRoot(root);
}

// design.cfb options go straight to the writer. DesignLayout adds nothing to them.
CfbOutput buildDesignFile(const DesignLayout& design) { return cfbWrite(designTree(design), design.cfb); }

bool writeDesignFile(const DesignLayout& design, const std::string& path) {
    // Returns writeFileBytes' result unchanged, so a failed write shows up only as false.
    return writeFileBytes(path, buildDesignFile(design).bytes);
}

// The fixed part is 496 bytes. Any linkages are appended after it.
Bytes buildModelHeader(const ModelHeaderFields& f) {
    Bytes e = element(f.type, 496);
    put16(e, 34, f.modelType);
    putF64(e, 80, f.muNumerator);
    putF64(e, 88, f.muDenominator);
    putF64(e, 96, f.suNumerator);
    putF64(e, 104, f.suDenominator);
    for (int i = 0; i < 3; ++i) putF64(e, 112 + 8 * size_t(i), f.globalOrigin[i]);
    putF64(e, 136, f.lastModified);
    // Each signed range value is converted to uint64_t, which keeps its two's-complement bit
    // pattern. For example, -1 is stored as all 0xFF bytes.
    for (int i = 0; i < 6; ++i) put64(e, 144 + 8 * size_t(i), uint64_t(f.range[i]));
    putF64(e, 224, f.uorsPerStorage);
    putF64(e, 232, f.stNumerator);
    putF64(e, 240, f.stDenominator);
    // Linkages are appended in the fixed order 1, 2, 19, 20, skipping any empty text.
    // appendLinkages is called only when at least one linkage exists.
    std::vector<Bytes> links;
    if (!f.name.empty()) links.push_back(stringLinkage(1, f.name));
    if (!f.description.empty()) links.push_back(stringLinkage(2, f.description));
    if (!f.masterUnitLabel.empty()) links.push_back(stringLinkage(19, f.masterUnitLabel));
    if (!f.subUnitLabel.empty()) links.push_back(stringLinkage(20, f.subUnitLabel));
    if (!links.empty()) appendLinkages(e, links);
    return e;
}

// ---- Summary information ---------------------------------------------------------------------

static void padTo4(Bytes& b) {
    while (b.size() % 4) b.push_back(0);
}

// The type word plus the 2-byte value make 6 bytes, which padTo4 rounds up to 8.
Bytes propertyI2(int16_t v) {
    Bytes b;
    put32(b, 0, 2);
    put16(b, 4, uint16_t(v));
    padTo4(b);
    return b;
}

// The stored count includes the terminating NUL. "ab" gives count 3 and 8 + 2 + 1 = 11 bytes,
// padded to 12. An empty string gives count 1 and 9 bytes, padded to 12.
Bytes propertyString(const std::string& s) {
    Bytes b;
    put32(b, 0, 30);
    put32(b, 4, uint32_t(s.size() + 1));
    putText(b, 8, s);
    b.push_back(0);
    padTo4(b);
    return b;
}

// 4 + 8 = 12 bytes is already a multiple of 4, so no padding is added.
Bytes propertyFiletime(uint64_t ticks) {
    Bytes b;
    put32(b, 0, 64);
    put64(b, 4, ticks);
    return b;
}

// The stored length is the unpadded data size. The padding bytes after the data are not counted in
// it.
Bytes propertyClipboard(const Bytes& data) {
    Bytes b;
    put32(b, 0, 71);
    put32(b, 4, uint32_t(data.size()));
    putBytes(b, 8, data);
    padTo4(b);
    return b;
}

Bytes propertySet(const std::vector<Property>& properties) {
    Bytes b;
    put16(b, 0, 0xFFFE);  // byte order
    put16(b, 2, 0);       // format version
    put32(b, 4, 0x00020005);  // originating system version
    // 8..23: class id, zero
    put32(b, 24, 1);  // one section
    const uint8_t fmtid[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                               0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
    putBytes(b, 28, Bytes(fmtid, fmtid + 16));
    put32(b, 44, 48);  // section offset
    // Offsets inside sec are relative to the section start, which is placed at stream byte 48.
    Bytes sec;
    put32(sec, 4, uint32_t(properties.size()));
    // Values begin right after the size word, the count word and n id/offset pairs. For example,
    // with two properties of 8 and 12 bytes the table ends at 24, so the values sit at 24 and 32
    // and the section size is 44.
    size_t at = 8 + 8 * properties.size();
    for (size_t k = 0; k < properties.size(); ++k) {
        put32(sec, 8 + 8 * k, properties[k].id);
        put32(sec, 12 + 8 * k, uint32_t(at));
        putBytes(sec, at, properties[k].value);
        at += properties[k].value.size();
        // Values are placed back to back, so they stay 4-aligned only because each property*
        // builder pads its value.
        sec.resize(at);
    }
    // The size word is written last, since the section's length is known only after every value is
    // placed.
    put32(sec, 0, uint32_t(sec.size()));
    putBytes(b, 48, sec);
    return b;
}

Bytes clipboardDib(uint32_t width, uint32_t height, uint8_t seed) {
    // Each row is padded to a multiple of 4 bytes. For example, width 5 needs 15 bytes, and (15 +
    // 3) & ~3 gives 16.
    const uint32_t stride = (width * 3 + 3) & ~3u;
    Bytes b;
    put32(b, 0, 0xFFFFFFFF);  // Windows clipboard format follows
    put32(b, 4, 8);           // CF_DIB
    put32(b, 8, 40);          // BITMAPINFOHEADER size
    put32(b, 12, width);
    put32(b, 16, height);
    put16(b, 20, 1);   // planes
    put16(b, 22, 24);  // bits per pixel
    put32(b, 24, 0);   // BI_RGB
    put32(b, 28, stride * height);
    // Pixel data starts at 48, after the two clipboard words and the 40-byte header.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                put8(b, 48 + size_t(y) * stride + x * 3 + c, uint8_t(seed + 40 * c + 16 * x + 8 * y));
    // Extends the buffer over the padding at the end of the last row, and gives exactly 48 bytes
    // when width or height is 0.
    b.resize(48 + size_t(stride) * height, 0);
    return b;
}

Bytes summaryInformation(const std::optional<Bytes>& thumbnail, const std::string& title) {
    std::vector<Property> props;
    // Properties are listed in ascending id order, 1, 2 and then 17, whichever of them are
    // present.
    props.push_back({1, propertyI2(1252)});
    if (!title.empty()) props.push_back({2, propertyString(title)});
    if (thumbnail) props.push_back({17, propertyClipboard(*thumbnail)});
    return propertySet(props);
}

// ---- Elements --------------------------------------------------------------------------------

Bytes tableElement(uint32_t kind, uint32_t skipMark) {
    // The element is 64 bytes, and the table kind travels in the level field set by setLevel.
    Bytes e = element(TABLE_ELM, 64);
    setFlags(e, F_NON_MODEL);
    setLevel(e, kind);
    put32(e, 40, skipMark);
    return e;
}

Bytes levelEntryElement(int32_t levelId, const std::string& name, bool displayed, bool frozen,
                        const std::string& description) {
    Bytes e = element(TABLE_ENTRY_ELM, 64);
    setFlags(e, F_NON_MODEL);
    // A negative levelId keeps its bit pattern through the uint32_t cast.
    put32(e, 32, uint32_t(levelId));
    // Bytes 42 and 43 are each written whole rather than ORed, so the only bit either can hold is
    // the one given.
    put8(e, 42, displayed ? 0x20 : 0);
    put8(e, 43, frozen ? 0x40 : 0);
    std::vector<Bytes> links;
    if (!name.empty()) links.push_back(stringLinkage(1, name));
    if (!description.empty()) links.push_back(stringLinkage(2, description));
    if (!links.empty()) appendLinkages(e, links);
    return e;
}

Bytes dgnFileHeaderElement(double activeLineStyleScale) {
    Bytes e = element(DGNFIL_HEADER_ELM, 320);
    setFlags(e, F_NON_MODEL);
    // Byte 272 is always 1.0. Only the active scale at 304 depends on the argument.
    putF64(e, 272, 1.0);
    putF64(e, 304, activeLineStyleScale);
    return e;
}

Bytes drawingScaleElement(const std::array<uint8_t, 4>& vaxFloat) {
    Bytes e = element(MICROSTATION_ELM, 64);
    put16(e, 32, 0x4EFF);
    put8(e, 42, 1);
    // The four bytes are copied unchanged, with no conversion from or to a native double.
    for (size_t i = 0; i < 4; ++i) put8(e, 45 + i, vaxFloat[i]);
    return e;
}

// pts must not be empty, since pts[0] seeds the bounds.
static void setRangeOf(Bytes& e, const std::vector<std::array<double, 2>>& pts) {
    double lx = pts[0][0], ly = pts[0][1], hx = lx, hy = ly;
    for (const auto& p : pts) {
        lx = std::min(lx, p[0]);
        ly = std::min(ly, p[1]);
        hx = std::max(hx, p[0]);
        hy = std::max(hy, p[1]);
    }
    // Lows are floored and highs ceiled, so the integer box encloses every point. For example,
    // (0.5, -1.2) and (3.2, 2) give low (0, -2) and high (4, 2). Both z values are 0.
    setRange(e, int64_t(std::floor(lx)), int64_t(std::floor(ly)), 0, int64_t(std::ceil(hx)), int64_t(std::ceil(hy)), 0);
}

Bytes lineElement2d(double x1, double y1, double x2, double y2, uint32_t level) {
    Bytes e = graphic(LINE_ELM, 136);
    setLevel(e, level);
    putF64(e, 104, x1);
    putF64(e, 112, y1);
    putF64(e, 120, x2);
    putF64(e, 128, y2);
    setRangeOf(e, {{x1, y1}, {x2, y2}});
    return e;
}

Bytes shapeElement2d(const std::vector<std::array<double, 2>>& points, uint32_t level) {
    // There are 16 bytes per point after the count at 104. Three points give 108 + 48 = 156 bytes.
    Bytes e = graphic(SHAPE_ELM, 108 + 16 * points.size());
    setLevel(e, level);
    put32(e, 104, uint32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        putF64(e, 108 + 16 * i, points[i][0]);
        putF64(e, 116 + 16 * i, points[i][1]);
    }
    // With no points, the count is 0 and the range is left as graphic() set it, because setRangeOf
    // needs at least one point.
    if (!points.empty()) setRangeOf(e, points);
    return e;
}

Bytes cellHeaderElement2d(const std::string& name, double scale, uint32_t level) {
    Bytes e = graphic(CELL_HEADER_ELM, 176);
    // addFlags keeps the flags graphic() already set. setFlags, used elsewhere, would overwrite
    // them.
    addFlags(e, F_COMPLEX_HEADER);
    setLevel(e, level);
    putF64(e, 160, 0.0);
    putF64(e, 168, scale);
    if (!name.empty()) appendLinkages(e, {stringLinkage(1, name)});
    return e;
}

static Bytes textElement(bool is3d, const std::string& text, uint32_t level, const std::vector<EditField>& fields) {
    const size_t textAt = is3d ? 202 : 170, numEdAt = is3d ? 200 : 168;
    // The size covers the text bytes plus 3 bytes per edit field. For example, 2D "abc" with no
    // fields needs 173 bytes.
    Bytes e = graphic(TEXT_ELM, textAt + text.size() + 3 * fields.size());
    setLevel(e, level);
    if (is3d) setProps(e, P_3D);
    put16(e, 110, uint16_t(text.size()));
    put16(e, numEdAt, uint16_t(fields.size()));
    putText(e, textAt, text);
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t k = 0; k < 3; ++k) put8(e, textAt + text.size() + 3 * i + k, fields[i][k]);
    // Element size is counted in 16-bit words, so an odd length gets a pad byte: 173 becomes 174,
    // which is 87 words.
    if (e.size() % 2) e.push_back(0);
    setElementSize(e, uint32_t(e.size() / 2));
    // The attribute offset equals the whole size, so the element carries no linkages.
    setAttrOffset(e, uint32_t(e.size() / 2));
    return e;
}

Bytes textElement2d(const std::string& text, uint32_t level, const std::vector<EditField>& fields) {
    return textElement(false, text, level, fields);
}

Bytes textElement3d(const std::string& text, uint32_t level, const std::vector<EditField>& fields) {
    return textElement(true, text, level, fields);
}

}  // namespace fx
