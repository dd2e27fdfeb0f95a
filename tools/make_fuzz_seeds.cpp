// Writes the seed corpus of the three fuzz targets with the project's own fixture code: small
// compound files for the reader (cfb/), element streams of every kind the cache readers know
// (caches/), and small whole design files (run/). Deterministic; run as
//   make_fuzz_seeds OUTPUT_DIR
// which fills OUTPUT_DIR/cfb, OUTPUT_DIR/caches and OUTPUT_DIR/run.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "elements/element.h"
#include "elements/linkages.h"
#include "tests/support/design_builder.h"

using namespace fx;

namespace {

// The output root, set from the command line in main before any seed is written; seed builds every
// path from it.
std::string outputDir;
// Counts only the seeds that were written, for the closing summary line in main.
int written = 0;
// Set by any failed write. The remaining seeds are still written, and main then returns 1 without
// printing the summary.
bool failed = false;

// Writes one seed to outputDir/target/name. The target subdirectories must already exist, which
// main arranges. On a failed write it reports the path, marks the run as failed and returns
// without counting, so one bad path does not stop the other seeds.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string path = outputDir + "/" + target + "/" + name;
    if (!writeFileBytes(path, bytes)) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
        failed = true;
        return;
    }
    ++written;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Fills n bytes with seedByte + 7·i, kept to 8 bits. For example, seedByte 3 gives 3, 10, 17, … up
// to 255 at i = 36, then wraps to 6 at i = 37, so long streams are not all one value.
Bytes repeated(size_t n, uint8_t seedByte) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seedByte + i * 7);
    return b;
}

// ---- Compound files --------------------------------------------------------------------------

CfbNode smallTree() {
    // One tree with a short text stream, a zero-length stream, a 9000-byte stream and storages
    // nested two deep. Every writer option in cfbSeeds is applied to this same content.
    return cfbRoot({
        cfbStream(u"Small", text("a stream in the mini stream")),
        cfbStream(u"Empty", {}),
        cfbStream(u"Large", repeated(9000, 3)),
        cfbStorage(u"Sub", {cfbStream(u"Inner", repeated(700, 9)),
                            cfbStorage(u"Deeper", {cfbStream(u"Leaf", text("leaf"))})}),
    });
}

// A version 3 file whose 110 FAT sectors need a DIFAT sector: the FAT sectors past the first
// are all free, so the file stays small.
//   sectors 0-109 FAT, 110 DIFAT, 111 directory, 112-119 the stream "Data" (4096 bytes)
Bytes difatFile() {
    // Sector numbers count from the first sector after the header. The header takes one 512-byte
    // slot, so the buffer is (1 + 112 + 8) · 512 = 61952 bytes.
    const size_t sectorSize = 512;
    const uint32_t fatCount = 110, difatSector = 110, dirSector = 111, dataStart = 112, dataSectors = 8;
    Bytes b((1 + dataStart + dataSectors) * sectorSize, 0);
    // Maps sector s to its byte offset, (s + 1) · 512, because sector 0 follows the header.
    auto sector = [&](uint32_t s) { return (size_t(s) + 1) * sectorSize; };
    // The fixed compound file signature that opens the header.
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (int i = 0; i < 8; ++i) b[size_t(i)] = signature[i];
    put16(b, cfb::HDR_MINOR_VERSION, 0x003E);
    put16(b, cfb::HDR_MAJOR_VERSION, 3);
    put16(b, cfb::HDR_BYTE_ORDER, 0xFFFE);
    // A shift of 9 gives 2^9 = 512-byte sectors, matching sectorSize; the mini shift of 6 on the
    // next line gives 64-byte mini sectors.
    put16(b, cfb::HDR_SECTOR_SHIFT, 9);
    put16(b, cfb::HDR_MINI_SHIFT, 6);
    put32(b, cfb::HDR_FAT_SECTORS, fatCount);
    put32(b, cfb::HDR_FIRST_DIR, dirSector);
    put32(b, cfb::HDR_MINI_CUTOFF, cfb::MINI_CUTOFF);
    // There is no mini FAT: the only stream is 4096 bytes and is laid out in regular sectors 112
    // to 119.
    put32(b, cfb::HDR_FIRST_MINIFAT, cfb::END_OF_CHAIN);
    put32(b, cfb::HDR_FIRST_DIFAT, difatSector);
    put32(b, cfb::HDR_DIFAT_SECTORS, 1);
    // The header's DIFAT slots name sectors 0 to HDR_DIFAT_COUNT − 1. Because the FAT sectors are
    // numbered from 0, the slot index equals the sector number. The remaining FAT sector is listed
    // in the DIFAT sector.
    for (uint32_t i = 0; i < cfb::HDR_DIFAT_COUNT; ++i) put32(b, cfb::HDR_DIFAT + i * 4, i);
    // The DIFAT sector: the 110th FAT sector, free entries, the end of the DIFAT chain.
    for (uint32_t i = 0; i < 128; ++i) put32(b, sector(difatSector) + i * 4, cfb::FREE_SECT);
    // The first entry of the DIFAT sector continues the list with sector HDR_DIFAT_COUNT, the last
    // of the 110 FAT sectors.
    put32(b, sector(difatSector), cfb::HDR_DIFAT_COUNT);
    // Of a 512-byte DIFAT sector's 128 entries, the last links to the next DIFAT sector;
    // END_OF_CHAIN ends the list here.
    put32(b, sector(difatSector) + 127 * 4, cfb::END_OF_CHAIN);
    // The FAT: every FAT sector free but the first, which maps the whole file.
    for (uint32_t s = 0; s < fatCount; ++s)
        for (uint32_t i = 0; i < 128; ++i) put32(b, sector(s) + i * 4, cfb::FREE_SECT);
    // All FAT sectors were first filled with free entries. These writes then overwrite entries
    // within sector 0 only, whose 128 entries cover every sector the file has (0 to 119). Entries
    // 0 to 109 are marked as FAT sectors.
    for (uint32_t s = 0; s < fatCount; ++s) put32(b, sector(0) + s * 4, cfb::FAT_SECT);
    put32(b, sector(0) + difatSector * 4, cfb::DIF_SECT);
    // The directory fits in one sector, so its chain ends at once.
    put32(b, sector(0) + dirSector * 4, cfb::END_OF_CHAIN);
    // Links the data sectors as 112 → 113 → … → 119 → END_OF_CHAIN.
    for (uint32_t s = dataStart; s < dataStart + dataSectors; ++s)
        put32(b, sector(0) + s * 4, s + 1 < dataStart + dataSectors ? s + 1 : cfb::END_OF_CHAIN);
    // The directory: the root and one stream.
    auto entry = [&](uint32_t id) { return sector(dirSector) + size_t(id) * cfb::DE_BYTES; };
    auto name = [&](uint32_t id, const std::u16string& n) {
        for (size_t i = 0; i < n.size(); ++i) put16(b, entry(id) + i * 2, n[i]);
        // The stored name length is in bytes and includes the terminating null. For example, "Root
        // Entry" (10 characters) stores 22 and "Data" stores 10.
        put16(b, entry(id) + cfb::DE_NAME_LEN, uint16_t((n.size() + 1) * 2));
    };
    // All four entry slots of the directory sector get empty sibling and child links. Entries 2
    // and 3 are otherwise left zeroed.
    for (uint32_t id = 0; id < 4; ++id) {
        put32(b, entry(id) + cfb::DE_LEFT, cfb::NO_STREAM);
        put32(b, entry(id) + cfb::DE_RIGHT, cfb::NO_STREAM);
        put32(b, entry(id) + cfb::DE_CHILD, cfb::NO_STREAM);
    }
    name(0, u"Root Entry");
    b[entry(0) + cfb::DE_TYPE] = cfb::TYPE_ROOT;
    // Colour 1 is black in the compound file's red-black sibling tree.
    b[entry(0) + cfb::DE_COLOR] = 1;
    put32(b, entry(0) + cfb::DE_CHILD, 1);
    // The root starts no mini stream, since nothing uses one.
    put32(b, entry(0) + cfb::DE_START, cfb::END_OF_CHAIN);
    name(1, u"Data");
    b[entry(1) + cfb::DE_TYPE] = cfb::TYPE_STREAM;
    b[entry(1) + cfb::DE_COLOR] = 1;
    put32(b, entry(1) + cfb::DE_START, dataStart);
    // The stream size is 8 · 512 = 4096 bytes, exactly the length of the chain built above.
    put64(b, entry(1) + cfb::DE_SIZE, dataSectors * sectorSize);
    // Data byte i is i · 13, kept to 8 bits.
    for (size_t i = 0; i < dataSectors * sectorSize; ++i) b[sector(dataStart) + i] = uint8_t(i * 13);
    return b;
}

// Writes the same small tree in several layouts: version 4, shuffled sector placement and siblings
// left unsorted. The shuffle uses a fixed seed of 7, so the output does not change between runs.
void cfbSeeds() {
    seed("cfb", "v3-small", cfbWrite(smallTree()).bytes);
    CfbOptions v4;
    v4.version = 4;
    seed("cfb", "v4-small", cfbWrite(smallTree(), v4).bytes);
    CfbOptions shuffled;
    shuffled.shuffle = true;
    shuffled.seed = 7;
    seed("cfb", "v3-shuffled", cfbWrite(smallTree(), shuffled).bytes);
    CfbOptions unsorted;
    unsorted.sortSiblings = false;
    seed("cfb", "v3-unsorted-siblings",
         cfbWrite(cfbRoot({cfbStream(u"Zeta", text("z")), cfbStream(u"A", text("a")), cfbStream(u"Mid", text("m"))}),
                  unsorted).bytes);
    seed("cfb", "v3-root-only", cfbWrite(cfbRoot()).bytes);
    CfbNode mini = cfbRoot();
    // Builds twelve streams S0 to S11 of 0, 60, …, 660 bytes, all short, so many of them share the
    // mini stream.
    for (int i = 0; i < 12; ++i) mini.children.push_back(cfbStream(u"S" + utf16(std::to_string(i)), repeated(60 * size_t(i), uint8_t(i))));
    seed("cfb", "v3-many-mini", cfbWrite(mini).bytes);
    seed("cfb", "v3-difat", difatFile());
}

// ---- Elements and caches ---------------------------------------------------------------------

Bytes stamped(Bytes e, int64_t id) {
    // Gives an element a unique id and a fixed last-modified value, so repeated runs produce
    // identical bytes.
    setUniqueId(e, id);
    setLastModified(e, 1577880000000.0);
    return e;
}

// Adds F_COMPLEX to the element's flags. The lists below apply it to the texts that follow a cell,
// shared-cell or stamp header.
Bytes component(Bytes e) {
    addFlags(e, F_COMPLEX);
    return e;
}

Bytes viewGroup(const std::string& name) {
    Bytes e = element(VIEW_GROUP_ELM, 32);
    appendLinkages(e, {stringLinkage(1, name), stringLinkage(2, "group description")});
    return e;
}

Bytes view(uint32_t number, int32_t model) {
    Bytes e = element(VIEW_ELM, 304);
    // Six doubles at offsets 168 to 208 with values 1000 to 6000, then 0.5 at 232. The view number
    // and model go at 264 and 268.
    for (int i = 0; i < 6; ++i) putF64(e, 168 + 8 * size_t(i), 1000.0 * (i + 1));
    putF64(e, 232, 0.5);
    put32(e, 264, number);
    put32(e, 268, uint32_t(model));
    return e;
}

Bytes levelMask(int32_t bitCount, uint8_t pattern) {
    // (bitCount + 7) / 8 rounds up to whole bytes: 64 bits give 8, 16 give 2 and 8 give 1. The
    // pattern fills everything from offset 52 to the end, for example bytes 52 to 63 of the
    // 64-byte element made for 64 bits.
    Bytes e = element(LEVEL_MASK_ELM, 56 + size_t((bitCount + 7) / 8));
    put32(e, 48, uint32_t(bitCount));
    for (size_t i = 52; i < e.size(); ++i) e[i] = pattern;
    return e;
}

// Built by hand rather than with drawingScaleElement, so that cacheSeeds can place arbitrary
// values such as 0xFF 0x7F 0xFF 0xFF in bytes 45 to 48.
Bytes drawingScale(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    Bytes e = element(MICROSTATION_ELM, 50);
    put16(e, 32, WATERMARK_LINKAGE_ID);
    put8(e, 42, 1);
    put8(e, 45, b0);
    put8(e, 46, b1);
    put8(e, 47, b2);
    put8(e, 48, b3);
    return e;
}

Bytes referenceAttachment(uint32_t attachFlags, uint32_t displayFlags) {
    Bytes e = element(REFERENCE_ATTACH_ELM, 384);
    put32(e, 56, attachFlags);
    put32(e, 60, displayFlags);
    for (int i = 0; i < 3; ++i) putF64(e, 168 + 8 * size_t(i), 1.0 + i);
    putF64(e, 216, 0.5);
    putF64(e, 224, 0.25);
    putF64(e, 288, 12.5);
    appendLinkages(e, {stringLinkage(31, "/p/a.dgn"), stringLinkage(2, "desc"), stringLinkage(3, "a.dgn"),
                       stringLinkage(4, "logical"), stringLinkage(21, "Default")});
    return e;
}

Bytes rasterReference(uint16_t flags) {
    Bytes e = element(RASTER_REFERENCE_ELM, 64);
    setFlags(e, flags);
    appendLinkages(e, {stringLinkage(2, "raster"), stringLinkage(3, "r.tif"), stringLinkage(31, "/r.tif")});
    return e;
}

Bytes tagElement(uint16_t valueType, const Bytes& value) {
    Bytes e = element(ATTRIBUTE_ELM, 400);
    put16(e, 210, valueType);
    putBytes(e, 320, value);
    return e;
}

// Returns the low n bytes of v, least significant first. For example, le(0x1234, 2) gives 0x34
// 0x12.
Bytes le(uint64_t v, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

// Appends s followed by a null byte.
void appendZ(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}

// A linkage whose exponent-step length covers it.
Bytes sizedLinkage(uint16_t id, const Bytes& body) {
    // The first 16-bit word is overwritten with the length. Up to 256 words, it stores words − 1;
    // for example, a 20-byte linkage (10 words) stores 9. Past that, the linkage is padded to
    // whole 4-byte units and stores 0x0100 | m. For example, 301 words give m = 151 and a 604-byte
    // linkage.
    Bytes l = linkage(0, id, body);
    size_t words = l.size() / 2;
    if (words <= 256) {
        put16(l, 0, uint16_t(words - 1));
    } else {
        size_t m = (words + 1) / 2;
        l.resize(m * 4, 0);
        put16(l, 0, uint16_t(0x0100 | m));
    }
    return l;
}

Bytes stampLinkage(uint16_t version, bool withExcluded) {
    Bytes b;
    // Each helper writes at the current end of b, so the fields land in the order they are called.
    auto a16 = [&](uint16_t v) { put16(b, b.size(), v); };
    auto a32 = [&](uint32_t v) { put32(b, b.size(), v); };
    a16(13);
    a16(version);
    a32(42);
    a32(0xDEADBEEF);
    a32(1577880000);
    appendZ(b, "engineer");
    appendZ(b, "extra");
    a16(1);
    a16(3);
    a16(2);
    a32(0xCAFEF00D);
    appendZ(b, "COMPUTER");
    a32(1893456000);
    a32(0xFEEDFACE);
    // The trailing file name is written only when asked; stampCell asks for it from version 2 on.
    if (withExcluded) appendZ(b, "excluded.dgn");
    return sizedLinkage(WATERMARK_LINKAGE_ID, b);
}

Bytes dictionaryLinkage(const std::string& s) {
    Bytes b;
    put16(b, 0, 14);
    put16(b, 2, 0x7777);
    appendZ(b, s);
    return sizedLinkage(WATERMARK_LINKAGE_ID, b);
}

// Puts three linkages on a cell header: the stamp record, a dictionary string and a one-word
// version linkage.
Bytes stampCell(uint16_t version) {
    Bytes e = graphic(CELL_HEADER_ELM, 104);
    Bytes v;
    put16(v, 0, version);
    appendLinkages(e, {stampLinkage(version, version >= 2), dictionaryLinkage("Stamp dictionary"),
                       sizedLinkage(WATERMARK_VERSION_LINKAGE_ID, v)});
    return e;
}

Bytes text3d(const std::string& s, const std::vector<EditField>& fields) { return textElement3d(s, 1, fields); }

Bytes sharedCell(uint16_t type) {
    Bytes e = graphic(type, 200);
    appendLinkages(e, {stringLinkage(1, "SHARED")});
    return e;
}

Bytes modelHeader() {
    ModelHeaderFields f;
    f.suNumerator = 1000;
    f.uorsPerStorage = 10000;
    f.lastModified = 1577880000000.0;
    f.range[3] = 200000;
    f.range[4] = 100000;
    f.name = "Default";
    f.description = "Model";
    f.masterUnitLabel = "m";
    f.subUnitLabel = "mm";
    return buildModelHeader(f);
}

// An element whose stored sizes lie: elementSize and attrOffset as given.
Bytes lyingSizes(uint16_t type, uint32_t elementSize, uint32_t attrOffset, bool graphics) {
    // Builds a well-formed element and then overwrites its stored element size and attribute
    // offset with the given values.
    Bytes e = graphics ? graphic(type, 104) : element(type, 64);
    setElementSize(e, elementSize);
    setAttrOffset(e, attrOffset);
    return e;
}

Bytes levelTableElements() {
    // Unique ids 2 to 6. The list includes a level with number −7 and an empty name.
    return cache({stamped(tableElement(1), 2), stamped(levelEntryElement(1, "Default", true, false, "Default level"), 3),
                  stamped(levelEntryElement(2, "TITLE", true, false, "Title block"), 4),
                  stamped(levelEntryElement(3, "ss_drawing_no", false, true), 5),
                  stamped(levelEntryElement(-7, "", true, false), 6)});
}

std::vector<Bytes> graphicElements() {
    std::vector<EditField> fields = {{0, 3, 0}, {5, 2, 0}};
    // Mixes stamped elements with unstamped components, tags and bare graphic headers, so the
    // readers see defaulted ids as well as set ones.
    return {
        stamped(lineElement2d(0, 0, 100000, 0), 20),
        stamped(shapeElement2d({{0, 0}, {50000, 0}, {50000, 40000}, {0, 0}}), 21),
        stamped(cellHeaderElement2d("TBLOCK", 1.0, 2), 22),
        component(textElement2d("DRAWN BY ABC", 2)),
        component(textElement2d("Sheet 1 of 2", 2, {{6, 1, 0}})),
        stamped(textElement2d("Loose text", 1, fields), 23),
        stamped(text3d("3D text with fields", fields), 24),
        sharedCell(SHAREDCELL_DEF_ELM),
        sharedCell(SHARED_CELL_ELM),
        component(textElement2d("In shared cell", 1)),
        stampCell(2),
        component(textElement2d("STAMP TEXT", 1)),
        tagElement(1, text("tag text")),
        tagElement(3, le(123456, 4)),
        graphic(DIMENSION_ELM, 120),
        graphic(CMPLX_SHAPE_ELM, 110),
        graphic(RASTER_HDR, 110),
    };
}

void cacheSeeds() {
    seed("caches", "levels", levelTableElements());
    seed("caches", "views",
         cache({viewGroup("Views"), view(0, 0), levelMask(64, 0xFF), view(1, 0), levelMask(16, 0x55), view(7, 0),
                viewGroup("Saved"), view(0, 1), levelMask(8, 0x0F)}));
    seed("caches", "texts",
         cache({textElement2d("ABC", 1), textElement2d("Field text here", 1, {{0, 5, 0}, {6, 4, 0}, {250, 9, 0}}),
                text3d("ABC 3D", {{1, 2, 0}}), text3d("", {})}));
    seed("caches", "cells-stamps", cache({stampCell(1), component(textElement2d("STAMPED", 1)), stampCell(2),
                                          cellHeaderElement2d("CELL", 2.5)}));
    // An 8-byte double for the tag with value type 4.
    Bytes tagDouble;
    putF64(tagDouble, 0, 3.25);
    seed("caches", "tags",
         cache({tagElement(1, text("value")), tagElement(2, le(0x1234, 2)), tagElement(3, le(0x12345678, 4)),
                tagElement(4, tagDouble), tagElement(9, le(1, 4))}));
    seed("caches", "references",
         cache({referenceAttachment(0xFFFFFFBF, 2), referenceAttachment(0x40, 0), rasterReference(0x40),
                rasterReference(0x40 | F_DELETED)}));
    seed("caches", "scales",
         cache({dgnFileHeaderElement(1.0), dgnFileHeaderElement(-2.5), drawingScaleElement({0x20, 0x43, 0x00, 0x00}),
                drawingScale(0xFF, 0x7F, 0xFF, 0xFF), drawingScale(0x00, 0x80, 0, 0)}));
    seed("caches", "graphics", cache(graphicElements()));
    // Two separately built caches are concatenated, so one stream holds a model header followed by
    // the graphics.
    Bytes withHeader = cache({modelHeader()});
    Bytes rest = cache(graphicElements());
    withHeader.insert(withHeader.end(), rest.begin(), rest.end());
    seed("caches", "model-header-first", withHeader);
    // Stored sizes of 0, all ones, 0x80000000 and offsets past the element's end, each on an
    // otherwise valid element.
    seed("caches", "hostile-sizes",
         cache({lyingSizes(LINE_ELM, 0, 0, true), lyingSizes(TEXT_ELM, 0xFFFFFFFF, 0xFFFFFFF0, true),
                lyingSizes(TABLE_ENTRY_ELM, 17, 0x7FFFFFFF, false), lyingSizes(CELL_HEADER_ELM, 52, 20, true),
                lyingSizes(VIEW_ELM, 0x80000000, 16, false), lyingSizes(ATTRIBUTE_ELM, 16, 3, false)}));
    Bytes truncated = cache({textElement2d("cut short", 1, {{0, 3, 0}})});
    // Dropping the last 9 bytes leaves the only text element ending part-way through its record.
    truncated.resize(truncated.size() - 9);
    seed("caches", "cut-short", truncated);
}

// ---- Design files ----------------------------------------------------------------------------

DesignLayout twoModelSpec() {
    // Model 0 gets packed control and graphic caches; model 2 gets one plain graphic stream. The
    // models are numbered 0 and 2, skipping 1.
    DesignLayout design;
    design.nonModelCaches.push_back(packedCache(cache({dgnFileHeaderElement(1.0)}), 1));
    design.nonModelCaches.push_back(packedCache(levelTableElements(), 5));
    DesignModel m0 = designModel(0, modelHeader());
    m0.controlCaches.push_back(packedCache(cache({drawingScaleElement({0x20, 0x43, 0x00, 0x00}),
                                                  referenceAttachment(0xFFFFFFBF, 2)}), 2));
    m0.graphicCaches.push_back(packedCache(cache(graphicElements()), 17));
    DesignModel m2 = designModel(2, modelHeader());
    m2.graphicCaches.push_back(plainStream(cache({lineElement2d(0, 0, 10, 10), textElement2d("WBS 1.1", 1)})));
    design.models = {m0, m2};
    design.summaryInformation = summaryInformation(clipboardDib(4, 3, 0x10), "Seed");
    return design;
}

void runSeeds() {
    seed("run", "two-models", buildDesignFile(twoModelSpec()).bytes);

    // A copy of the two-model layout that differs only in compound file version 4.
    DesignLayout v4 = twoModelSpec();
    v4.cfb.version = 4;
    seed("run", "two-models-v4", buildDesignFile(v4).bytes);

    DesignLayout plain;
    DesignModel m = designModel(0, modelHeader());
    // Replaces the model's header with its plain-stream form.
    m.header = plainStream(modelHeaderStream(modelHeader()));
    m.graphicCaches.push_back(plainStream(cache({lineElement2d(0, 0, 5, 5)})));
    plain.models = {m};
    seed("run", "one-plain-model", buildDesignFile(plain).bytes);

    DesignLayout views;
    views.nonModelCaches.push_back(packedCache(cache({viewGroup("Views"), view(0, 0), levelMask(64, 0xFF)}), 3));
    views.nonModelCaches.push_back(packedCache(levelTableElements(), 5));
    DesignModel mv = designModel(0, modelHeader());
    mv.graphicCaches.push_back(packedCache(cache({lineElement2d(0, 0, 5, 5, 2), textElement2d("ss text", 3)}), 2));
    views.models = {mv};
    seed("run", "views-levels", buildDesignFile(views).bytes);

    DesignLayout upper = twoModelSpec();
    // models[1] is the model numbered 2, renumbered to 10 with upperHex set. The summary
    // information, which holds the clipboard image, is dropped.
    upper.models[1].number = 10;
    upper.models[1].upperHex = true;
    upper.summaryInformation.reset();
    seed("run", "no-thumbnail-hex-model", buildDesignFile(upper).bytes);

    DesignLayout noModels;
    noModels.nonModelCaches.push_back(packedCache(levelTableElements(), 5));
    seed("run", "no-models", buildDesignFile(noModels).bytes);

    // Input that is not a compound file at all.
    seed("run", "not-compound", text("plain text, not a design file\n"));
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 if any seed failed to write, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argc > 0 ? argv[0] : "make_fuzz_seeds");
        return 2;
    }
    outputDir = argv[1];
    ::mkdir(outputDir.c_str(), 0777);
    // mkdir results are ignored, so existing directories are reused. A directory that cannot be
    // made shows up later as write failures reported by seed.
    for (const char* target : {"cfb", "caches", "run"}) ::mkdir((outputDir + "/" + target).c_str(), 0777);
    cfbSeeds();
    cacheSeeds();
    runSeeds();
    if (failed) return 1;
    std::printf("make_fuzz_seeds: %d seeds in %s\n", written, outputDir.c_str());
    return 0;
}
