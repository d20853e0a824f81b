// qel-bench-headless: the suite drawn offscreen, at 1280 x 720 unless the
// command line gives a size; it also renders the validation references.
#include "bench.h"

int main(int argc, char** argv) { return QELBench::run(argc, argv, 1280, 720); }
