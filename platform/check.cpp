// Always-on fatal checks.
#include "platform/check.h"

#include <cstdio>
#include <cstdlib>
#include <new>

[[noreturn]] void failCheck(const char* what) {
    std::fflush(nullptr);
    std::fprintf(stderr, "dgnprobe: failed check: %s\n", what);
    std::fflush(stderr);
    std::_Exit(FATAL_EXIT_CODE & 0xFF);
}

static void onAllocationFailure() { failCheck("memory allocation"); }

void installAllocationFailureHandler() { std::set_new_handler(onAllocationFailure); }
