// Writes the sample design file that the repository ships (samples/sample.dgn), built with the
// project's own fixture code: two models (0, a 2D design model, and 2, a sheet), a line-style
// scale and a level table in the non-model caches, a drawing scale in a control cache, lines,
// shapes, a cell with texts and loose texts, compressed streams and a thumbnail. Deterministic.
#include <cstdio>

#include "elements/element.h"
#include "tests/support/design_builder.h"

using namespace fx;

namespace {

const double kModified = 1577880000000.0;  // 2020-01-01 12:00:00 UTC, in ms

Bytes stamped(Bytes e, int64_t id) {
    setUniqueId(e, id);
    setLastModified(e, kModified);
    return e;
}

Bytes component(Bytes e) {
    addFlags(e, F_COMPLEX);
    return e;
}

ModelHeaderFields metricModel(const char* name, const char* description, uint16_t modelType) {
    ModelHeaderFields f;
    f.modelType = modelType;
    f.muNumerator = 1;
    f.muDenominator = 1;
    f.suNumerator = 1000;
    f.suDenominator = 1;
    f.uorsPerStorage = 10000;
    f.lastModified = kModified;
    f.range[0] = 0;
    f.range[1] = 0;
    f.range[3] = 200000;
    f.range[4] = 100000;
    f.name = name;
    f.description = description;
    f.masterUnitLabel = "m";
    f.subUnitLabel = "mm";
    return f;
}

DesignLayout sampleDesign() {
    DesignLayout design;

    // Non-model caches: the design file header, then the level table.
    design.nonModelCaches.push_back(packedCache(cache({stamped(dgnFileHeaderElement(1.0), 1)}), 1));
    design.nonModelCaches.push_back(packedCache(
        cache({
            stamped(tableElement(1), 2),
            stamped(levelEntryElement(1, "Default", true, false, "Default level"), 3),
            stamped(levelEntryElement(2, "TITLE", true, false, "Title block texts"), 4),
            stamped(levelEntryElement(3, "ss_drawing_no", true, false), 5),
            stamped(levelEntryElement(4, "Construction", false, true, "Hidden and frozen"), 6),
        }),
        5));

    // Model 0: a 2D design model.
    DesignModel m0 = designModel(0, buildModelHeader(metricModel("Default", "Main design model", 0)));
    m0.controlCaches.push_back(packedCache(cache({stamped(drawingScaleElement({0x20, 0x43, 0x00, 0x00}), 10)}), 1));
    Bytes cellHeader = cellHeaderElement2d("TBLOCK", 1.0, 2);
    m0.graphicCaches.push_back(packedCache(
        cache({
            stamped(lineElement2d(0, 0, 100000, 0), 20),
            stamped(lineElement2d(0, 0, 0, 50000), 21),
            stamped(shapeElement2d({{10000, 10000}, {60000, 10000}, {60000, 40000}, {10000, 40000}, {10000, 10000}}), 22),
            stamped(cellHeader, 23),
            stamped(component(shapeElement2d({{150000, 0}, {200000, 0}, {200000, 20000}, {150000, 20000}, {150000, 0}}, 2)),
                    24),
            stamped(component(textElement2d("DRAWN BY ABC", 2)), 25),
            stamped(component(textElement2d("Sheet 1 of 2", 2, {{7, 1, 0}})), 26),
            stamped(textElement2d("Sample design", 1), 27),
            stamped(textElement2d("D-0001", 3), 28),
        }),
        9));

    // Model 2: a sheet with a border and a note.
    DesignModel m2 = designModel(2, buildModelHeader(metricModel("Sheet", "Plot sheet", 1)));
    m2.graphicCaches.push_back(packedCache(
        cache({
            stamped(shapeElement2d({{0, 0}, {200000, 0}, {200000, 100000}, {0, 100000}, {0, 0}}), 40),
            stamped(textElement2d("WBS 1.1 Design", 1), 41),
        }),
        2));

    design.models = {m0, m2};
    design.summaryInformation = summaryInformation(clipboardDib(8, 6, 0x10), "Sample design");
    return design;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.dgn\n", argc > 0 ? argv[0] : "make_sample");
        return 2;
    }
    DesignLayout design = sampleDesign();
    if (hasZlibMark(*design.summaryInformation)) {
        std::fprintf(stderr, "make_sample: the summary information would read as compressed\n");
        return 1;
    }
    if (!writeDesignFile(design, argv[1])) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
