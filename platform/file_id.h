// The identity of a file (its device and inode), so that two paths, or a path and an open
// descriptor, can be told to name one file whatever links lead to it.
#pragma once

#include <sys/stat.h>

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
