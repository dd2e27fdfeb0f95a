// The work directory and the files this run creates in it. Work files and dump files are
// created in the current directory (the work directory) without following a symbolic link that
// stands in their place, and only as regular files. The registry remembers every file this run
// created, so that loading reads and the clean-up deletes nothing else.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct WorkFileRegistry {
    std::vector<std::string> workFileNames;  // work files written by the unpacking, each once
    std::vector<std::string> dumpFileNames;  // per-model dump files, each once
};

extern WorkFileRegistry workFiles;
void resetWorkFiles();

// True when name can be a file of the work directory: not empty, not "." or "..", no "/", and
// within the file system's name length.
bool isUsableWorkFileName(const std::string& name);

// Creates (or replaces) name in the current directory for binary writing, refusing a symbolic
// link or anything but a regular file in its place. Null when it cannot be created.
std::FILE* createWorkFile(const std::string& name);

// Deletes the named files of the current directory; a file that cannot be deleted is passed over.
void deleteWorkFiles(const std::vector<std::string>& names);

// Adds name to list unless it is there already.
void rememberFileName(std::vector<std::string>& list, const std::string& name);
