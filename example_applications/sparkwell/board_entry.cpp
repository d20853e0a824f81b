// sparkwell on the board: draws through the framebuffer backend.
#include "sparkwell.h"

int main(int argc, char** argv) { return Sparkwell::run(argc, argv); }
