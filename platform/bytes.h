// Bounds-checked little-endian view of untrusted bytes.
// Every read of the design file, a work file, a cache or an element goes through a ByteView:
// a byte outside the view reads as 0, so a value that straddles the end keeps the bytes that
// are there and takes 0 for the rest. The checked forms (has, tryU32, ...) say whether a value
// lies wholly inside.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

struct ByteView {
    const uint8_t* data = nullptr;
    uint64_t size = 0;

    ByteView() = default;
    ByteView(const uint8_t* d, uint64_t n) : data(n ? d : nullptr), size(d ? n : 0) {}

    // True when the len bytes at off lie wholly inside the view (subtraction form: no overflow).
    bool has(uint64_t off, uint64_t len) const { return off <= size && size - off >= len; }

    // The part of the view from off, at most len bytes long; empty when off lies outside.
    ByteView sub(uint64_t off, uint64_t len) const {
        if (off >= size) return ByteView();
        uint64_t n = size - off;
        if (len < n) n = len;
        return ByteView(data + off, n);
    }
    ByteView from(uint64_t off) const { return sub(off, UINT64_MAX); }

    uint8_t u8(uint64_t off) const { return off < size ? data[off] : 0; }

    // Little-endian unsigned value of n bytes (n <= 8); bytes outside the view read as 0.
    uint64_t le(uint64_t off, unsigned n) const {
        uint64_t v = 0;
        if (has(off, n)) {
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(&v, data + off, n);
            } else {
                for (unsigned i = 0; i < n; ++i) v |= uint64_t(data[off + i]) << (8 * i);
            }
            return v;
        }
        for (unsigned i = 0; i < n; ++i) {
            if (off > UINT64_MAX - i) break;
            v |= uint64_t(u8(off + i)) << (8 * i);
        }
        return v;
    }
    uint16_t u16(uint64_t off) const { return uint16_t(le(off, 2)); }
    uint32_t u32(uint64_t off) const { return uint32_t(le(off, 4)); }
    uint64_t u64(uint64_t off) const { return le(off, 8); }
    int16_t i16(uint64_t off) const { return int16_t(u16(off)); }
    int32_t i32(uint64_t off) const { return int32_t(u32(off)); }
    int64_t i64(uint64_t off) const { return int64_t(u64(off)); }
    double f64(uint64_t off) const {
        uint64_t bits = u64(off);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    // Copies len bytes from off into out; bytes outside the view become 0.
    void copyTo(uint64_t off, void* out, uint64_t len) const {
        uint8_t* o = static_cast<uint8_t*>(out);
        std::memset(o, 0, len);
        ByteView part = sub(off, len);
        if (part.size) std::memcpy(o, part.data, part.size);
    }

    // Checked forms: false (and v untouched) when the value does not lie wholly inside.
    bool tryU16(uint64_t off, uint16_t& v) const { return has(off, 2) ? (v = u16(off), true) : false; }
    bool tryU32(uint64_t off, uint32_t& v) const { return has(off, 4) ? (v = u32(off), true) : false; }
    bool tryU64(uint64_t off, uint64_t& v) const { return has(off, 8) ? (v = u64(off), true) : false; }

    // The bytes from off up to the first NUL or the end of the view, at most maxLen of them.
    std::string cString(uint64_t off, uint64_t maxLen = UINT64_MAX) const {
        ByteView part = sub(off, maxLen);
        if (!part.size) return std::string();
        const void* nul = std::memchr(part.data, 0, part.size);
        uint64_t n = nul ? uint64_t(static_cast<const uint8_t*>(nul) - part.data) : part.size;
        return std::string(reinterpret_cast<const char*>(part.data), n);
    }
};
