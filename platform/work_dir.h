// The work directory and the files this run creates in it. Work files and dump files are
// created in the current directory (the work directory) without following a symbolic link that
// stands in their place, and only as regular files. The registry remembers every file this run
// created, so that loading reads and the clean-up deletes nothing else.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

struct WorkFileRegistry {
    std::vector<std::string> workFileNames;  // work files written by the unpacking, each once
    std::vector<std::string> dumpFileNames;  // per-model dump files, each once
    // Files that no work file may replace (the report, the design file): device and inode.
    std::vector<std::pair<dev_t, ino_t>> protectedFiles;
    // The names of the two lists as sets, so that remembering a name stays cheap however many
    // streams a design file has.
    std::unordered_set<std::string> workFileNameSet, dumpFileNameSet;
};

extern WorkFileRegistry workFiles;
void resetWorkFiles();

// True when name can be a file of the work directory: not empty, not "." or "..", no "/" and no
// NUL, and within the file system's name length.
bool isUsableWorkFileName(const std::string& name);

// Why createWorkFileWithOutcome gave no file.
enum WorkFileOutcome {
    WORK_FILE_CREATED = 0,
    WORK_FILE_NAME_UNUSABLE,  // the name cannot be a file here, or its place holds something that
                              // is not ours to replace (a link, a directory, a protected file)
    WORK_FILE_FAILED,         // the file system refused (no space, read-only, no permission...)
};

// Creates (or replaces) name in the current directory for binary writing, refusing a symbolic
// link or anything but a regular file in its place. A regular file of that name with further
// hard links is unlinked first, so that its other names keep their content. Null when it cannot
// be created; outcome says why.
std::FILE* createWorkFileWithOutcome(const std::string& name, WorkFileOutcome& outcome);
std::FILE* createWorkFile(const std::string& name);

// Remembers the file open as fd (or at path) as one no work file may replace.
void protectFile(int fd);
void protectPath(const std::string& path);

// Takes every name that stands for the file open as fd off the lists of files the clean-up
// deletes: a file the user asked for (the bitmap) stays, even when it was named like a work file.
void keepFile(int fd);

// Deletes the named files of the current directory; a file that cannot be deleted is passed over.
void deleteWorkFiles(const std::vector<std::string>& names);

// Adds name to list unless it is there already (for the registry's two lists, through their
// sets, rebuilt whenever a list was changed directly).
void rememberFileName(std::vector<std::string>& list, const std::string& name);
