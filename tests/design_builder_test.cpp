// The design-file fixture builder lays out storages and streams as design files do, stores
// compressed streams with the 78 5E zlib header behind their prefix, places the model header
// fields where readers look for them, and builds summary information with a one-section
// property set whose property 17 is the thumbnail.
#include "tests/support/design_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace {

using fx::Bytes;

std::vector<std::string> names(const fx::CfbNode& n) {
    std::vector<std::string> v;
    for (const fx::CfbNode& c : n.children) v.push_back(fx::utf8(c.name));
    return v;
}

const fx::CfbNode& child(const fx::CfbNode& n, const std::u16string& name) {
    for (const fx::CfbNode& c : n.children)
        if (c.name == name) return c;
    ADD_FAILURE() << "no entry " << fx::utf8(name);
    return n;
}

Bytes inflate(const Bytes& z, size_t expected) {
    Bytes out(expected + 16);
    uLongf size = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, z.data(), uLong(z.size())), Z_OK);
    out.resize(size);
    return out;
}

TEST(DesignBuilder, LaysOutModelsCachesAndSummary) {
    fx::DesignLayout design;
    fx::DesignModel m0 = fx::designModel(0, fx::buildModelHeader({}));
    m0.graphicCaches = {fx::plainStream(fx::cache({fx::lineElement2d(0, 0, 1, 1)})),
                        fx::packedStream(fx::cache({fx::textElement2d("A")}), Bytes(16, 0x01))};
    m0.controlCaches = {fx::plainStream({})};
    fx::DesignModel m11 = fx::designModel(11, fx::buildModelHeader({}));
    fx::DesignModel m10 = fx::designModel(10, fx::buildModelHeader({}));
    m10.upperHex = true;
    design.models = {m0, m11, m10};
    design.nonModelCaches = {fx::plainStream(fx::cache({fx::tableElement(1)}))};
    design.summaryInformation = fx::summaryInformation(Bytes{1, 2, 3});

    fx::CfbNode root = fx::designTree(design);
    EXPECT_EQ(names(root), (std::vector<std::string>{"Dgn-Md", "Dgn^Nm", "\x05SummaryInformation"}));
    const fx::CfbNode& models = child(root, u"Dgn-Md");
    EXPECT_EQ(names(models), (std::vector<std::string>{"#000000", "#00000b", "#00000A"}));
    const fx::CfbNode& model0 = child(models, u"#000000");
    EXPECT_EQ(names(model0), (std::vector<std::string>{"Dgn~Mh", "Dgn^C", "Dgn^G"}));
    EXPECT_EQ(names(child(model0, u"Dgn^G")), (std::vector<std::string>{"$1", "$2"}));
    EXPECT_EQ(names(child(models, u"#00000b")), std::vector<std::string>{"Dgn~Mh"});
    EXPECT_EQ(names(child(root, u"Dgn^Nm")), std::vector<std::string>{"$1"});

    // Model header stream: compressed, 4100 bytes then the element.
    const Bytes& mh = child(model0, u"Dgn~Mh").data;
    ASSERT_GE(mh.size(), 2u);
    EXPECT_EQ(mh[0], 0x78);
    EXPECT_EQ(mh[1], 0x5E);
    Bytes header = inflate(mh, 4100 + 496);
    EXPECT_EQ(header, fx::modelHeaderStream(fx::buildModelHeader({})));

    // A packed cache: its prefix, then zlib data that inflates to the cache.
    const Bytes& g2 = child(child(model0, u"Dgn^G"), u"$2").data;
    ASSERT_GT(g2.size(), 18u);
    EXPECT_EQ(Bytes(g2.begin(), g2.begin() + 16), Bytes(16, 0x01));
    EXPECT_EQ(g2[16], 0x78);
    EXPECT_EQ(g2[17], 0x5E);
    EXPECT_EQ(inflate(Bytes(g2.begin() + 16, g2.end()), 1000), fx::cache({fx::textElement2d("A")}));
    EXPECT_EQ(child(child(model0, u"Dgn^G"), u"$1").data, fx::cache({fx::lineElement2d(0, 0, 1, 1)}));
}

uint32_t u32(const Bytes& b, size_t o) { return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24; }
double f64(const Bytes& b, size_t o) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[o + size_t(i)];
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

TEST(DesignBuilder, ModelHeaderFieldsLieAtTheirOffsets) {
    fx::ModelHeaderFields f;
    f.modelType = 1;
    f.muNumerator = 2;
    f.muDenominator = 3;
    f.suNumerator = 4;
    f.suDenominator = 5;
    f.globalOrigin[0] = 6;
    f.globalOrigin[1] = 7;
    f.globalOrigin[2] = 8;
    f.lastModified = 9;
    f.range[0] = -1;
    f.range[5] = 10;
    f.uorsPerStorage = 11;
    f.stNumerator = 12;
    f.stDenominator = 13;
    f.name = "N";
    Bytes e = fx::buildModelHeader(f);
    EXPECT_EQ(e[0], 66);
    EXPECT_EQ(e[34], 1);
    const std::pair<size_t, double> fields[] = {{80, 2},  {88, 3},  {96, 4},   {104, 5},  {112, 6},  {120, 7},
                                                {128, 8}, {136, 9}, {224, 11}, {232, 12}, {240, 13}};
    for (auto [off, v] : fields) EXPECT_EQ(f64(e, off), v) << off;
    EXPECT_EQ(u32(e, 144), 0xFFFFFFFFu);
    EXPECT_EQ(u32(e, 184), 10u);
    EXPECT_EQ(u32(e, 8), 248u);                  // attrOffset: the linkages follow the fixed part
    EXPECT_EQ(u32(e, 4) * 2, uint32_t(e.size()));  // elementSize covers the linkage
    EXPECT_EQ(e[496 + 2], 0xD2);                 // string linkage id 0x56D2
    EXPECT_EQ(e[496 + 3], 0x56);
    EXPECT_EQ(u32(e, 496 + 4), 1u);  // stringId 1: the name
}

// Reads the thumbnail back by the layout rule: one section at 48 running to the end, property
// 17 of type 71, L, then L bytes.
TEST(DesignBuilder, SummaryInformationHoldsTheThumbnail) {
    const Bytes thumb = fx::clipboardDib(3, 2, 7);
    struct Case {
        const char* name;
        std::optional<Bytes> thumbnail;
        std::string title;
    };
    const Case cases[] = {{"thumbnail and title", thumb, "T"}, {"thumbnail only", thumb, ""}, {"no thumbnail", std::nullopt, "T"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes s = fx::summaryInformation(c.thumbnail, c.title);
        EXPECT_EQ(u32(s, 0) & 0xFFFF, 0xFFFEu);
        EXPECT_EQ(u32(s, 24), 1u);
        EXPECT_EQ(u32(s, 44), 48u);
        ASSERT_EQ(u32(s, 48) + 48, s.size());
        uint32_t n = u32(s, 52);
        std::optional<Bytes> found;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t id = u32(s, 56 + 8 * k), off = u32(s, 60 + 8 * k);
            EXPECT_EQ(off % 4, 0u);
            if (id != 17) continue;
            EXPECT_EQ(u32(s, 48 + off), 71u);
            uint32_t L = u32(s, 52 + off);
            found = Bytes(s.begin() + 56 + off, s.begin() + 56 + off + L);
        }
        EXPECT_EQ(found, c.thumbnail);
    }
    EXPECT_EQ(thumb.size(), 8u + 40u + 2u * 12u);  // rows of 9 bytes padded to 12
}

}  // namespace
