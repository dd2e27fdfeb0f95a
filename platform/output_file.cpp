// Output files of the run: opened through their folder's descriptor, a new file exclusively so
// that the run knows it made it, an existing one as it stands; refused when it is one of the
// run's inputs or, in a shared sticky folder, a link or a file of another user; emptied only
// once every check has passed.
#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int OUTPUT_OPEN_FLAGS = O_WRONLY | O_NOCTTY | O_CLOEXEC;

// A folder where others may put entries under any name and only their owners may remove them
// (such as /tmp): sticky and writable by group or others.
bool isSharedFolder(const struct stat& dir) {
    return (dir.st_mode & S_ISVTX) && (dir.st_mode & (S_IWGRP | S_IWOTH));
}

// Opens name in the folder: a new file exclusively (created is then set), else the entry that
// stands there. An entry that goes between the two opens is tried once more; a name that stands
// for nothing that can be opened without creating it (a link to a missing file) is opened with
// creation, as such an open does, and is not taken for a file of the run's.
int openOutputName(int dirFd, const char* name, int flags, bool& created) {
    created = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::openat(dirFd, name, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
        fd = ::openat(dirFd, name, flags);
        if (fd >= 0 || errno != ENOENT) return fd;
    }
    return ::openat(dirFd, name, flags | O_CREAT, 0666);
}

}  // namespace

void closeOutputFolder(OutputFile& file) {
    if (file.dirFd >= 0) ::close(file.dirFd);
    file.dirFd = -1;
}

void discardOutputFile(OutputFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    // A file whose identity could not be read was made by this open a moment ago: its name is
    // taken to stand for it.
    if (file.created && (file.dirFd >= 0 || file.dirFd == AT_FDCWD))
        unlinkIfSameFile(file.dirFd, file.name.c_str(), file.statKnown ? fileIdOf(file.st) : FileId(), 0);
    file.created = false;
    closeOutputFolder(file);
}

OutputOpenStatus openOutputFile(const std::string& path, bool noWait, bool holdFolder,
                                const std::vector<OutputInput>& inputs, OutputFile& out, std::string& why) {
    out = OutputFile();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat dir;
    bool folderKnown;
    if (holdFolder) {
        out.name = slash == std::string::npos ? path : path.substr(slash + 1);
        out.dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        folderKnown = out.dirFd >= 0 && ::fstat(out.dirFd, &dir) == 0;
    } else {
        out.name = path;
        out.dirFd = AT_FDCWD;
        folderKnown = ::stat(folder.c_str(), &dir) == 0;
    }
    if (!folderKnown) {
        why = std::strerror(errno);
        closeOutputFolder(out);
        return OUTPUT_FAILED;
    }
    const bool shared = isSharedFolder(dir);
    const int flags = OUTPUT_OPEN_FLAGS | (noWait ? O_NONBLOCK : 0) | (shared ? O_NOFOLLOW : 0);
    out.fd = openOutputName(out.dirFd, out.name.c_str(), flags, out.created);
    if (out.fd < 0) {
        const int err = errno;
        OutputOpenStatus status = OUTPUT_FAILED;
        if (noWait && err == ENXIO) {
            why = "a FIFO without a reader";
        } else if (shared && err == ELOOP) {
            why = "a symbolic link in a shared folder";
            status = OUTPUT_REFUSED;
        } else {
            why = std::strerror(err);
        }
        closeOutputFolder(out);
        return status;
    }

    const char* refusal = nullptr;
    int err = 0;
    if (::fstat(out.fd, &out.st) != 0) {
        err = errno;
    } else {
        out.statKnown = true;
        if (shared && out.st.st_uid != ::geteuid()) refusal = "a file of another user in a shared folder";
        for (const OutputInput& input : inputs)
            if (!refusal && sameFile(fileIdOf(out.st), input.id)) refusal = input.refusal;
    }
    if (!refusal && !err && noWait) {
        // Writes wait for a reader that is there, as they do for any file.
        const int fileFlags = ::fcntl(out.fd, F_GETFL);
        if (fileFlags < 0 || ::fcntl(out.fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) err = errno;
    }
    if (!refusal && !err && S_ISREG(out.st.st_mode) && ::ftruncate(out.fd, 0) != 0) err = errno;
    if (refusal || err) {
        why = refusal ? refusal : std::strerror(err);
        discardOutputFile(out);
        return refusal ? OUTPUT_REFUSED : OUTPUT_FAILED;
    }
    return OUTPUT_OPENED;
}
