// Case-insensitive wildcard matching with "*" and "?" over UTF-16 units, iterative with one
// backtrack point, so its cost is bounded by the product of the two lengths.
#include "platform/wildcard.h"

#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace {

// The UTF-16 units of a UTF-8 name. A sequence that is cut short or malformed gives its lead
// byte's value as one unit, so that every byte still counts.
std::u16string toUtf16Units(const std::string& text) {
    std::u16string units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        uint32_t c = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : length == 2 ? lead & 0x1F : lead;
        bool whole = length != 0 && text.size() - i >= length;
        for (size_t k = 1; whole && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if (!utf8IsLead(char(next))) c = (c << 6) | (next & 0x3F);
            else whole = false;
        }
        if (!whole) {
            units.push_back(char16_t(lead));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(char16_t(0xD800 + (c >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
        i += length;
    }
    return units;
}

char16_t unitOf(char c) { return char16_t(static_cast<unsigned char>(c)); }
char16_t unitOf(char16_t c) { return c; }
char16_t lowerUnit(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

template <typename Text>
bool matchUnits(const Text& pattern, const Text& name) {
    size_t p = 0, n = 0, starP = SIZE_MAX, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || lowerUnit(unitOf(pattern[p])) == lowerUnit(unitOf(name[n])))) {
            ++p;
            ++n;
        } else if (starP != SIZE_MAX) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool isAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    // Most names are plain ASCII, where bytes and UTF-16 units are the same.
    if (isAscii(pattern) && isAscii(name)) return matchUnits(pattern, name);
    return matchUnits(toUtf16Units(pattern), toUtf16Units(name));
}
