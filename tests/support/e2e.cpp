// Sandboxed runs of the built program through fork/exec, with standard output and error captured
// into files of the sandbox.
#include "tests/support/e2e.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
            out[prefix + name + "/"] = "";
            snapshotInto(full, prefix + name + "/", out);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = ::readlink(full.c_str(), target, sizeof target);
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
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

E2eSandbox::E2eSandbox() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dgnprobe-e2e-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    root_ = buf.data();
    work_ = root_ + "/work";
    start_ = root_ + "/start";
    ::mkdir(work_.c_str(), 0700);
    ::mkdir(start_.c_str(), 0700);
}

E2eSandbox::~E2eSandbox() { removeTree(root_); }

void E2eSandbox::put(const std::string& path, const Bytes& bytes) const {
    put(path, std::string(bytes.begin(), bytes.end()));
}

void E2eSandbox::put(const std::string& path, const std::string& text) const {
    std::string full = !path.empty() && path[0] == '/' ? path : root_ + "/" + path;
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
}

E2eResult E2eSandbox::run(const std::string& binary, const std::vector<std::string>& args, const E2eEnv& env) const {
    std::vector<std::string> argStore;
    argStore.push_back(binary);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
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

    std::string outPath = root_ + "/stdout.txt", errPath = root_ + "/stderr.txt";
    E2eResult result;
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = ::open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0 || ::chdir(start_.c_str()) != 0) ::_exit(127);
        if (env.fileSizeLimit > 0) {
            struct rlimit lim = {rlim_t(env.fileSizeLimit), rlim_t(env.fileSizeLimit)};
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(127);
        }
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = readFileText(outPath);
    result.err = readFileText(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    if (args.size() >= 6) {
        std::string reportPath = !args[5].empty() && args[5][0] == '/' ? args[5] : start_ + "/" + args[5];
        struct stat st;
        result.reportExists = ::lstat(reportPath.c_str(), &st) == 0;
        if (result.reportExists && S_ISREG(st.st_mode)) result.report = readFileText(reportPath);
    }
    result.workFilesAfter = listDir(work_);
    result.startFilesAfter = listDir(start_);
    return result;
}

}  // namespace fx
