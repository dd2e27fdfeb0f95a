// The private work area: a fresh folder of the run's own inside the work directory, the work
// and dump files created in it exclusively, their loading, and their removal at the clean-up,
// on a failed check and on a terminating signal.
#include "platform/work_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/check.h"
#include "platform/file_id.h"
#include "platform/file_read.h"

WorkFileRegistry workFiles;

namespace {

// What the signal handlers and failed checks need to remove the folder, in plain memory that
// an async-signal-safe routine may read. Set while a folder is armed for removal. The folder's
// device and inode tell whether its name still stands for it.
struct WorkAreaRemoval {
    volatile sig_atomic_t armed = 0;
    int workDirFd = -1;
    int areaFd = -1;
    FileId id;
    char name[64] = {};
    char path[PATH_MAX + sizeof name] = {};  // the work directory and name, for messages
};
WorkAreaRemoval removal;

// The share of the system's limit on mappings that loading may take, so that allocations made
// later in the run still find mappings to spare.
constexpr int64_t DEFAULT_MAP_COUNT = 65530;

int64_t systemMapCount() {
    int fd = ::open("/proc/sys/vm/max_map_count", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return DEFAULT_MAP_COUNT;
    char text[32] = {};
    uint64_t got = 0;
    const bool read = readFileAt(fd, 0, reinterpret_cast<uint8_t*>(text), sizeof text - 1, got);
    ::close(fd);
    const long long value = read ? std::strtoll(text, nullptr, 10) : 0;
    return value > 0 ? value : DEFAULT_MAP_COUNT;
}

bool takeMapping() {
    if (workFiles.mappingBudget < 0) workFiles.mappingBudget = systemMapCount() / 2;
    if (workFiles.mappingBudget == 0) return false;
    --workFiles.mappingBudget;
    return true;
}

// A directory entry as the kernel's getdents64 returns it.
struct KernelDirent {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// A sweep of the folder makes at most this many passes.
constexpr int MAX_SWEEP_PASSES = 8;

// Deletes every entry of the folder open as fd; async-signal-safe. Each pass lists the folder
// from its start; a pass that deletes nothing ends the sweep, and so does the last pass allowed,
// whatever the file system says it deleted. The result is the system's reason for the last entry
// that could not be deleted or listed, or 0.
int removeEntries(int fd) {
    alignas(8) char buffer[4096];
    int failure = 0;
    for (int pass = 0; pass < MAX_SWEEP_PASSES; ++pass) {
        failure = 0;
        if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
        bool seen = false, removed = false;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n < 0) failure = errno;
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const KernelDirent* e = reinterpret_cast<const KernelDirent*>(buffer + at);
                if (e->reclen == 0) break;
                at += e->reclen;
                const char* name = e->name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                seen = true;
                if (::unlinkat(fd, name, 0) == 0 || (errno == EISDIR && ::unlinkat(fd, name, AT_REMOVEDIR) == 0))
                    removed = true;
                else
                    failure = errno;
            }
        }
        if (!seen) return 0;
        if (!removed) return failure;
    }
    return failure;
}

// Appends text to line (of size room) at n, cut to fit; async-signal-safe.
void appendText(char* line, size_t room, size_t& n, const char* text) {
    while (*text && n < room) line[n++] = *text++;
}

// Says on the error stream that the run's folder stays, and why; async-signal-safe.
void sayFolderStays(int err) {
    char line[sizeof removal.path + 160];
    size_t n = 0;
    const char* reason = ::strerrordesc_np(err);
    appendText(line, sizeof line - 1, n, "dgnprobe: cannot remove the work folder ");
    appendText(line, sizeof line - 1, n, removal.path);
    appendText(line, sizeof line - 1, n, ": ");
    appendText(line, sizeof line - 1, n, reason ? reason : "Unknown error");
    line[n++] = '\n';
    const ssize_t written = ::write(2, line, n);
    (void)written;
}

void onTerminatingSignal(int sig) {
    removeWorkAreaNow();
    // End the process with the signal's own status, as if it had not been caught.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

// The signals that end a run after its work area is swept: every signal from outside the
// program whose default action ends the process (those an operator or a batch system sends,
// timers, a CPU-time limit, a write into a pipe whose reader has gone, and the real-time
// signals). SIGXFSZ is ignored instead, and the signals of a fault in the program itself are
// left to their default, as is SIGBUS, which has a handler of its own.
const int FIXED_TERMINATING_SIGNALS[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
    SIGVTALRM, SIGPROF, SIGIO, SIGXCPU, SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

sigset_t terminatingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : FIXED_TERMINATING_SIGNALS) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

// Every terminating signal is held while the handler sweeps. A signal that the run was started
// with ignored (nohup, a background job) stays ignored, and one that the process already handles
// itself (a program that runs dgnprobe's code inside its own, such as a fuzzing harness with its
// timer) is left to that handler.
void installTerminatingSignalHandlers(const sigset_t& terminating) {
    struct sigaction action = {};
    action.sa_handler = onTerminatingSignal;
    action.sa_mask = terminating;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&terminating, sig) != 1) continue;
        struct sigaction old = {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        const bool atDefault = !(old.sa_flags & SA_SIGINFO) &&
                               (old.sa_handler == SIG_DFL || old.sa_handler == onTerminatingSignal);
        if (atDefault) ::sigaction(sig, &action, nullptr);
    }
}

// The registry's list of one kind of file and the same names as a set.
struct FileNameList {
    std::vector<std::string>& list;
    std::unordered_set<std::string>& set;
};

FileNameList fileNamesOf(WorkFileKind kind) {
    if (kind == DUMP_FILE) return {workFiles.dumpFileNames, workFiles.dumpFileNameSet};
    return {workFiles.workFileNames, workFiles.workFileNameSet};
}

// Adds name to the registry's list of its kind unless it is there already, looked up in the
// list's set (rebuilt whenever the list was changed directly).
void rememberFileName(WorkFileKind kind, const std::string& name) {
    FileNameList names = fileNamesOf(kind);
    if (names.set.size() != names.list.size())
        names.set = std::unordered_set<std::string>(names.list.begin(), names.list.end());
    if (names.set.insert(name).second) names.list.push_back(name);
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Work files are created with mode 0600 as the umask lets them; set when the umask takes bits of
// it away, so that each new file is set to 0600 itself (the usual umask costs nothing per file).
bool fileModeMasked = false;

// Makes the folder and opens it, with the terminating signals blocked by the caller. The folder
// is made under umask 077, so that it is 0700 whatever the run's umask; one of the run's user
// that is not (a default ACL of the work directory) is set to 0700. A folder that is not the
// run's own (a file system that forces owners, or one renamed in by someone else) or whose
// status or mode cannot be had is refused and removed. why says what failed.
bool makeWorkArea(const char* workDirPath, std::string& why) {
    workFiles.workDirFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (workFiles.workDirFd < 0) {
        why = std::strerror(errno);
        return false;
    }
    char name[sizeof removal.name];
    std::snprintf(name, sizeof name, "%sXXXXXX", WORK_AREA_PREFIX);
    const mode_t mask = ::umask(077);
    const bool made = ::mkdtemp(name) != nullptr;
    const int makeErr = errno;
    ::umask(mask);
    fileModeMasked = (mask & 0600) != 0;
    if (!made) {
        closeFd(workFiles.workDirFd);
        why = std::strerror(makeErr);
        return false;
    }
    const size_t pathLength = std::strlen(workDirPath);
    const bool endsInSlash = pathLength > 0 && workDirPath[pathLength - 1] == '/';
    std::snprintf(removal.path, sizeof removal.path, "%s%s%s", workDirPath, endsInSlash ? "" : "/", name);
    workFiles.areaFd = ::openat(workFiles.workDirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    const bool opened = workFiles.areaFd >= 0;
    const bool statKnown = opened && ::fstat(workFiles.areaFd, &st) == 0;
    if (!statKnown) {
        why = std::strerror(errno);
    } else if (st.st_uid != ::geteuid()) {
        why = "owned by another user";
    } else if ((st.st_mode & 07777) != 0700 && ::fchmod(workFiles.areaFd, 0700) != 0) {
        why = std::strerror(errno);
    } else {
        why.clear();
    }
    if (!why.empty()) {
        // The folder just made is removed while its name still stands for it where that can be
        // told; a folder whose identity could not be had is taken as the one just made. It is
        // empty, so only an empty folder goes.
        const int err = unlinkIfSameFile(workFiles.workDirFd, name, statKnown ? fileIdOf(st) : FileId(), AT_REMOVEDIR);
        if (err) sayFolderStays(err);
        closeFd(workFiles.areaFd);
        closeFd(workFiles.workDirFd);
        return false;
    }
    workFiles.areaName = name;

    std::memcpy(removal.name, name, sizeof name);
    removal.workDirFd = workFiles.workDirFd;
    removal.areaFd = workFiles.areaFd;
    removal.id = fileIdOf(st);
    removal.armed = 1;
    setFailureCleanup(removeWorkAreaNow);
    return true;
}

}  // namespace

void resetWorkFiles() {
    workFiles.workFileNames.clear();
    workFiles.dumpFileNames.clear();
    workFiles.workFileNameSet.clear();
    workFiles.dumpFileNameSet.clear();
    workFiles.mappingBudget = -1;
}

bool createWorkArea(const char* workDirPath, std::string* why) {
    removal.armed = 0;
    closeFd(workFiles.areaFd);
    closeFd(workFiles.workDirFd);
    workFiles.areaName.clear();

    // From before the folder is made until its removal is armed, a terminating signal waits, so
    // that none finds the folder made and not yet recorded.
    const sigset_t terminating = terminatingSignals();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &terminating, &previous);
    installTerminatingSignalHandlers(terminating);
    std::string reason;
    const bool made = makeWorkArea(workDirPath, reason);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (why) *why = reason;
    return made;
}

void removeWorkAreaNow() {
    if (!removal.armed) return;
    int failure = removeEntries(removal.areaFd);
    // The name goes only while it still stands for the run's own folder: a folder that someone
    // else put under it after renaming the run's away is not the run's to remove.
    const int folderFailure = unlinkIfSameFile(removal.workDirFd, removal.name, removal.id, AT_REMOVEDIR);
    if (failure == 0) failure = folderFailure;
    removal.armed = 0;
    if (failure) sayFolderStays(failure);
}

void removeWorkArea() {
    deleteWorkFiles(workFiles.workFileNames);
    deleteWorkFiles(workFiles.dumpFileNames);
    workFiles.workFileNames.clear();
    workFiles.dumpFileNames.clear();
    // Anything else in the folder is the run's own too (a name the file system folded into
    // another): the folder goes whole.
    removeWorkAreaNow();
}

void keepWorkArea() { removal.armed = 0; }

bool isUsableWorkFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos) return false;
    if (name.find('\0') != std::string::npos) return false;
    return name.size() <= NAME_MAX;
}

std::FILE* createWorkFile(const std::string& name, WorkFileKind kind, WorkFileOutcome* outcome) {
    WorkFileOutcome unused;
    WorkFileOutcome& result = outcome ? *outcome : unused;
    result = WORK_FILE_NAME_UNUSABLE;
    if (!isUsableWorkFileName(name)) return nullptr;
    // Nobody else can put anything in the private folder: a name that is there already is a
    // file of this run.
    int fd = ::openat(workFiles.areaFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::openat(workFiles.areaFd, name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (created && fileModeMasked && ::fchmod(fd, 0600) != 0) {
        // A file the run could not read back: not a work file.
        const int err = errno;
        ::close(fd);
        ::unlinkat(workFiles.areaFd, name.c_str(), 0);
        errno = err;
        fd = -1;
    }
    if (fd < 0) {
        // A name too long for this file system, or with characters it does not take.
        const bool unusable = errno == ENAMETOOLONG || errno == EINVAL || errno == EILSEQ;
        result = unusable ? WORK_FILE_NAME_UNUSABLE : WORK_FILE_FAILED;
        return nullptr;
    }
    rememberFileName(kind, name);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        result = WORK_FILE_FAILED;
        return nullptr;
    }
    result = WORK_FILE_CREATED;
    return f;
}

WorkFileBytes loadWorkFile(const std::string& name, uint64_t maxSize) {
    const int fd = ::openat(workFiles.areaFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failWorkFile("opening", name, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) failWorkFile("reading", name, errno);
    if (st.st_size < 0 || uint64_t(st.st_size) > maxSize) failWorkFile("loading", name, EFBIG);
    WorkFileBytes file;
    file.size = uint64_t(st.st_size);
    const size_t size = size_t(file.size);
    if (size && takeMapping()) {
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped != MAP_FAILED) {
            ::close(fd);
            file.bytes = std::shared_ptr<const uint8_t[]>(static_cast<const uint8_t*>(mapped),
                                                          [size](const uint8_t* p) { ::munmap(const_cast<uint8_t*>(p), size); });
            return file;
        }
    }
    // Not zero-filled first: every byte is read from the file or the run ends.
    std::shared_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    uint64_t got = 0;
    if (!readFileAt(fd, 0, bytes.get(), size, got)) failWorkFile("reading", name, errno);
    if (got != size) failWorkFile("reading", name, EIO);
    ::close(fd);
    file.bytes = std::move(bytes);
    return file;
}

[[noreturn]] void failWorkFile(const char* step, const std::string& name, int err) {
    std::string what = std::string(step) + " the work file " + name;
    if (err) what += std::string(": ") + std::strerror(err);
    failCheck(what.c_str());
}

void discardWorkFile(const std::string& name, WorkFileKind kind) {
    if (workFiles.areaFd >= 0) ::unlinkat(workFiles.areaFd, name.c_str(), 0);
    FileNameList names = fileNamesOf(kind);
    names.list.erase(std::remove(names.list.begin(), names.list.end(), name), names.list.end());
    names.set.erase(name);
}

void deleteWorkFiles(const std::vector<std::string>& names) {
    if (workFiles.areaFd < 0) return;
    for (const std::string& name : names) ::unlinkat(workFiles.areaFd, name.c_str(), 0);
}
