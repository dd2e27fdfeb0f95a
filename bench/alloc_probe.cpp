// Allocation probe for the benchmarks, preloaded into a program (LD_PRELOAD): it passes every
// malloc, calloc, realloc and aligned allocation on to the C library and, at exit, writes to the
// file named by ALLOC_PROBE_OUT the largest single request and how many requests reached
// 50,000,000 bytes, so a run can be checked for a fixed 50,000,000-byte area per stream.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

constexpr size_t LARGE_REQUEST = 50000000;

std::atomic<size_t> largest{0};
std::atomic<size_t> largeCount{0};

void note(size_t size) {
    size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (size >= LARGE_REQUEST) largeCount.fetch_add(1, std::memory_order_relaxed);
}

struct Report {
    ~Report() {
        const char* path = std::getenv("ALLOC_PROBE_OUT");
        if (!path) return;
        if (std::FILE* f = std::fopen(path, "w")) {
            std::fprintf(f, "largest %zu large %zu\n", largest.load(), largeCount.load());
            std::fclose(f);
        }
    }
} report;

}  // namespace

extern "C" {

void* malloc(size_t size) {
    note(size);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    if (size != 0 && count <= SIZE_MAX / size) note(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    note(size);
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
    note(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    note(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    note(size);
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}

}  // extern "C"
