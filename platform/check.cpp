// Always-on fatal checks.
#include "platform/check.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Set by the work area while it has a folder to remove; read by a signal handler too.
void (*volatile failureCleanup)() = nullptr;

void runFailureCleanup() {
    void (*cleanup)() = failureCleanup;
    if (cleanup) cleanup();
}

}  // namespace

void setFailureCleanup(void (*cleanup)()) { failureCleanup = cleanup; }

[[noreturn]] void failCheck(const char* what) {
    std::fflush(nullptr);
    runFailureCleanup();
    std::fprintf(stderr, "dgnprobe: failed check: %s\n", what);
    std::fflush(stderr);
    std::_Exit(FATAL_EXIT_CODE & 0xFF);
}

static void onAllocationFailure() { failCheck("memory allocation"); }

void installAllocationFailureHandler() { std::set_new_handler(onAllocationFailure); }

// Only async-signal-safe calls: the message is written as it stands and the process ends.
static void onMappedFileFault(int) {
    runFailureCleanup();
    ssize_t written = ::write(2, MAPPED_FILE_FAULT_MESSAGE, sizeof MAPPED_FILE_FAULT_MESSAGE - 1);
    (void)written;
    ::_exit(FATAL_EXIT_CODE & 0xFF);
}

void installMappedFileFaultHandler() {
    struct sigaction action = {};
    action.sa_handler = onMappedFileFault;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}
