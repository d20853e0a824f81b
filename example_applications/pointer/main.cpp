// pointer: shows the board's mouse. Draws a square marker centred on the
// pointer over a plain background and prints one line per mouse event the
// engine reports, until interrupted (SIGINT or SIGTERM).
//
// Output lines:
//   Ready WIDTHxHEIGHT                   the mouse device is open; positions
//                                        run from 0 to WIDTH and 0 to HEIGHT
//   Event TYPE mask MASK position X Y    one per notification
//   Stopped                              after a clean shutdown

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "board_program.h"
#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"
#include "qel/graphics/gl.h"
#include "qel/graphics/gl_check.h"
#include "qel/system/input_device.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace {

// Half the marker's side: the marker covers position - 5 to position + 5.
const int kMarkerRadius = 5;
const float kBackground[3] = {0.0f, 64 / 255.0f, 128 / 255.0f};
const float kMarker[3] = {1.0f, 224 / 255.0f, 0.0f};

const char* typeName(Mouse::EventType type) {
    switch (type) {
    case Mouse::BUTTON_DOWN:
        return "BUTTON_DOWN";
    case Mouse::BUTTON_UP:
        return "BUTTON_UP";
    case Mouse::DRAG:
        return "DRAG";
    }
    return "UNKNOWN";
}

struct EventPrinter : Observer {
    Mouse* mouse = nullptr;
    void updateObserver(Subject*) override {
        const Mouse::Event& event = mouse->getCurrentEvent();
        printf("Event %s mask %u position %.0f %.0f\n", typeName(event.type), event.button_mask, event.position.x,
               event.position.y);
    }
};

void drawFrame(Context* context, Mouse* mouse) {
    int width = (int)context->getWidth();
    int height = (int)context->getHeight();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Screen rows run downwards from the top, GL rows upwards from the
    // bottom. The position may equal the size, so the marker is clipped.
    int x = (int)mouse->getAxisPosition(InputDevice::X_AXIS);
    int row = height - 1 - (int)mouse->getAxisPosition(InputDevice::Y_AXIS);
    int left = x - kMarkerRadius < 0 ? 0 : x - kMarkerRadius;
    int right = x + kMarkerRadius > width - 1 ? width - 1 : x + kMarkerRadius;
    int bottom = row - kMarkerRadius < 0 ? 0 : row - kMarkerRadius;
    int top = row + kMarkerRadius > height - 1 ? height - 1 : row + kMarkerRadius;
    if (left <= right && bottom <= top) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(left, bottom, right - left + 1, top - bottom + 1);
        glClearColor(kMarker[0], kMarker[1], kMarker[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    checkGLError("drawFrame", "pointer/main.cpp", __LINE__);
}

int usage(const char* program) {
    printf("Usage: %s [-w WIDTH] [-h HEIGHT]\n"
           "Draws a marker at the mouse pointer and prints every mouse event.\n"
           "The size defaults to the screen's. Stops on SIGINT or SIGTERM.\n",
           program);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    unsigned width, height;
    if (!BoardProgram::parseSize(argc, argv, width, height))
        return usage(argv[0]);
    BoardProgram::stopOn({SIGINT, SIGTERM});

    try {
        Managed<System> system(create_system_backend());
        // A size of 0 takes the screen's.
        Managed<Context> context(system->createContext(width, height));
        Managed<Mouse> mouse(system->createMouse(context));
        EventPrinter printer;
        printer.mouse = mouse;
        mouse->attach(&printer);
        printf("Ready %ux%u\n", context->getWidth(), context->getHeight());
        BoardProgram::runUntilStopped(context, [&] { drawFrame(context, mouse); });
        mouse->detach(&printer);
    } catch (const Exception& e) {
        printf("%s\n", e.getMessage().getCharString());
        return 1;
    }
    printf("Stopped\n");
    return 0;
}
