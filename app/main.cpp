// dgnprobe: writes a plain-text report about one DGN V8 design file.
#include "app/run.h"

int main(int argc, char** argv) { return runDgnprobe(argc, argv); }
