// Byte-text helpers. Characters are bytes throughout: case changes and case-insensitive
// comparisons touch the letters A to Z only, whatever the locale. Work-file names are UTF-8 on
// disk but are counted in the UTF-16 units the compound file stores them in.
#pragma once

#include <cstddef>
#include <string>

// The first maxChars bytes of text: how every fixed-size text field keeps its limit.
inline std::string cutText(const std::string& text, size_t maxChars) {
    return text.size() <= maxChars ? text : text.substr(0, maxChars);
}

inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

inline void asciiLowerInPlace(std::string& text) {
    for (char& c : text) c = asciiLower(c);
}

inline bool asciiEqualsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// Work-file names: every UTF-8 sequence is one UTF-16 unit, a four-byte sequence (a character
// beyond U+FFFF, a surrogate pair in the compound file) two. A lone surrogate, kept in its own
// three-byte form, is one unit.
inline bool utf8IsLead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
inline size_t utf8Units(char lead) { return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1; }

inline size_t utf16Units(const std::string& name) {
    size_t n = 0;
    for (char c : name)
        if (utf8IsLead(c)) n += utf8Units(c);
    return n;
}

// The bytes of name from UTF-16 unit `first` on, count units long (fewer at the name's end). A
// boundary that falls inside a surrogate pair takes the whole pair.
inline std::string utf16Slice(const std::string& name, size_t first, size_t count) {
    size_t at = 0, units = 0;
    for (; at < name.size() && units < first; ++at)
        if (utf8IsLead(name[at])) units += utf8Units(name[at]);
    while (at < name.size() && !utf8IsLead(name[at])) ++at;
    size_t end = at;
    units = 0;
    for (; end < name.size() && units < count; ++end)
        if (utf8IsLead(name[end])) units += utf8Units(name[end]);
    while (end < name.size() && !utf8IsLead(name[end])) ++end;
    return name.substr(at, end - at);
}
