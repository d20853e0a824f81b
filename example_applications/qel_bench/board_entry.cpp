// qel-bench on the board: DRM/KMS or the framebuffer, at the display's size
// unless the command line gives one.
#include "bench.h"

int main(int argc, char** argv) { return QELBench::run(argc, argv, 0, 0); }
