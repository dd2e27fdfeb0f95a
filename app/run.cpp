// The run driver (to be filled in).
#include "app/run.h"

#include <cstdio>

int runDgnprobe(int argc, char**) {
    if (argc < 7) {
        std::printf("Usage is dgnprobe v8dgnfilename levelname color weight style outfile [bitmapfile]. Exit...\n");
        return -1;
    }
    return 0;
}
bool readDecimalArgument(const char*, int32_t& value) {
    value = 0;
    return true;
}
void cleanUp() {}
void splitWord(uint16_t word, uint8_t& low, uint8_t& high) {
    low = uint8_t(word & 0xFF);
    high = uint8_t(word >> 8);
}
void freeSpareList() {}
