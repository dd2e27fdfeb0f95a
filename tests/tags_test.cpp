// Tag values by value type, cut at the element's end and at the value text's limit.
#include "report/tags.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/element_builder.h"

namespace {

// Builds a type 37 element of the given length, with the value type at offset 210 and the value
// bytes at 320. The default length of 400 leaves 80 bytes for the value.
fx::Bytes tag(uint16_t valueType, const fx::Bytes& value, size_t length = 400) {
    fx::Bytes e = fx::element(37, length);
    fx::put16(e, 210, valueType);
    fx::putBytes(e, 320, value);
    return e;
}

fx::Bytes text(const std::string& s) { return fx::Bytes(s.begin(), s.end()); }

// Writes the low n bytes of v, least significant first. For example, le(0xFFFF, 2) gives two 0xFF
// bytes, which value type 2 is expected to read as -1.
fx::Bytes le(uint64_t v, int n) {
    fx::Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return b;
}

fx::Bytes f64(double d) {
    fx::Bytes b;
    fx::putF64(b, 0, d);
    return b;
}

// Each output starts as "x" so the checks show that getTagInfo overwrote it; set, name and def
// must come back empty.
std::string valueOf(const fx::Bytes& e) {
    std::string set = "x", name = "x", def = "x", value = "x";
    getTagInfo(ByteView(e.data(), e.size()), readElementHeader(ByteView(e.data(), e.size()), 0), set, name, def,
               value);
    EXPECT_EQ(set, "");
    EXPECT_EQ(name, "");
    EXPECT_EQ(def, "");
    return value;
}

}  // namespace

TEST(TagsTest, ValueTextByType) {
    // A length of 320 ends the element where the value starts, so a long reads as 0. A 200-byte
    // element ends before the type at 210. Type 0x101 yields nothing, so all 16 bits of the type
    // are compared.
    const struct { const char* what; fx::Bytes element; std::string want; } cases[] = {
        {"text", tag(1, text(std::string("ABC\0DEF", 7))), "ABC"},
        {"empty text", tag(1, {0}), ""},
        {"short", tag(2, le(0xFFFF, 2)), "-1"},
        {"short max", tag(2, le(0x7FFF, 2)), "32767"},
        {"long", tag(3, le(123456, 4)), "123456"},
        {"negative long", tag(3, le(0x80000000u, 4)), "-2147483648"},
        {"double", tag(4, f64(2.5)), "2.500000"},
        {"type 0", tag(0, text("ABC")), ""},
        {"type 5", tag(5, text("ABC")), ""},
        {"type 0x101", tag(0x101, text("ABC")), ""},
        {"value past the element", tag(3, {}, 320), "0"},
        {"no value type", fx::element(37, 200), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(valueOf(c.element), c.want);
    }
}

TEST(TagsTest, TextWithoutNulStopsAtTheElementsEnd) {
    // The text fills the element to its last byte; the cache bytes after it are not read.
    fx::Bytes e = tag(1, text("HELLO!"), 326);
    fx::Bytes cacheBytes = e;
    fx::putText(cacheBytes, 326, "TAIL");
    std::string value;
    // The view stops at 326 even though the buffer goes on with TAIL.
    formatTagValue(ByteView(cacheBytes.data(), e.size()), value);
    EXPECT_EQ(value, "HELLO!");
}

TEST(TagsTest, LongValuesAreCutAt4095) {
    std::string longText(5000, 'q');
    fx::Bytes e = tag(1, text(longText), 320 + 5002);
    std::string value;
    formatTagValue(ByteView(e.data(), e.size()), value);
    EXPECT_EQ(value, std::string(4095, 'q'));

    // 1e300 prints as 301 digits plus ".000000", 308 characters in all, which is under the limit,
    // so it is not cut.
    formatTagValue(ByteView(tag(4, f64(1e300)).data(), 400), value);
    EXPECT_EQ(value.size(), 301u + 7u);
    EXPECT_EQ(value.substr(0, 4), "1000");
    EXPECT_EQ(value.substr(value.size() - 7), ".000000");
}

TEST(TagsTest, ValueTypeAndRootId) {
    fx::Bytes e = tag(3, le(7, 4));
    ByteView v(e.data(), e.size());
    EXPECT_EQ(getTagValueType(v), 3);
    // An element built this way has no dependency root, which reads as -1.
    EXPECT_EQ(getDependencyRootId(v, readElementHeader(v, 0)), -1);
}
