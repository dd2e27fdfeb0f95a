// Opening an output file of the run (the report, the bitmap) for writing, with the checks that
// keep it from replacing what it must not: one of the run's inputs, or, in a folder that is
// sticky and writable by others, a file reached through a symbolic link or a file of another
// user. A file that the open itself created and that then cannot be used is removed again.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/file_id.h"

// A file the output must not be, and the reason given when it is ("it is the design file").
struct OutputInput {
    FileId id;
    const char* refusal = "";
};

// The output file as opened: the folder that holds it and the name in that folder, so that
// every later step (a removal above all) concerns the same entry; or, when the folder is not
// held, AT_FDCWD and the path.
struct OutputFile {
    int dirFd = -1;
    std::string name;
    int fd = -1;
    struct stat st = {};
    bool statKnown = false;  // st was read from fd
    bool created = false;    // the open made the file: nothing stood under the name before
};

enum OutputOpenStatus {
    OUTPUT_OPENED = 0,
    OUTPUT_REFUSED,  // it must not be written: a link or another user's file in a shared folder,
                     // or one of the inputs; the file stays as it was
    OUTPUT_FAILED,   // the system could not open or prepare it
};

// Opens path (relative to the current directory) for writing and empties a regular file, as
// fopen's "wb" does. noWait: a FIFO without a reader is not waited for (the open fails with
// "a FIFO without a reader"), and writes later wait as for any file. holdFolder: the folder is
// opened first and every step goes through it; otherwise the path is used, so that the open
// takes one descriptor alone. On OUTPUT_OPENED the caller owns out.fd and out.dirFd; otherwise
// both are closed, a file the open created is removed, and why holds the reason.
OutputOpenStatus openOutputFile(const std::string& path, bool noWait, bool holdFolder,
                                const std::vector<OutputInput>& inputs, OutputFile& out, std::string& why);

// Removes a file that openOutputFile created, while its name still stands for it (when its
// identity is known), and closes the descriptors. For a file that could not be used at all.
void discardOutputFile(OutputFile& file);

// Closes the folder's descriptor.
void closeOutputFolder(OutputFile& file);
