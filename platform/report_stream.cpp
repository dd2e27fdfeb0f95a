// CR LF writer shared by the report and the dump files.
#include "platform/report_stream.h"

#include <cstdarg>
#include <cstring>

namespace {

// Writes len bytes of text with each "\n" written as "\r\n": the runs between line ends go out
// as they stand, so no copy of the text is made.
void writeCrLf(std::FILE* report, const char* text, size_t len) {
    const char* const end = text + len;
    while (text < end) {
        const char* nl = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        const char* stop = nl ? nl : end;
        if (stop > text) std::fwrite(text, 1, size_t(stop - text), report);
        if (!nl) break;
        std::fwrite("\r\n", 1, 2, report);
        text = nl + 1;
    }
}

}  // namespace

void reportWrite(std::FILE* report, const std::string& text) {
    if (report) writeCrLf(report, text.data(), text.size());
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
    if (n >= 0 && size_t(n) < sizeof small) {
        writeCrLf(report, small, size_t(n));
    } else if (n >= 0) {
        std::string big(size_t(n), '\0');
        std::vsnprintf(big.data(), big.size() + 1, format, again);
        writeCrLf(report, big.data(), big.size());
    }
    va_end(again);
    return n;
}

void reportFlush(std::FILE* report) {
    if (report) std::fflush(report);
}
