// Inside the test VM: frames of known colours presented on the board's
// display path, each read back with QEL::readPresentedFrame. Prints
// "QEL-READBACK: ok WIDTHxHEIGHT", or the first pixel that differs.
// frame_readback SOAK: then presents SOAK cleared frames, a soak of the
// path itself with next to no rendering.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qel/exceptions/exception.h"
#include "qel/graphics/presented_frame.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"

using namespace QEL;

int main(int argc, char** argv) {
    try {
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext(640, 480));
        const unsigned w = context->getWidth(), h = context->getHeight();

        std::vector<unsigned char> frame((size_t)w * h * 4);
        const unsigned char colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {32, 64, 192}};
        for (const auto& c : colours) {
            // The colour in GL's lower left quarter, which is the picture's
            // lower left: rows and sides come back the right way round.
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, (GLsizei)(w / 2), (GLsizei)(h / 2));
            glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            context->update();
            readPresentedFrame(context, frame.data());
            for (unsigned y = 0; y < h; y++)
                for (unsigned x = 0; x < w; x++) {
                    const bool inside = x < w / 2 && y >= h - h / 2;
                    const unsigned char* p = &frame[((size_t)y * w + x) * 4];
                    for (int i = 0; i < 3; i++)
                        if (p[i] != (inside ? c[i] : 0)) {
                            printf("QEL-READBACK: %u,%u is %d,%d,%d\n", x, y, p[0], p[1], p[2]);
                            return 1;
                        }
                }
        }
        printf("QEL-READBACK: ok %ux%u\n", w, h);
        fflush(stdout);
        // After the read-backs, so the soak's memory samples see no
        // first-time costs of theirs.
        const long soak = argc > 1 ? atol(argv[1]) : 0;
        for (long i = 0; i < soak; i++) {
            glClearColor((float)(i % 256) / 255.0f, 0.25f, 0.5f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            context->update();
        }
    } catch (const Exception& e) {
        printf("QEL-READBACK: %s\n", e.getMessage().getCharString());
        return 1;
    }
    return 0;
}
