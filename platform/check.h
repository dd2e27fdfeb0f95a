// Fatal checks: a failed allocation, a work file that cannot be read or written whole, and the
// other conditions after which the run cannot go on end the process here, with a message on the
// error stream that names the failed check, after running the clean-up that the run registered
// (the removal of its private work area). They stay on in every build.
#pragma once

// Exit code of a run ended by a failed check (the shell sees 248).
constexpr int FATAL_EXIT_CODE = -8;

[[noreturn]] void failCheck(const char* what);

// The clean-up that a failed check runs before the process ends, or null for none. It must be
// async-signal-safe: the handler of a mapped-file fault runs it too.
void setFailureCleanup(void (*cleanup)());

// Makes a failed allocation of the standard containers end the process through failCheck.
void installAllocationFailureHandler();

// Loaded work files are mapped into memory. Makes a read of a mapped page that no longer has
// bytes behind it (another process cut the file short while it was loaded, or the disk failed)
// end the process like any failed check, with the message MAPPED_FILE_FAULT_MESSAGE.
void installMappedFileFaultHandler();
constexpr const char MAPPED_FILE_FAULT_MESSAGE[] = "dgnprobe: failed check: loaded work file stays whole\n";

#define DGN_CHECK(expr)                     \
    do {                                    \
        if (!(expr)) failCheck(#expr);      \
    } while (0)
