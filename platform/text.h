// Byte-text helpers. Characters are bytes throughout: case changes and case-insensitive
// comparisons touch the letters A to Z only, whatever the locale.
#pragma once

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
