// CR LF writer shared by the report and the dump files.
#include "platform/report_stream.h"

#include <cstdarg>
#include <vector>

void reportWrite(std::FILE* report, const std::string& text) {
    if (!report) return;
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    if (!out.empty()) std::fwrite(out.data(), 1, out.size(), report);
}

int reportPrintf(std::FILE* report, const char* format, ...) {
    if (!report) return 0;
    char small[1024];
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return n;
    }
    if (size_t(n) < sizeof small) {
        va_end(again);
        reportWrite(report, std::string(small, size_t(n)));
        return n;
    }
    std::vector<char> big(size_t(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    va_end(again);
    reportWrite(report, std::string(big.data(), size_t(n)));
    return n;
}

void reportFlush(std::FILE* report) {
    if (report) std::fflush(report);
}
