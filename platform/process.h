// What a run sets up in its process before it opens any file: the standard descriptors held
// open, so that no file of the run takes their numbers, and a write past the file-size limit
// made a failed write instead of a signal that kills the run before it can clean up.
#pragma once

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed. False when one of them
// stays closed.
bool holdStandardDescriptors();

// Ignores SIGXFSZ: a write past the file-size limit then fails with EFBIG and takes the run's
// path for a file that cannot be written whole.
void ignoreFileSizeSignal();
