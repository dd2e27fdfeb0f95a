// Writes a large design file for the benchmarks: a given number of models whose graphic caches
// hold many lines, shapes, texts and cells, most streams zlib-compressed at level 5 (so each
// begins 78 5E after a 16-byte prefix), some stored plain, and model 0 with one large cache.
// Deterministic: the same arguments give the same bytes. Models are built on all cores.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "elements/element.h"
#include "tests/support/design_builder.h"

using namespace fx;

namespace {

// Elements take levels 1 to 60 (1 + below(60)), and nonModelCaches writes a level entry for each
// of 1 to 60, so every element's level has an entry.
constexpr uint32_t LEVEL_COUNT = 60;
// Element times are this value plus below(100000000), so they spread over 100,000,000 ms, about
// 27.8 hours.
constexpr double BASE_MODIFIED = 1577880000000.0;  // 2020-01-01 12:00:00 UTC, in ms

// Filled by parseOptions; main divides megabytes evenly over the models to get each model's stored
// budget.
struct Options {
    std::string output;
    uint32_t models = 50;
    double megabytes = 200;      // stored size of the whole file, roughly
    double bigCacheMegabytes = 40;  // inflated size of model 0's large graphic cache
};

// splitmix64: a small seeded generator, the same on every platform.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Takes next() modulo n, so n must not be 0; every caller passes a constant above 0.
    uint32_t below(uint32_t n) { return uint32_t(next() % n); }
    // A coordinate from 0 to 1,999,999.
    double coordinate() { return double(below(2000000)); }
};

// prefix followed by the decimal digits of n.
std::string numbered(const char* prefix, uint64_t n) {
    // 64 bytes hold the short prefixes used here plus at most 20 digits; snprintf cuts anything
    // longer instead of overrunning.
    char text[64];
    std::snprintf(text, sizeof text, "%s%llu", prefix, (unsigned long long)n);
    return text;
}

// someText picks with below(16), so this table must keep exactly 16 words.
const char* const WORDS[] = {"NOTE", "DRAWN BY", "CHECKED", "SECTION", "DETAIL", "REV", "SHEET", "GRID",
                             "LEVEL", "DRAIN", "PIPE", "WALL", "DOOR", "WINDOW", "SLAB", "BEAM"};

// Ids rise by one per element in the order stamped; the rng calls come in a fixed order, so the
// same seed gives the same ids, times, colors and weights.
Bytes stamped(Bytes e, uint64_t& nextId, Rng& rng) {
    setUniqueId(e, int64_t(nextId++));
    setLastModified(e, BASE_MODIFIED + double(rng.below(100000000)));
    setColor(e, int32_t(rng.below(8)));
    setWeight(e, int32_t(rng.below(4)));
    return e;
}

std::string someText(Rng& rng) {
    // A word, a space and a number below 10,000, e.g. "DOOR 42".
    return numbered((std::string(WORDS[rng.below(16)]) += " ").c_str(), rng.below(10000));
}

std::vector<std::array<double, 2>> rectangle(Rng& rng) {
    double x = rng.coordinate(), y = rng.coordinate();
    double w = 100 + rng.below(20000), h = 100 + rng.below(20000);
    // Five points with the last equal to the first, so the outline is closed; width and height run
    // from 100 to 20,099.
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
}

// Appends one element, or one cell with its components, to the element bytes of a cache.
void appendSomeElements(Bytes& out, uint64_t& nextId, Rng& rng) {
    std::vector<Bytes> elements;
    uint32_t level = 1 + rng.below(LEVEL_COUNT);
    // kind 0 to 3 gives a line (4 in 10), 4 to 5 a shape, 6 to 7 a text, and 8 to 9 a cell.
    uint32_t kind = rng.below(10);
    if (kind < 4) {
        double x = rng.coordinate(), y = rng.coordinate();
        elements.push_back(lineElement2d(x, y, x + rng.below(50000), y + rng.below(50000), level));
    } else if (kind < 6) {
        elements.push_back(shapeElement2d(rectangle(rng), level));
    } else if (kind < 8) {
        elements.push_back(textElement2d(someText(rng), level));
    } else {
        // The cell header comes first, then one shape and two texts, each with F_COMPLEX added.
        elements.push_back(cellHeaderElement2d(numbered("CELL", rng.below(200)), 1.0, level));
        Bytes shape = shapeElement2d(rectangle(rng), level);
        addFlags(shape, F_COMPLEX);
        elements.push_back(shape);
        for (int i = 0; i < 2; ++i) {
            Bytes text = textElement2d(someText(rng), level);
            addFlags(text, F_COMPLEX);
            elements.push_back(text);
        }
    }
    // Stamping after all parts are built gives the cell header a lower id than its components,
    // matching their order in the cache.
    for (Bytes& e : elements) e = stamped(std::move(e), nextId, rng);
    Bytes c = cache(elements);
    out.insert(out.end(), c.begin(), c.end());
}

Bytes compressedCache(const Bytes& elements, uint32_t count) {
    Bytes out = cachePrefix(count);
    Bytes body = zlibCompress(elements, 5);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A plain cache of about size bytes, with no prefix: elements are taken only while the bytes
// hold no 78 5E pair, so that unpacking stores it as it stands.
Bytes plainCache(size_t size, uint64_t& nextId, Rng& rng) {
    Bytes out;
    // The attempt cap ends the loop even when most additions are rejected, so the result can fall
    // short of size.
    for (int attempts = 0; out.size() < size && attempts < 100000; ++attempts) {
        Bytes more;
        appendSomeElements(more, nextId, rng);
        size_t kept = out.size();
        out.insert(out.end(), more.begin(), more.end());
        // The test starts one byte before the join because the pair can straddle it: out ending in
        // 78 and more starting with 5E forms 78 5E across the boundary; when out is empty it
        // starts at 0.
        if (hasZlibMark(Bytes(out.begin() + std::ptrdiff_t(kept ? kept - 1 : 0), out.end()))) out.resize(kept);
    }
    // Can exceed size by up to one append, since the loop only checks the size before appending.
    return out;
}

// inflated sums every stream's size after unpacking; largest is the biggest graphic stream.
struct BuiltModel {
    CfbNode storage;
    uint64_t inflated = 0;
    uint64_t largest = 0;
};

BuiltModel buildModel(uint32_t number, uint64_t storedBudget, const Options& opt) {
    // The seed depends only on the model number, so a model's bytes are the same whichever thread
    // builds it and in whatever order.
    Rng rng(0xD6A0000ull + number);
    // The model number fills the high 32 bits, so ids of different models never collide while a
    // model stays below 2^32 elements.
    uint64_t nextId = (uint64_t(number) << 32) + 1;
    BuiltModel built;
    uint64_t stored = 0;

    ModelHeaderFields f;
    // Model 0 gets 0 and other multiples of 7 get 1; without the number == 0 test, 0 % 7 == 0
    // would give model 0 type 1. E.g. 14 gives 1, 15 gives 0.
    f.modelType = number == 0 ? 0 : uint16_t(number % 7 == 0);
    f.suNumerator = 1000;
    f.uorsPerStorage = 10000;
    f.lastModified = BASE_MODIFIED;
    // Set above every coordinate the elements can reach; the largest is a line end at 1,999,999 +
    // 49,999 = 2,049,998.
    f.range[3] = 2100000;
    f.range[4] = 2100000;
    f.name = numbered("Model ", number);
    f.description = "Benchmark model";
    f.masterUnitLabel = "m";
    f.subUnitLabel = "mm";
    Bytes header = modelHeaderStream(buildModelHeader(f));
    // Stored compressed but counted at its inflated size.
    Bytes headerStored = zlibCompress(header, 5);
    stored += headerStored.size();
    built.inflated += header.size();

    std::vector<CfbNode> control;
    Bytes controlStored = cache({drawingScaleElement({0x20, 0x43, 0x00, 0x00})});
    // The control stream is stored plain, so its bytes must not hold the 78 5E pair; a build that
    // breaks this stops here instead of writing a wrong file.
    if (hasZlibMark(controlStored)) std::abort();
    stored += controlStored.size();
    // Plain, so its stored and inflated sizes are the same.
    built.inflated += controlStored.size();
    control.push_back(cfbStream(u"$1", std::move(controlStored)));

    std::vector<CfbNode> graphic;
    auto addGraphic = [&](Bytes bytes, uint64_t inflatedSize) {
        stored += bytes.size();
        built.inflated += inflatedSize;
        built.largest = std::max(built.largest, inflatedSize);
        // Graphic streams are named $1, $2 and so on, in the order they are added.
        graphic.push_back(cfbStream(utf16(numbered("$", graphic.size() + 1)), std::move(bytes)));
    };
    auto addCompressed = [&](uint64_t inflatedTarget) {
        Bytes elements;
        // The extra 1024 bytes cover the last append, which can overshoot the target.
        elements.reserve(size_t(inflatedTarget) + 1024);
        uint32_t count = 0;
        // count is the number of appendSomeElements calls, so a cell and its components count as
        // one.
        while (elements.size() < inflatedTarget) {
            appendSomeElements(elements, nextId, rng);
            ++count;
        }
        addGraphic(compressedCache(elements, count), elements.size());
    };

    // Each model begins with one plain graphic stream of about 8192 bytes, so every model also has
    // a stream stored as it stands.
    Bytes plain = plainCache(8192, nextId, rng);
    uint64_t plainSize = plain.size();
    addGraphic(std::move(plain), plainSize);
    // parseOptions keeps bigCacheMegabytes below 49, so this cache stays below 49,000,000 inflated
    // bytes.
    if (number == 0 && opt.bigCacheMegabytes > 0) addCompressed(uint64_t(opt.bigCacheMegabytes * 1e6));
    // Caches of about 3 MB inflated, smaller when the model's share of the file is small.
    const uint64_t cacheTarget = std::clamp<uint64_t>(storedBudget * 2, 65536, 3000000);
    while (stored + cacheTarget / 8 < storedBudget) addCompressed(cacheTarget);

    // '#' plus six hex digits; parseOptions caps models at 0xFFFFFF so the number always fits six
    // digits, e.g. model 26 gives "#00001a".
    char name[16];
    std::snprintf(name, sizeof name, "#%06x", number);
    std::vector<CfbNode> entries;
    entries.push_back(cfbStream(u"Dgn~Mh", std::move(headerStored)));
    entries.push_back(cfbStorage(u"Dgn^C", std::move(control)));
    entries.push_back(cfbStorage(u"Dgn^G", std::move(graphic)));
    built.storage = cfbStorage(utf16(name), std::move(entries));
    return built;
}

// Level table entries: the first flag is false for multiples of 9 (9, 18, ...), the second true
// for multiples of 17 (17, 34, 51).
std::vector<CfbNode> nonModelCaches(uint64_t& inflated, uint64_t& largest) {
    Rng rng(0xD6A1);
    uint64_t nextId = 1;
    std::vector<Bytes> levels;
    levels.push_back(tableElement(1));
    levels.push_back(levelEntryElement(1, "Default", true, false, "Default level"));
    for (uint32_t i = 2; i <= LEVEL_COUNT; ++i)
        levels.push_back(levelEntryElement(int32_t(i), numbered("LEVEL_", i), i % 9 != 0, i % 17 == 0,
                                           numbered("Benchmark level ", i)));
    std::vector<Bytes> caches = {cache({dgnFileHeaderElement(1.0)}), cache(levels)};
    std::vector<CfbNode> nodes;
    for (const Bytes& c : caches) {
        inflated += c.size();
        largest = std::max<uint64_t>(largest, c.size());
        nodes.push_back(cfbStream(utf16(numbered("$", nodes.size() + 1)), compressedCache(c, 1)));
    }
    Bytes plain = plainCache(20000, nextId, rng);
    inflated += plain.size();
    nodes.push_back(cfbStream(utf16(numbered("$", nodes.size() + 1)), std::move(plain)));
    return nodes;
}

// A non-numeric argument parses as 0, which fails the models >= 1 or megabytes > 0 test, so
// parseOptions returns false.
bool parseOptions(int argc, char** argv, Options& opt) {
    if (argc < 4 || argc > 5) return false;
    opt.output = argv[1];
    opt.models = uint32_t(std::strtoul(argv[2], nullptr, 10));
    opt.megabytes = std::strtod(argv[3], nullptr);
    if (argc == 5) opt.bigCacheMegabytes = std::strtod(argv[4], nullptr);
    return opt.models >= 1 && opt.models <= 0xFFFFFF && opt.megabytes > 0 && opt.bigCacheMegabytes >= 0 &&
           opt.bigCacheMegabytes < 49;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parseOptions(argc, argv, opt)) {
        std::fprintf(stderr, "usage: %s OUTPUT.dgn MODELS MEGABYTES [BIG_CACHE_MEGABYTES]\n",
                     argc > 0 ? argv[0] : "make_big_design");
        return 2;
    }
    // E.g. 200 MB over 50 models gives 4,000,000 bytes each; buildModel then aims its caches at
    // clamp(8,000,000, 65536, 3,000,000) = 3,000,000 bytes.
    const uint64_t budget = uint64_t(opt.megabytes * 1e6 / opt.models);

    std::vector<BuiltModel> models(opt.models);
    std::atomic<uint32_t> nextModel{0};
    // hardware_concurrency may return 0, hence the floor of 1; no more threads than models.
    unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), opt.models));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // The atomic counter hands each model number to one thread; results go in by index, so
            // file order does not depend on scheduling.
            for (uint32_t m; (m = nextModel++) < opt.models;) models[m] = buildModel(m, budget, opt);
        });
    for (std::thread& t : pool) t.join();

    uint64_t inflated = 0, largest = 0, nonModelInflated = 0;
    std::vector<CfbNode> modelStorages;
    for (BuiltModel& m : models) {
        inflated += m.inflated;
        largest = std::max(largest, m.largest);
        modelStorages.push_back(std::move(m.storage));
    }
    // The storages have been moved out; clearing frees the emptied records.
    models.clear();

    std::vector<CfbNode> root;
    root.push_back(cfbStorage(u"Dgn-Md", std::move(modelStorages)));
    root.push_back(cfbStorage(u"Dgn^Nm", nonModelCaches(nonModelInflated, largest)));
    Bytes summary = summaryInformation(clipboardDib(64, 48, 0x10), "Benchmark design");
    // Like the control stream, the summary stream must hold no 78 5E pair.
    if (hasZlibMark(summary)) std::abort();
    root.push_back(cfbStream(u"\u0005SummaryInformation", std::move(summary)));
    CfbNode tree = cfbRoot(std::move(root));

    CfbOptions cfbOptions;
    cfbOptions.version = 3;
    CfbOutput out = cfbWrite(tree, cfbOptions);
    // The tree is dropped once serialized, so it and the file's bytes are not both held while
    // writing.
    tree = CfbNode();
    if (!writeFileBytes(opt.output, out.bytes)) {
        std::fprintf(stderr, "make_big_design: cannot write %s\n", opt.output.c_str());
        return 1;
    }
    std::printf("%s: %u models, %llu bytes, %llu bytes of model caches inflated, %llu of non-model caches, "
                "largest stream %llu inflated\n",
                opt.output.c_str(), opt.models, (unsigned long long)out.bytes.size(), (unsigned long long)inflated,
                (unsigned long long)nonModelInflated, (unsigned long long)largest);
    return 0;
}
