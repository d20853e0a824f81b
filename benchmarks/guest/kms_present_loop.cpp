// kms_present_loop [FRAMES]: the board backend's present loop at its
// simplest, for comparison with Debian's kmscube in the test VM. Clears and
// draws one quad per frame for FRAMES frames (200 by default) on a context
// of the display's size, and prints
//
//   Presented FRAMES frames in SECONDS s: FPS fps
//
// timed from the first presented frame to the last (FPS counts the frames
// after the first), or an exception's message and status 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"
#include "qel/graphics/gl_check.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace {

const char* const VS = "attribute vec4 POSITION;\n"
                       "void main() { gl_Position = POSITION; }\n";
const char* const FS = "precision mediump float;\n"
                       "uniform vec4 colour;\n"
                       "void main() { gl_FragColor = colour; }\n";

} // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 200;
    if (frames < 2 || argc > 2) {
        printf("Usage: %s [FRAMES]\nDraws FRAMES (at least 2) frames of one quad and prints the rate.\n", argv[0]);
        return 1;
    }
    try {
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext(0, 0));
        Managed<Shader> vs(context->createShader(GL_VERTEX_SHADER, VS));
        Managed<Shader> fs(context->createShader(GL_FRAGMENT_SHADER, FS));
        Managed<Program> program(context->createProgram(vs, fs));
        const float quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
        Managed<Buffer> vertices(context->createBuffer(GL_ARRAY_BUFFER, sizeof quad, 8));
        vertices->setData(0, sizeof quad, quad);
        VertexElement element = {POSITION, GL_FLOAT, 2, 0, 0, false};
        Managed<VertexDeclaration> declaration(context->createVertexDeclaration(&element, 1));

        std::chrono::steady_clock::time_point first;
        for (int frame = 0; frame < frames; frame++) {
            float shade = (float)(frame % 64) / 63.0f;
            glClearColor(0.0f, 0.25f, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            context->setProgram(program);
            context->setUniform("colour", vec4(1.0f, shade, 0.0f, 1.0f));
            context->setVertexDeclaration(declaration);
            context->setVertexBuffer(0, vertices);
            context->drawArrays(GL_TRIANGLE_FAN, 0, 2);
            checkGLError("frame", "kms_present_loop.cpp", __LINE__);
            context->update();
            if (frame == 0)
                first = std::chrono::steady_clock::now();
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
        printf("Presented %d frames in %.3f s: %.2f fps\n", frames, seconds, (frames - 1) / seconds);
    } catch (const Exception& e) {
        printf("%s\n", e.getMessage().getCharString());
        return 1;
    }
    return 0;
}
