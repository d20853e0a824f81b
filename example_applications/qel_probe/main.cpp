// qel-probe [--json]: prints what the board offers for showing frames, for
// a board's first minutes: DRM cards with their connectors, modes, CRTCs
// and planes, the framebuffer device, EGL and OpenGL ES; with --json as
// one line of JSON.

#include <cstdio>
#include <cstring>

#include "probe.h"

int main(int argc, char** argv) {
    bool json = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--json") == 0)
            json = true;
        else {
            fprintf(stderr, "Usage: %s [--json]\n", argv[0]);
            return 1;
        }
    }
    nlohmann::json board = probeBoard();
    if (json)
        printf("%s\n", board.dump().c_str());
    else
        fputs(describeBoard(board).c_str(), stdout);
    return 0;
}
