/*
 * Shared scaffolding for the small board programs: parseSize accepts only -w and -h pairs, stopOn
 * installs requestStop for the given signals, and runUntilStopped draws, presents and sleeps 10 ms
 * per frame until that handler has set stopRequested.
 */
#include "board_program.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace BoardProgram {

namespace {
volatile sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }
} // namespace

bool parseSize(int argc, char** argv, unsigned& width, unsigned& height) {
    width = height = 0;
    for (int i = 1; i < argc; i++) {
        bool isWidth = strcmp(argv[i], "-w") == 0;
        // Any other word, or a flag with no value after it, rejects the whole command line.
        if ((!isWidth && strcmp(argv[i], "-h") != 0) || i + 1 >= argc)
            return false;
        int value = atoi(argv[++i]);
        if (value <= 0)
            return false;
        (isWidth ? width : height) = (unsigned)value;
    }
    return true;
}

void stopOn(std::initializer_list<int> signals) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    struct sigaction stop;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = requestStop;
    sigemptyset(&stop.sa_mask);
    for (int signal : signals)
        sigaction(signal, &stop, nullptr);
}

void runUntilStopped(QEL::Context* context, const std::function<void()>& drawFrame) {
    while (!stopRequested) {
        drawFrame();
        context->update();
        usleep(10000);
    }
}

} // namespace BoardProgram
