// The formatted-input scan of "%d", "%ld" and "%<width>lX" conversions over a text.
#include "platform/scan.h"

#include <algorithm>
#include <cstddef>

namespace {

// Values above this are held at it while scanning, so a long run of digits cannot overflow.
constexpr uint64_t SCAN_CAP = uint64_t(1) << 40;

// The same six characters the C library's isspace takes in the C locale, whatever the locale.
bool scanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Walks format and text together, with t as the text cursor; the count also covers values beyond
// maxValues, so the result can exceed maxValues.
int scanText(const std::string& text, const char* format, int64_t* values, int maxValues) {
    size_t t = 0;
    int count = 0;
    for (const char* f = format; *f;) {
        if (scanSpace(*f)) {
            while (t < text.size() && scanSpace(text[t])) ++t;
            ++f;
            continue;
        }
        if (*f != '%') {
            if (t >= text.size() || text[t] != *f) return count;
            ++t;
            ++f;
            continue;
        }
        ++f;
        size_t width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + size_t(*f++ - '0');
        // No width given means no limit: "%8lX" reads at most 8 characters, "%d" as many as there
        // are.
        if (width == 0) width = SIZE_MAX;
        while (*f == 'l') ++f;
        char conversion = *f;
        // Any other conversion ends the scan with the values read so far.
        if (conversion != 'd' && conversion != 'X') return count;
        ++f;
        const unsigned base = conversion == 'X' ? 16 : 10;

        while (t < text.size() && scanSpace(text[t])) ++t;
        size_t used = 0;
        auto more = [&] { return t < text.size() && used < width; };
        bool negative = false;
        // The sign counts toward the width.
        if (more() && (text[t] == '+' || text[t] == '-')) {
            negative = text[t] == '-';
            ++t;
            ++used;
        }
        // A 0x prefix counts only when a hexadecimal digit follows it within the width.
        if (base == 16 && more() && text[t] == '0' && t + 2 < text.size() && used + 2 < width &&
            (text[t + 1] == 'x' || text[t + 1] == 'X') && hexDigit(text[t + 2]) >= 0) {
            // With "%lX", "0x1F" gives 31, while "0x" alone takes no prefix and reads just the 0.
            t += 2;
            used += 2;
        }
        uint64_t value = 0;
        size_t digits = 0;
        while (more()) {
            int d = hexDigit(text[t]);
            if (d < 0 || unsigned(d) >= base) break;
            // Held at the cap: "99999999999999" gives 2^40, which is still beyond the 32-bit
            // range.
            value = std::min(value * base + unsigned(d), SCAN_CAP);
            ++t;
            ++used;
            ++digits;
        }
        // A sign or white space with no digit after it ends the scan.
        if (digits == 0) return count;
        if (count < maxValues) values[count] = negative ? -int64_t(value) : int64_t(value);
        ++count;
    }
    return count;
}

