// A library preloaded into a run (LD_PRELOAD) that makes calls on one file fail, so that tests can
// see the run meet a system failure at a call of their choice. Reads of one file:
//   FAIL_READS_PATH       the file; a descriptor is on it when fstat gives its device and inode
//   FAIL_READS_FROM=k     the k-th call of pread, pread64 or read on the file (counted from 1) and
//                         every later one fails with EIO; unset: none fails
//   FAIL_READS_COUNT_OUT  when set, the file into which the number of calls seen on the file is
//                         written when the process exits normally
// One call on the paths that a pattern matches:
//   FAIL_CALL             fstat, fcntl, ftruncate or unlinkat: every call of it on a matching path
//                         fails
//   FAIL_CALL_MATCH       an fnmatch pattern, matched against the absolute path of the call's
//                         descriptor (for unlinkat: its folder's path, "/", and the name)
//   FAIL_CALL_ERRNO       the error those calls give; unset: EIO
// Every other call goes to the next definition (the C library, or a sanitizer's interceptor).
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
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

// The call to fail and the paths it fails on.
struct FailingCall {
    char name[16] = {};
    const char* pattern = nullptr;
    int err = EIO;
};

FailingCall failing;

template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

int realFstat(int fd, struct stat* st) {
    using Fn = int (*)(int, struct stat*);
    static const Fn real = next<Fn>("fstat");
    return real(fd, st);
}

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
    const char* call = std::getenv("FAIL_CALL");
    const char* pattern = std::getenv("FAIL_CALL_MATCH");
    if (call && pattern && std::strlen(call) < sizeof failing.name) {
        std::strcpy(failing.name, call);
        failing.pattern = pattern;
    }
    if (const char* err = std::getenv("FAIL_CALL_ERRNO")) failing.err = std::atoi(err);
}

// The absolute path that descriptor fd stands for, with name appended when given; false when it
// cannot be told.
bool pathOf(int fd, const char* name, char* out, size_t room) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, out, room - 1);
    if (n <= 0) return false;
    out[n] = '\0';
    if (name) {
        const size_t used = size_t(n);
        if (std::snprintf(out + used, room - used, "/%s", name) >= int(room - used)) return false;
    }
    return true;
}

// True when call is the failing one and the path of fd (and name) matches its pattern; errno is
// then set to its error.
bool callFails(const char* call, int fd, const char* name = nullptr) {
    if (!failing.pattern || std::strcmp(call, failing.name) != 0) return false;
    const int saved = errno;
    char path[8192];
    const bool matches = pathOf(fd, name, path, sizeof path) && ::fnmatch(failing.pattern, path, 0) == 0;
    errno = matches ? failing.err : saved;
    return matches;
}

// Counts a call on fd when fd is on the file; true when that call is to fail.
bool failsNow(int fd) {
    const Target& t = target;
    if (!t.known) return false;
    const int saved = errno;
    struct stat st;
    const bool onFile = realFstat(fd, &st) == 0 && st.st_dev == t.dev && st.st_ino == t.ino;
    errno = saved;
    if (!onFile) return false;
    const unsigned long long n = ++callsSeen;
    return t.failFrom > 0 && n >= t.failFrom;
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

int fstat(int fd, struct stat* st) {
    if (callFails("fstat", fd)) return -1;
    return realFstat(fd, st);
}

int ftruncate(int fd, off_t length) {
    using Fn = int (*)(int, off_t);
    static const Fn real = next<Fn>("ftruncate");
    if (callFails("ftruncate", fd)) return -1;
    return real(fd, length);
}

int fcntl(int fd, int cmd, ...) {
    using Fn = int (*)(int, int, void*);
    static const Fn real = next<Fn>("fcntl");
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (callFails("fcntl", fd)) return -1;
    return real(fd, cmd, arg);
}

int unlinkat(int dirFd, const char* name, int flags) {
    using Fn = int (*)(int, const char*, int);
    static const Fn real = next<Fn>("unlinkat");
    if (callFails("unlinkat", dirFd, name)) return -1;
    return real(dirFd, name, flags);
}

}  // extern "C"
