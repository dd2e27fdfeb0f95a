// End-to-end runs of the built dgnprobe: each sandbox is a fresh temporary folder holding a work
// directory (TEMP of the run) and a starting directory (the run's current directory at start).
// A run is started with fork/exec, without a shell, and returns its exit code, its standard
// output and error, the report bytes and the files left behind. A run can also be started
// without waiting (start) and finished later (finish), so that a test can watch it, signal it or
// run another beside it; and it can run under another user id.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/element_builder.h"

namespace fx {

struct E2eResult {
    int exitCode = -1;       // as the shell sees it (0 to 255); -1 when the run did not exit
    int termSignal = 0;      // the signal that ended the run; 0 when it exited
    std::string out, err;    // standard output and standard error
    bool reportExists = false;
    std::string report;      // bytes of the report file (argument 6)
    std::vector<std::string> workFilesAfter;   // names in the work directory, sorted
    std::vector<std::string> startFilesAfter;  // names in the starting directory, sorted
};

// How the run's environment holds TEMP.
enum class TempMode { WorkDir, Unset, Value };

struct E2eEnv {
    TempMode temp = TempMode::WorkDir;
    std::string tempValue;                                   // for TempMode::Value
    std::vector<std::pair<std::string, std::string>> extra;  // further variables
    long fileSizeLimit = 0;  // > 0: the largest file the run may write (RLIMIT_FSIZE); the run
                             // starts with SIGXFSZ at its default action, as from a shell
    uid_t uid = 0;           // > 0: the run switches to this user id (setresuid) before exec
    gid_t gid = 0;           // > 0: the run switches to this group id, with no further groups
    int fileMask = -1;       // >= 0: the run's umask
    long openFileLimit = 0;  // > 0: the most descriptors the run may hold (RLIMIT_NOFILE)
    int stdoutFd = -1;       // >= 0: the run's standard output is this descriptor of the test (a
                             // pipe, say) instead of the capture, which then stays empty
    std::vector<int> closedFds = {};  // of 0, 1 and 2: closed when the run starts
    std::vector<int> ignoredSignals = {};  // ignored when the run starts (every other signal is at
                                           // its default action)
    long cpuSeconds = 0;  // > 0: the soft limit on the run's processor time (RLIMIT_CPU); the
                          // hard limit is 60 s above it
    double cpuSpentBeforeExec = 0;  // processor time the started process spends before the exec,
                                    // which counts against that limit
};

// A run started by E2eSandbox::start and not finished yet.
struct E2eRun {
    pid_t pid = -1;
    std::string outPath, errPath, reportPath;  // the captures and the report (empty: none)
    bool waited = false;  // set with status by a test that reaped the process itself
    int status = 0;
};

class E2eSandbox {
public:
    E2eSandbox();
    ~E2eSandbox();
    E2eSandbox(const E2eSandbox&) = delete;
    E2eSandbox& operator=(const E2eSandbox&) = delete;

    const std::string& root() const { return root_; }    // holds work/, start/ and the captures
    const std::string& work() const { return work_; }    // TEMP of the run
    const std::string& start() const { return start_; }  // the run's starting directory

    // Writes bytes to path (relative paths are taken from root()); folders must exist.
    void put(const std::string& path, const Bytes& bytes) const;
    void put(const std::string& path, const std::string& text) const;

    // Runs binary with args (after the program's name). The report is argument 6, read from the
    // starting directory when relative.
    E2eResult run(const std::string& binary, const std::vector<std::string>& args, const E2eEnv& env = {}) const;
    // The same in two steps: start forks and execs and returns at once; finish waits for the
    // process (unless run.waited) and collects the result. Runs may overlap.
    E2eRun start(const std::string& binary, const std::vector<std::string>& args, const E2eEnv& env = {}) const;
    E2eResult finish(E2eRun& run) const;

    // Lets a run of another user reach the sandbox: root() searchable by all, start() owned by
    // uid and gid (the run writes its report there). The work directory is left as it is.
    void shareWith(uid_t uid, gid_t gid) const;

private:
    std::string root_, work_, start_;
    mutable unsigned runCount_ = 0;
};

// Runs body in a forked child under uid and gid (no further groups); the child exits with body's
// result, which is returned (-1 when the child did not exit).
int runAs(uid_t uid, gid_t gid, const std::function<int()>& body);

// Names of the run's private folders directly in workDir: directories "dgnprobe-" and six more
// characters, sorted.
std::vector<std::string> privateFolders(const std::string& workDir);

// Every file below dir (relative path -> content), folders as "path/" -> "".
std::map<std::string, std::string> snapshotTree(const std::string& dir);
// Names directly in dir, sorted; empty when dir cannot be read.
std::vector<std::string> listDir(const std::string& dir);
// Content of a file; empty when it cannot be read.
std::string readFileText(const std::string& path);
bool fileExists(const std::string& path);

#ifdef DGNPROBE_BINARY
inline E2eResult runDgnprobeIn(const E2eSandbox& box, const std::vector<std::string>& args, const E2eEnv& env = {}) {
    return box.run(DGNPROBE_BINARY, args, env);
}
inline E2eRun startDgnprobeIn(const E2eSandbox& box, const std::vector<std::string>& args, const E2eEnv& env = {}) {
    return box.start(DGNPROBE_BINARY, args, env);
}
#endif

}  // namespace fx
