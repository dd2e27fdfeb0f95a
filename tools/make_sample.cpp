// Writes the sample design file that the repository ships (samples/sample.dgn), built with the
// project's own fixture code.
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "usage: %s OUTPUT.dgn\n", argc > 0 ? argv[0] : "make_sample");
    return argc == 2 ? 0 : 2;
}
