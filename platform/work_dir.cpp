// Files of the work directory: created without following a symbolic link, only as regular
// files, never over the report or the design file, and remembered so that nothing this run did
// not create is read back or deleted.
#include "platform/work_dir.h"

#include <cerrno>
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

static bool isProtected(const struct stat& st) {
    for (const auto& p : workFiles.protectedFiles)
        if (p.first == st.st_dev && p.second == st.st_ino) return true;
    return false;
}

// Errors of open() that say the name's place is taken by something not ours to replace, or that
// the name cannot be a file of this file system; every other error is a failure of the file
// system itself.
static bool isPlaceError(int err, const std::string& name) {
    switch (err) {
    case ELOOP:
    case EISDIR:
    case ENXIO:
    case ENAMETOOLONG:
    case ETXTBSY:
    case EINVAL:
    case EILSEQ:
        return true;
    case EACCES:
    case EPERM: {
        struct stat st;
        return ::lstat(name.c_str(), &st) == 0;  // an existing entry we may not write
    }
    default:
        return false;
    }
}

static int openNoFollow(const std::string& name, int extra) {
    // O_NOFOLLOW: a symbolic link in the file's place is refused, not followed.
    // O_NONBLOCK: a FIFO in its place cannot block the run; it is refused after the open.
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extra, 0644);
}

std::FILE* createWorkFileWithOutcome(const std::string& name, WorkFileOutcome& outcome) {
    outcome = WORK_FILE_NAME_UNUSABLE;
    if (!isUsableWorkFileName(name)) return nullptr;
    int fd = openNoFollow(name, 0);
    if (fd < 0) {
        outcome = isPlaceError(errno, name) ? WORK_FILE_NAME_UNUSABLE : WORK_FILE_FAILED;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || isProtected(st)) {
        ::close(fd);
        return nullptr;
    }
    if (st.st_nlink > 1) {
        // Truncating would change the file under its other names too: give this name a file
        // of its own instead.
        ::close(fd);
        if (::unlink(name.c_str()) != 0) return nullptr;
        fd = openNoFollow(name, O_EXCL);
        if (fd < 0) {
            outcome = isPlaceError(errno, name) ? WORK_FILE_NAME_UNUSABLE : WORK_FILE_FAILED;
            return nullptr;
        }
    } else if (st.st_size != 0) {
        // Only a file with content is truncated: truncating one just created makes the file
        // system treat it as replaced and write it out at its close, which the clean-up's
        // deletion then waits for.
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            outcome = WORK_FILE_FAILED;
            return nullptr;
        }
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        outcome = WORK_FILE_FAILED;
        return nullptr;
    }
    outcome = WORK_FILE_CREATED;
    return f;
}

std::FILE* createWorkFile(const std::string& name) {
    WorkFileOutcome outcome;
    return createWorkFileWithOutcome(name, outcome);
}

void protectFile(int fd) {
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) workFiles.protectedFiles.emplace_back(st.st_dev, st.st_ino);
}

void protectPath(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) workFiles.protectedFiles.emplace_back(st.st_dev, st.st_ino);
}

void keepFile(int fd) {
    struct stat kept;
    if (::fstat(fd, &kept) != 0) return;
    auto same = [&](const std::string& name) {
        struct stat st;
        return ::lstat(name.c_str(), &st) == 0 && st.st_dev == kept.st_dev && st.st_ino == kept.st_ino;
    };
    for (std::vector<std::string>* list : {&workFiles.workFileNames, &workFiles.dumpFileNames})
        list->erase(std::remove_if(list->begin(), list->end(), same), list->end());
}

void deleteWorkFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) ::unlink(name.c_str());
}

void rememberFileName(std::vector<std::string>& list, const std::string& name) {
    std::unordered_set<std::string>* set = &list == &workFiles.workFileNames   ? &workFiles.workFileNameSet
                                          : &list == &workFiles.dumpFileNames ? &workFiles.dumpFileNameSet
                                                                              : nullptr;
    if (!set) {
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
        return;
    }
    if (set->size() != list.size()) *set = std::unordered_set<std::string>(list.begin(), list.end());
    if (set->insert(name).second) list.push_back(name);
}
