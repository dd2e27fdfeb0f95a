// Positioned reads of a file, to its end or to the length asked.
#include "platform/file_read.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

bool readFileAt(int fd, uint64_t off, uint8_t* out, uint64_t len, uint64_t& got) {
    got = 0;
    while (got < len) {
        // One read takes at most 1 GB, which every platform's read accepts.
        const size_t chunk = size_t(std::min<uint64_t>(len - got, uint64_t(1) << 30));
        const ssize_t n = ::pread(fd, out + got, chunk, off_t(off + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        got += uint64_t(n);
    }
    return true;
}
