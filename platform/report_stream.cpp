// CR LF writer shared by the report and the dump files.
#include "platform/report_stream.h"

#include <cstdarg>
#include <cstring>

namespace {

// Writes len bytes of text with each "\n" written as "\r\n". The text goes through a local
// buffer in pieces, so a line costs one write call into the stream however many line ends it has.
void writeCrLf(std::FILE* report, const char* text, size_t len) {
    char out[2048];
    size_t used = 0;
    for (size_t i = 0; i < len; ++i) {
        if (used + 2 > sizeof out) {
            fwrite_unlocked(out, 1, used, report);
            used = 0;
        }
        if (text[i] == '\n') out[used++] = '\r';
        out[used++] = text[i];
    }
    if (used) fwrite_unlocked(out, 1, used, report);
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
