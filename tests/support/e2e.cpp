// Sandboxed runs of the built program through fork/exec, with standard output and error captured
// into files of the sandbox.
#include "tests/support/e2e.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fx {

namespace {

// lstat means a symbolic link is unlinked, not followed, so removal never leaves the sandbox.
// Errors are ignored.
void removeTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        for (const std::string& name : listDir(path)) removeTree(path + "/" + name);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

void snapshotInto(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& out) {
    for (const std::string& name : listDir(dir)) {
        std::string full = dir + "/" + name;
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // A folder gets its own "name/" key with empty content, so even empty folders show up
            // in the snapshot.
            out[prefix + name + "/"] = "";
            snapshotInto(full, prefix + name + "/", out);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = ::readlink(full.c_str(), target, sizeof target);
            // readlink does not NUL-terminate, so only the n bytes it returned are kept. A failed
            // readlink gives an empty target.
            out[prefix + name] = "link -> " + std::string(target, n > 0 ? size_t(n) : 0);
        } else {
            out[prefix + name] = readFileText(full);
        }
    }
}

}  // namespace

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (struct dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    // Sorted so that listings compare the same whatever order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> snapshotTree(const std::string& dir) {
    std::map<std::string, std::string> out;
    snapshotInto(dir, "", out);
    return out;
}

std::string readFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // If the file cannot be opened, the insertion copies nothing, and the empty string is
    // returned.
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) {
    struct stat st;
    // lstat means a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

E2eSandbox::E2eSandbox() {
    const char* base = std::getenv("TMPDIR");
    // Falls back to /tmp when TMPDIR is unset or empty.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dgnprobe-e2e-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    root_ = buf.data();
    work_ = root_ + "/work";
    start_ = root_ + "/start";
    ::mkdir(work_.c_str(), 0700);
    ::mkdir(start_.c_str(), 0700);
}

// Removes the whole sandbox, including anything runs left in work/ and start/.
E2eSandbox::~E2eSandbox() { removeTree(root_); }

void E2eSandbox::put(const std::string& path, const Bytes& bytes) const {
    put(path, std::string(bytes.begin(), bytes.end()));
}

void E2eSandbox::put(const std::string& path, const std::string& text) const {
    // Absolute paths are used as given. Anything else is joined to root_.
    std::string full = !path.empty() && path[0] == '/' ? path : root_ + "/" + path;
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    // The stream's state covers both a failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write " + full);
}

E2eResult E2eSandbox::run(const std::string& binary, const std::vector<std::string>& args, const E2eEnv& env) const {
    E2eRun r = start(binary, args, env);
    return finish(r);
}

namespace {

// Gives up every group but gid and takes gid and uid as real, effective and saved ids.
bool switchIds(uid_t uid, gid_t gid) {
    // The group switch comes before the user switch, since once the uid is dropped, setgroups and
    // setresgid would no longer be allowed. An id of 0 means that id is left unchanged.
    if (gid > 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0)) return false;
    if (uid > 0 && ::setresuid(uid, uid, uid) != 0) return false;
    return true;
}

}  // namespace

E2eRun E2eSandbox::start(const std::string& binary, const std::vector<std::string>& args, const E2eEnv& env) const {
    // argStore owns the strings, so the argv pointers stay valid up to execve. argv[0] is both the
    // program's name and the exec path.
    std::vector<std::string> argStore;
    argStore.push_back(binary);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // Every inherited TEMP is dropped. TempMode::Unset therefore leaves the run without one.
        if (v.rfind("TEMP=", 0) == 0) continue;
        bool replaced = false;
        for (const auto& kv : env.extra)
            if (v.rfind(kv.first + "=", 0) == 0) replaced = true;
        if (!replaced) envStore.push_back(v);
    }
    if (env.temp == TempMode::WorkDir) envStore.push_back("TEMP=" + work_);
    if (env.temp == TempMode::Value) envStore.push_back("TEMP=" + env.tempValue);
    for (const auto& kv : env.extra) envStore.push_back(kv.first + "=" + kv.second);
    std::vector<char*> envp;
    for (std::string& v : envStore) envp.push_back(v.data());
    envp.push_back(nullptr);

    E2eRun run;
    // runCount_ is mutable so const runs can still number their captures: stdout-0.txt, then
    // stdout-1.txt, and so on. Overlapping runs never share a file.
    const std::string n = std::to_string(runCount_++);
    run.outPath = root_ + "/stdout-" + n + ".txt";
    run.errPath = root_ + "/stderr-" + n + ".txt";
    // args[5] is the sixth argument. A relative path is resolved against start_, because the child
    // changes into that directory.
    if (args.size() >= 6) run.reportPath = !args[5].empty() && args[5][0] == '/' ? args[5] : start_ + "/" + args[5];
    // The captures are opened here, so that a run of another user needs no access to root().
    int o = ::open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // O_CLOEXEC keeps these descriptors out of children forked for other runs. dup2 gives this
    // child its own copies without the flag.
    int e = ::open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (o < 0 || e < 0 || in < 0) throw std::runtime_error("cannot open the captures of a run");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Standard output first, so that a given descriptor 0 or 2 is taken before it is
        // replaced; dup2 onto itself keeps close-on-exec, so a given 1 has the flag cleared.
        const int out = env.stdoutFd >= 0 ? env.stdoutFd : o;
        // A failed setup step exits with 127, the same code a failed exec gives.
        if (out == 1 ? ::fcntl(1, F_SETFD, 0) < 0 : ::dup2(out, 1) < 0) ::_exit(127);
        if (::dup2(in, 0) < 0 || ::dup2(e, 2) < 0) ::_exit(127);
        // These descriptors are closed after the dups, so the closed ones remain closed in the
        // run.
        for (int fd : env.closedFds) ::close(fd);
        // Nothing else the test process holds (a test runner may pass on descriptors of its own)
        // reaches the run, so that it starts with the standard descriptors alone.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // The run starts with the default action of every signal it may be sent (but those the
        // test asks to be ignored) and none blocked, whatever the test runner's shell left
        // ignored.
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
        for (int sig : env.ignoredSignals) ::signal(sig, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The run's current directory is start_, which is where relative report paths end up.
        if (::chdir(start_.c_str()) != 0) ::_exit(127);
        if (env.fileSizeLimit > 0) {
            // Soft and hard limits are equal, so the run cannot raise the limit again.
            struct rlimit lim = {rlim_t(env.fileSizeLimit), rlim_t(env.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(127);
        }
        if (env.openFileLimit > 0) {
            struct rlimit lim = {rlim_t(env.openFileLimit), rlim_t(env.openFileLimit)};
            if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(127);
        }
        // A signal whose default action dumps core (SIGQUIT, SIGXCPU) writes no core file into
        // the work directory, whatever limit the test runner has.
        const struct rlimit noCore = {0, 0};
        if (::setrlimit(RLIMIT_CORE, &noCore) != 0) ::_exit(127);
        // Processor time counts from the fork, so that time spent here brings the limit closer.
        for (struct timespec used = {0, 0}; used.tv_sec + used.tv_nsec / 1e9 < env.cpuSpentBeforeExec;)
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        if (env.cpuSeconds > 0) {
            // At the soft limit the kernel sends SIGXCPU. At the hard limit, 60 seconds later, it
            // sends SIGKILL.
            struct rlimit lim = {rlim_t(env.cpuSeconds), rlim_t(env.cpuSeconds + 60)};
            if (::setrlimit(RLIMIT_CPU, &lim) != 0) ::_exit(127);
        }
        if (env.fileMask >= 0) ::umask(mode_t(env.fileMask));
        // The ids switch last, after every other setup step and just before exec.
        if (!switchIds(env.uid, env.gid)) ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(o);
    ::close(e);
    ::close(in);
    // The parent has already closed its copies of the captures. Only the child writes to them.
    run.pid = pid;
    return run;
}

E2eResult E2eSandbox::finish(E2eRun& run) const {
    E2eResult result;
    if (!run.waited) {
        // Retries waitpid when a signal interrupts it. waited stops a process that was already
        // reaped, by a test or by an earlier finish, from being waited for twice.
        while (::waitpid(run.pid, &run.status, 0) < 0 && errno == EINTR) {
        }
        run.waited = true;
    }
    // Exactly one of exitCode and termSignal is filled in. The other keeps its default of -1 or 0.
    if (WIFEXITED(run.status)) result.exitCode = WEXITSTATUS(run.status);
    if (WIFSIGNALED(run.status)) result.termSignal = WTERMSIG(run.status);
    result.out = readFileText(run.outPath);
    // The captures are removed once read, so root() holds no leftovers from finished runs.
    result.err = readFileText(run.errPath);
    ::unlink(run.outPath.c_str());
    ::unlink(run.errPath.c_str());
    if (!run.reportPath.empty()) {
        struct stat st;
        result.reportExists = ::lstat(run.reportPath.c_str(), &st) == 0;
        // lstat means a symbolic link counts as existing, but only a regular file is read.
        if (result.reportExists && S_ISREG(st.st_mode)) result.report = readFileText(run.reportPath);
    }
    result.workFilesAfter = listDir(work_);
    result.startFilesAfter = listDir(start_);
    return result;
}

void E2eSandbox::shareWith(uid_t uid, gid_t gid) const {
    // Mode 0711 lets other users pass through root_ without listing it. Only start_ changes owner.
    if (::chmod(root_.c_str(), 0711) != 0 || ::chown(start_.c_str(), uid, gid) != 0)
        throw std::runtime_error("cannot share the sandbox " + root_);
}

int runAs(uid_t uid, gid_t gid, const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // 126 reports a failed id switch. A body that returns 126 looks the same.
        if (!switchIds(uid, gid)) ::_exit(126);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> privateFolders(const std::string& workDir) {
    std::vector<std::string> folders;
    for (const std::string& name : listDir(workDir)) {
        struct stat st;
        // 15 is the 9 characters of "dgnprobe-" plus 6 more. lstat means a symbolic link to a
        // directory is not counted.
        if (name.size() == 15 && name.rfind("dgnprobe-", 0) == 0 && ::lstat((workDir + "/" + name).c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode))
            folders.push_back(name);
    }
    return folders;
}

}  // namespace fx
