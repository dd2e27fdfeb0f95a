// The run: the command line, the report file, the work directory, unpacking, loading, the
// report body, the thumbnail, the check-mode lines, the totals and the clean-up.
#pragma once

#include <cstdint>
#include <string>

// Exit code when the work directory cannot be entered (the shell sees 249).
constexpr int WORK_DIR_EXIT_CODE = -7;

// Runs dgnprobe with its command line and returns the process's exit code.
int runDgnprobe(int argc, char** argv);

// Reads a decimal argument as the formatted-input scan does; false when out of the 32-bit range.
bool readDecimalArgument(const char* text, int32_t& value);

void cleanUp();
void splitWord(uint16_t word, uint8_t& low, uint8_t& high);
void freeSpareList();
