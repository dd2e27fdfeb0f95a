// Reading a file by position: one loop of positioned reads for every reader of a whole file or
// of a span of it (the compound-file reader, loading of work files).
#pragma once

#include <cstdint>

// Reads up to len bytes at offset off of fd into out, going on after short and interrupted
// reads, until len bytes are in or the file ends. got is the number of bytes read. False on a
// read error.
bool readFileAt(int fd, uint64_t off, uint8_t* out, uint64_t len, uint64_t& got);
