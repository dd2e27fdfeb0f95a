// Damaged design files through the whole program: small fixtures damaged byte by byte, in the
// elements' length fields and in the compound file's length fields, from a fixed seed. Every
// run must end with a defined outcome (a whole report, "Not a V8 dgn file.", or a data stop with
// its line last) and leave nothing outside its work directory.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "elements/element.h"
#include "tests/support/design_builder.h"
#include "tests/support/e2e.h"

namespace {

using fx::Bytes;

const std::string NOT_V8 = "Not a V8 dgn file.\r\n";
const std::string ELEMENT_STOP = "UNRECOGNIZED ELEMENT, EXIT\r\n";
const std::string RECORD_STOP = "UNRECOGNIZED RECORD, EXIT\r\n";

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The last line of a whole report: "#ALLELMS" and ten counts.
bool endsWithTotals(const std::string& report) {
    if (!endsWith(report, "\r\n")) return false;
    size_t start = report.rfind("\r\n", report.size() - 3);
    start = start == std::string::npos ? 0 : start + 2;
    const std::string last = report.substr(start, report.size() - 2 - start);
    if (last.rfind("#ALLELMS ", 0) != 0) return false;
    int counts = 1;
    for (char c : last.substr(9)) {
        if (c == ';') ++counts;
        else if (!(c == '-' || (c >= '0' && c <= '9'))) return false;
    }
    return counts == 10;
}

Bytes stamped(Bytes e, int64_t id) {
    fx::setUniqueId(e, id);
    fx::setLastModified(e, 1577880000000.0);
    return e;
}

Bytes modelHeader(const std::string& name) {
    fx::ModelHeaderFields f;
    f.suNumerator = 1000;
    f.uorsPerStorage = 10000;
    f.range[3] = 200000;
    f.range[4] = 100000;
    f.name = name;
    f.description = "Damaged model";
    f.masterUnitLabel = "m";
    f.subUnitLabel = "mm";
    return fx::buildModelHeader(f);
}

std::vector<Bytes> nonModelElements() {
    return {stamped(fx::dgnFileHeaderElement(1.0), 1), stamped(fx::tableElement(1), 2),
            stamped(fx::levelEntryElement(1, "Default", true, false, "Default level"), 3),
            stamped(fx::levelEntryElement(2, "TITLE", true, false), 4)};
}

std::vector<Bytes> graphicElements() {
    Bytes cell = fx::cellHeaderElement2d("TBLOCK", 1.0, 2);
    Bytes inCell = fx::textElement2d("Sheet 1 of 2", 2, {{6, 1, 0}});
    fx::addFlags(inCell, fx::F_COMPLEX);
    return {stamped(fx::lineElement2d(0, 0, 100000, 0), 20),
            stamped(fx::shapeElement2d({{0, 0}, {50000, 0}, {50000, 40000}, {0, 0}}), 21),
            stamped(cell, 22),
            stamped(inCell, 23),
            stamped(fx::textElement2d("DRAWN BY ABC", 1, {{0, 5, 0}}), 24),
            stamped(fx::textElement3d("3D text", 2), 25)};
}

// The design file: non-model caches, a model with a control and a graphic cache, a second model,
// a thumbnail. Streams are compressed or plain, so that damage reaches the elements directly too.
fx::DesignLayout fixtureSpec(bool compressed, const std::vector<Bytes>& nonModel, const std::vector<Bytes>& graphics) {
    auto stream = [&](const Bytes& data) { return compressed ? fx::packedStream(data) : fx::plainStream(data); };
    fx::DesignLayout design;
    design.nonModelCaches.push_back(stream(fx::cache(nonModel)));
    fx::DesignModel m0 = fx::designModel(0, modelHeader("Default"));
    if (!compressed) m0.header = fx::plainStream(fx::modelHeaderStream(modelHeader("Default")));
    m0.controlCaches.push_back(stream(fx::cache({fx::drawingScaleElement({0x20, 0x43, 0x00, 0x00})})));
    m0.graphicCaches.push_back(stream(fx::cache(graphics)));
    fx::DesignModel m1 = fx::designModel(1, modelHeader("Sheet"));
    m1.graphicCaches.push_back(stream(fx::cache({fx::lineElement2d(0, 0, 10, 10)})));
    design.models = {m0, m1};
    design.summaryInformation = fx::summaryInformation(fx::clipboardDib(4, 3, 0x10), "Fixture");
    return design;
}

Bytes fixture(bool compressed) {
    return fx::buildDesignFile(fixtureSpec(compressed, nonModelElements(), graphicElements())).bytes;
}

// Runs the program on file and checks that the run ended with a defined outcome inside its
// work directory.
void expectDefinedOutcome(const Bytes& file, const char* color) {
    fx::E2eSandbox box;
    box.put("work/d.dgn", file);
    box.put("outside.txt", std::string("not the run's"));
    auto outside = fx::snapshotTree(box.root());
    outside.erase(outside.lower_bound("work/"), outside.lower_bound("work0"));
    const std::string bitmap = box.start() + "/t.bmp";
    fx::E2eResult r = fx::runDgnprobeIn(box, {"d.dgn", "TITLE", color, "0", "0", "r.txt", bitmap});

    auto after = fx::snapshotTree(box.root());
    after.erase(after.lower_bound("work/"), after.lower_bound("work0"));
    after.erase("start/r.txt");
    after.erase("start/t.bmp");
    EXPECT_EQ(after, outside) << "a file outside the work directory changed";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "") << "a message on the error stream (a sanitizer report?)";

    const std::string& rep = r.report;
    if (r.exitCode == 254) {
        EXPECT_EQ(rep, NOT_V8);
        return;
    }
    if (r.exitCode == 0 && endsWithTotals(rep)) {
        EXPECT_EQ(r.workFilesAfter, std::vector<std::string>{"d.dgn"}) << "a whole run left work files";
        return;
    }
    if (r.exitCode == 0 && endsWith(rep, RECORD_STOP)) return;
    if (r.exitCode == 1 && endsWith(rep, ELEMENT_STOP)) return;
    // A model header stop: the run ends after that model's dump file, which holds the stop line
    // when the header's type is out of range and nothing when the header is cut short. It stays
    // in the run's work area, the one folder the run made in the work directory.
    for (const std::string& area : r.workFilesAfter) {
        if (area.rfind("dgnprobe-", 0) != 0) continue;
        for (const std::string& name : fx::listDir(box.work() + "/" + area)) {
            if (name.rfind("modelelm.", 0) != 0) continue;
            const std::string dump = fx::readFileText(box.work() + "/" + area + "/" + name);
            if (r.exitCode == 1 && endsWith(dump, ELEMENT_STOP)) return;
            if (r.exitCode == 0 && dump.empty()) return;
        }
    }
    ADD_FAILURE() << "no defined outcome: exit " << r.exitCode << ", stderr \"" << r.err << "\", report tail \""
                  << rep.substr(rep.size() > 200 ? rep.size() - 200 : 0) << "\"";
}

const char* const COLORS[] = {"0", "2", "3", "49"};

TEST(MutationTest, ByteDamage) {
    std::mt19937 rng(20240611);
    for (bool compressed : {false, true}) {
        const Bytes base = fixture(compressed);
        for (int i = 0; i < 90; ++i) {
            Bytes damaged = base;
            const uint32_t count = 1 + rng() % 4;
            std::string what = compressed ? "compressed:" : "plain:";
            for (uint32_t k = 0; k < count; ++k) {
                const size_t at = rng() % damaged.size();
                const uint8_t value = uint8_t(rng());
                damaged[at] = value;
                what += " " + std::to_string(at) + "=" + std::to_string(value);
            }
            SCOPED_TRACE(what);
            expectDefinedOutcome(damaged, COLORS[i % 4]);
        }
    }
}

// Values that a length field may hold in a hostile file.
const uint32_t HOSTILE_LENGTHS[] = {0, 1, 15, 16, 17, 0x7FFF, 0xFFFF, 250001, 500001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};

TEST(MutationTest, ElementLengthFields) {
    std::mt19937 rng(7);
    struct Field {
        size_t offset;
        const char* name;
    } fields[] = {{4, "elementSize"}, {8, "attrOffset"}};
    const std::vector<Bytes> nonModel = nonModelElements(), graphics = graphicElements();
    const size_t total = nonModel.size() + graphics.size();
    for (int i = 0; i < 90; ++i) {
        std::vector<Bytes> n = nonModel, g = graphics;
        const size_t which = rng() % total;
        Bytes& e = which < n.size() ? n[which] : g[which - n.size()];
        const Field& field = fields[rng() % 2];
        const uint32_t value = HOSTILE_LENGTHS[rng() % std::size(HOSTILE_LENGTHS)];
        fx::put32(e, field.offset, value);
        // Texts and linkages carry lengths of their own: a third of the cases also damage one.
        std::string extra;
        if (i % 3 == 0 && e.size() > 112) {
            const size_t at = 104 + rng() % (e.size() - 104);
            fx::put16(e, at, uint16_t(value));
            extra = " and u16 at " + std::to_string(at);
        }
        SCOPED_TRACE(std::string(which < n.size() ? "non-model" : "graphic") + " element " + std::to_string(which) +
                     " " + field.name + "=" + std::to_string(value) + extra);
        const bool compressed = i % 2 == 1;
        expectDefinedOutcome(fx::buildDesignFile(fixtureSpec(compressed, n, g)).bytes, COLORS[i % 4]);
    }
}

TEST(MutationTest, ContainerLengthFields) {
    std::mt19937 rng(11);
    const fx::CfbOutput base = fx::buildDesignFile(fixtureSpec(false, nonModelElements(), graphicElements()));
    const size_t headerFields[] = {fx::cfb::HDR_DIR_SECTORS,    fx::cfb::HDR_FAT_SECTORS,   fx::cfb::HDR_FIRST_DIR,
                                   fx::cfb::HDR_MINI_CUTOFF,    fx::cfb::HDR_FIRST_MINIFAT, fx::cfb::HDR_MINIFAT_SECTORS,
                                   fx::cfb::HDR_FIRST_DIFAT,    fx::cfb::HDR_DIFAT_SECTORS, fx::cfb::HDR_DIFAT};
    for (int i = 0; i < 80; ++i) {
        fx::CfbOutput f = base;
        const uint32_t value = HOSTILE_LENGTHS[rng() % std::size(HOSTILE_LENGTHS)];
        std::string what;
        if (i % 4 == 0) {
            const size_t field = headerFields[rng() % std::size(headerFields)];
            fx::cfbSetHeader32(f, field, value);
            what = "header field at " + std::to_string(field);
        } else {
            const fx::CfbEntryLayout& entry = base.layout.entries[rng() % base.layout.entries.size()];
            if (i % 4 == 1) {
                fx::cfbSetEntry32(f, entry.path, fx::cfb::DE_START, value);
                what = "start of \"" + entry.path + "\"";
            } else {
                const uint64_t size = i % 4 == 2 ? uint64_t(value) : (uint64_t(value) << 32) | entry.size;
                fx::cfbSetEntrySize(f, entry.path, size);
                what = "size of \"" + entry.path + "\"";
            }
        }
        SCOPED_TRACE(what + " = " + std::to_string(value));
        expectDefinedOutcome(f.bytes, COLORS[i % 4]);
    }
}

}  // namespace
