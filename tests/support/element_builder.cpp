// Element, linkage and cache bytes for test fixtures.
#include "tests/support/element_builder.h"

#include <cstring>

namespace fx {

// Zero-fills up to end and never shrinks, so every put below may write past the buffer's end.
static void grow(Bytes& b, size_t end) {
    if (b.size() < end) b.resize(end, 0);
}

void put8(Bytes& b, size_t off, uint8_t v) {
    grow(b, off + 1);
    b[off] = v;
}
// Writes byte by byte through put8, low byte first: put16(b, 0, 0x1234) leaves 34 12.
void put16(Bytes& b, size_t off, uint16_t v) {
    for (int i = 0; i < 2; ++i) put8(b, off + i, uint8_t(v >> (8 * i)));
}
void put32(Bytes& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) put8(b, off + i, uint8_t(v >> (8 * i)));
}
void put64(Bytes& b, size_t off, uint64_t v) {
    for (int i = 0; i < 8; ++i) put8(b, off + i, uint8_t(v >> (8 * i)));
}
// Copies the double's bit pattern with memcpy, then stores it little-endian like an integer.
void putF64(Bytes& b, size_t off, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put64(b, off, bits);
}
void putBytes(Bytes& b, size_t off, const Bytes& v) {
    grow(b, off + v.size());
    std::copy(v.begin(), v.end(), b.begin() + off);
}
void putText(Bytes& b, size_t off, const std::string& text) {
    putBytes(b, off, Bytes(text.begin(), text.end()));
}

// Clamps to 32 bytes, then rounds up to even: a request of 33 gives 34 bytes, with elementSize and
// attrOffset both 17 words.
Bytes element(uint16_t type, size_t lengthBytes) {
    if (lengthBytes < 32) lengthBytes = 32;
    lengthBytes = (lengthBytes + 1) & ~size_t(1);
    Bytes e(lengthBytes, 0);
    put16(e, 0, type);
    put32(e, 4, uint32_t(lengthBytes / 2));
    put32(e, 8, uint32_t(lengthBytes / 2));
    return e;
}

// The 104-byte floor is applied before element's own rounding.
Bytes graphic(uint16_t type, size_t lengthBytes) {
    Bytes e = element(type, lengthBytes < 104 ? 104 : lengthBytes);
    addFlags(e, F_GRAPHICS);
    return e;
}

void setType(Bytes& e, uint16_t type) { put16(e, 0, type); }
void setFlags(Bytes& e, uint16_t flags) { put16(e, 2, flags); }
// ORs into the flags word read little-endian from bytes 2 and 3, so the element must already hold
// 4 bytes.
void addFlags(Bytes& e, uint16_t flags) { put16(e, 2, uint16_t((e[2] | (e[3] << 8)) | flags)); }
void setElementSize(Bytes& e, uint32_t words) { put32(e, 4, words); }
void setAttrOffset(Bytes& e, uint32_t words) { put32(e, 8, words); }
void setLevel(Bytes& e, uint32_t level) { put32(e, 12, level); }
void setUniqueId(Bytes& e, int64_t id) { put64(e, 16, uint64_t(id)); }
void setLastModified(Bytes& e, double ms) { putF64(e, 24, ms); }
void setProps(Bytes& e, uint32_t props) { put32(e, 40, props); }
void setStyle(Bytes& e, int32_t style) { put32(e, 44, uint32_t(style)); }
void setWeight(Bytes& e, int32_t weight) { put32(e, 48, uint32_t(weight)); }
void setColor(Bytes& e, int32_t color) { put32(e, 52, uint32_t(color)); }
// Six 8-byte values fill offsets 56 to 103, which is why graphic keeps at least 104 bytes.
void setRange(Bytes& e, int64_t xlow, int64_t ylow, int64_t zlow, int64_t xhigh, int64_t yhigh, int64_t zhigh) {
    const int64_t v[6] = {xlow, ylow, zlow, xhigh, yhigh, zhigh};
    for (int i = 0; i < 6; ++i) put64(e, 56 + 8 * i, uint64_t(v[i]));
}

// Padded to an even length so that the linkage is whole words.
Bytes linkage(uint16_t headerWord, uint16_t id, const Bytes& body) {
    Bytes l;
    put16(l, 0, headerWord);
    put16(l, 2, id);
    putBytes(l, 4, body);
    if (l.size() % 2) l.push_back(0);
    return l;
}

// The header word is set after padding: a 6-byte body makes 10 bytes, 5 words, header 0x1004.
Bytes userLinkage(uint16_t id, const Bytes& body) {
    Bytes l = linkage(0, id, body);
    size_t words = l.size() / 2;
    put16(l, 0, uint16_t(0x1000 | ((words - 1) & 0xFF)));
    return l;
}

// A body of 8 + text + NUL: "ab" gives 11 bytes, and a linkage of 15 padded to 16.
Bytes stringLinkage(int32_t stringId, const std::string& text) {
    Bytes body;
    put32(body, 0, uint32_t(stringId));
    put32(body, 4, uint32_t(text.size() + 1));
    putText(body, 8, text);
    body.push_back(0);
    return userLinkage(0x56D2, body);
}

// Pads before linking so that attrOffset in words is exact; attrOffset moves only while it is at
// or past elementSize, so an element that already has linkages keeps it.
void appendLinkages(Bytes& e, const std::vector<Bytes>& linkages) {
    if (e.size() % 2) e.push_back(0);
    uint32_t size = e[4] | (e[5] << 8) | (e[6] << 16) | (uint32_t(e[7]) << 24);
    uint32_t attr = e[8] | (e[9] << 8) | (e[10] << 16) | (uint32_t(e[11]) << 24);
    if (attr >= size) setAttrOffset(e, uint32_t(e.size() / 2));
    for (const Bytes& l : linkages) e.insert(e.end(), l.begin(), l.end());
    setElementSize(e, uint32_t(e.size() / 2));
}

// The 4-byte field before each element is left zero.
Bytes cache(const std::vector<Bytes>& elements) {
    Bytes c;
    for (const Bytes& e : elements) {
        c.insert(c.end(), 4, 0);
        c.insert(c.end(), e.begin(), e.end());
    }
    return c;
}

// The header element begins at byte 4100, after zeros.
Bytes modelHeaderStream(const Bytes& headerElement) {
    Bytes s(4100, 0);
    s.insert(s.end(), headerElement.begin(), headerElement.end());
    return s;
}

}  // namespace fx
