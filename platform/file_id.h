// The identity of a file (its device and inode), so that two paths, or a path and an open
// descriptor, can be told to name one file whatever links lead to it; and the removal of a name
// only while it still stands for the file the run made.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

struct FileId {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

inline FileId fileIdOf(const struct stat& st) { return FileId{true, st.st_dev, st.st_ino}; }

// True when both are known and are the same file.
inline bool sameFile(const FileId& a, const FileId& b) {
    return a.known && b.known && a.dev == b.dev && a.ino == b.ino;
}

// Removes name from the folder dirFd (flags as for unlinkat) while it still stands for the file
// id; an unknown id takes the name as it stands. 0 when it was removed, is gone or now stands for
// another file; otherwise the system's reason. Async-signal-safe.
inline int unlinkIfSameFile(int dirFd, const char* name, const FileId& id, int flags) {
    if (id.known) {
        struct stat named;
        if (::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
        if (!sameFile(fileIdOf(named), id)) return 0;
    }
    return ::unlinkat(dirFd, name, flags) == 0 || errno == ENOENT ? 0 : errno;
}
