// Files of the work directory: created without following a symbolic link, only as regular
// files, and remembered so that nothing this run did not create is read back or deleted.
#include "platform/work_dir.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

WorkFileRegistry workFiles;

void resetWorkFiles() { workFiles = WorkFileRegistry(); }

bool isUsableWorkFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string::npos) return false;
    if (name.find('\0') != std::string::npos) return false;
    return name.size() <= NAME_MAX;
}

std::FILE* createWorkFile(const std::string& name) {
    if (!isUsableWorkFileName(name)) return nullptr;
    // O_NOFOLLOW: a symbolic link in the file's place is refused, not followed.
    // O_NONBLOCK: a FIFO in its place cannot block the run; it is refused below.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) ::close(fd);
    return f;
}

void deleteWorkFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) ::unlink(name.c_str());
}

void rememberFileName(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}
