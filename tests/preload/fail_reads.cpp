// A library preloaded into a run (LD_PRELOAD) that makes reads of one file fail, so that tests can
// see the run meet a read error at any read of that file:
//   FAIL_READS_PATH       the file; a descriptor is on it when fstat gives its device and inode
//   FAIL_READS_FROM=k     the k-th call of pread, pread64 or read on the file (counted from 1) and
//                         every later one fails with EIO; unset: none fails
//   FAIL_READS_COUNT_OUT  when set, the file into which the number of calls seen on the file is
//                         written when the process exits normally
// Every other call goes to the next definition (the C library, or a sanitizer's interceptor).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Target {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    unsigned long long failFrom = 0;  // 0: never
};

Target target;
std::atomic<unsigned long long> callsSeen{0};

// Taken once, when the library is loaded: before the program runs, so before it changes its
// directory (a relative path is taken from the starting directory).
__attribute__((constructor)) void takeTarget() {
    struct stat st;
    const char* path = std::getenv("FAIL_READS_PATH");
    if (path && ::stat(path, &st) == 0) {
        target.dev = st.st_dev;
        target.ino = st.st_ino;
        target.known = true;
    }
    if (const char* from = std::getenv("FAIL_READS_FROM")) target.failFrom = std::strtoull(from, nullptr, 10);
}

// Counts a call on fd when fd is on the file; true when that call is to fail.
bool failsNow(int fd) {
    const Target& t = target;
    if (!t.known) return false;
    const int saved = errno;
    struct stat st;
    const bool onFile = ::fstat(fd, &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino;
    errno = saved;
    if (!onFile) return false;
    const unsigned long long n = ++callsSeen;
    return t.failFrom > 0 && n >= t.failFrom;
}

template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void writeCount() {
    const char* out = std::getenv("FAIL_READS_COUNT_OUT");
    if (!out) return;
    char text[32];
    const int len = std::snprintf(text, sizeof text, "%llu\n", callsSeen.load());
    const int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, text, size_t(len));
    (void)ignored;
    ::close(fd);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t count) {
    using Fn = ssize_t (*)(int, void*, size_t);
    static const Fn real = next<Fn>("read");
    if (failsNow(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, count);
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    using Fn = ssize_t (*)(int, void*, size_t, off_t);
    static const Fn real = next<Fn>("pread");
    if (failsNow(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
    using Fn = ssize_t (*)(int, void*, size_t, off64_t);
    static const Fn real = next<Fn>("pread64");
    if (failsNow(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buf, count, offset);
}

}  // extern "C"
