// The run's private work area and the files this run creates in it. The run makes a folder of
// its own inside the work directory (a fresh, unpredictable name, readable by its user alone)
// and creates every work file and dump file there, so that other users and other runs sharing
// the work directory can neither read, replace nor remove them. The registry remembers every
// file this run created, so that loading reads and the clean-up deletes nothing else.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/bytes.h"

struct WorkFileRegistry {
    std::vector<std::string> workFileNames;  // work files written by the unpacking, each once
    std::vector<std::string> dumpFileNames;  // per-model dump files, each once
    // The names of the two lists as sets, so that remembering a name stays cheap however many
    // streams a design file has.
    std::unordered_set<std::string> workFileNameSet, dumpFileNameSet;
    std::string areaName;  // the private folder, relative to the work directory; empty until made
    int workDirFd = -1;    // the work directory, which holds the private folder
    int areaFd = -1;       // the private folder: every work and dump file is opened through it
    // Loaded work files that may still be mapped into memory; -1 until it is taken from the
    // system's limit on mappings.
    int64_t mappingBudget = -1;
};

extern WorkFileRegistry workFiles;
// Empties the registry's lists. The work area stays as it is until createWorkArea makes the
// next one, which lets go of the last.
void resetWorkFiles();

// Prefix of the private folder's name; mkdtemp adds six characters.
constexpr const char WORK_AREA_PREFIX[] = "dgnprobe-";

// Makes the private folder inside the current directory (the work directory, named workDirPath
// in messages), mode 0700 whatever the umask, and arms its removal on every terminating signal
// from outside the program and on a failed check. False when it cannot be made or is refused (not
// the run's user's, its status or mode not to be had); a folder made and refused is removed, and
// why, when given, gets the reason. The folder of an earlier run in this process is let go of
// first, as it stands.
bool createWorkArea(const char* workDirPath = ".", std::string* why = nullptr);
// The clean-up of a completed run: deletes the listed work and dump files, then the folder.
void removeWorkArea();
// Removes every entry of the private folder and the folder itself, at once; the folder's name
// only while it still stands for the run's own folder. A folder or an entry that the system does
// not let go is said on the error stream, with the folder's path and the reason.
// Async-signal-safe: used by the signal handlers and by failed checks. Does nothing when no
// folder is armed.
void removeWorkAreaNow();
// A data stop keeps the run's files: the folder is no longer removed by a signal or a check.
void keepWorkArea();

// True when name can be a file of the work area: not empty, not "." or "..", no "/" and no
// NUL, and within the file system's name length.
bool isUsableWorkFileName(const std::string& name);

// Why createWorkFile gave no file.
enum WorkFileOutcome {
    WORK_FILE_CREATED = 0,
    WORK_FILE_NAME_UNUSABLE,  // the name cannot be a file of this file system
    WORK_FILE_FAILED,         // the file system refused (no space, I/O error, no folder...)
};

// Which of the registry's lists a created file goes on.
enum WorkFileKind { WORK_FILE, DUMP_FILE };

// Creates name in the private folder for binary writing, exclusively and mode 0600 (also under a
// umask that would take bits of it away); a name this
// run created already (two streams whose names map to one work file) is the run's own file,
// reopened and emptied. The name goes on the registry's list of its kind, once, as soon as the
// file exists. Null when it cannot be created; outcome, when given, says why.
std::FILE* createWorkFile(const std::string& name, WorkFileKind kind, WorkFileOutcome* outcome = nullptr);

// The bytes of a work file of this run, whole.
struct WorkFileBytes {
    std::shared_ptr<const uint8_t[]> bytes;
    uint64_t size = 0;

    ByteView view() const { return bytes ? ByteView(bytes.get(), size) : ByteView(); }
};

// Reads the named work file whole. Its pages are mapped read-only while the run has mappings to
// spare (the unpacking has just written them, so they are still in memory, and nothing of this
// run writes a loaded work file again); otherwise, or when mapping fails, the file is read into
// memory. A file that cannot be opened, is larger than maxSize or cannot be read whole ends the
// run through failWorkFile.
WorkFileBytes loadWorkFile(const std::string& name, uint64_t maxSize);

// Ends the run as a failed check: "STEP the work file NAME", with the system's reason when err
// is not 0.
[[noreturn]] void failWorkFile(const char* step, const std::string& name, int err = 0);

// Deletes a file this run created in the private folder and takes it off its list: a file that
// could not be written whole.
void discardWorkFile(const std::string& name, WorkFileKind kind);

// Deletes the named files of the private folder; a file that cannot be deleted is passed over.
void deleteWorkFiles(const std::vector<std::string>& names);
