// pointer: shows the board's mouse and touch panel. Draws a square marker
// centred on the pointer, and one on every finger with its id beside it,
// over a plain background; prints one line per mouse and touch event the
// engine reports, until interrupted (SIGINT or SIGTERM).
//
// Output lines:
//   No mouse: MESSAGE                    there is no mouse; touch still works
//   Ready WIDTHxHEIGHT                   the devices are open; positions
//                                        run from 0 to WIDTH and 0 to HEIGHT
//   Event TYPE mask MASK position X Y    one per mouse notification
//   Touch TYPE id ID position X Y        one per touch notification (DOWN,
//                                        MOVE, UP; X and Y to 0.1 pixel)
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
#include "qel/system/touch_screen.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace {

// Half the marker's side: the marker covers position - 5 to position + 5.
const int kMarkerRadius = 5;
const float kBackground[3] = {0.0f, 64 / 255.0f, 128 / 255.0f};
const float kMarker[3] = {1.0f, 224 / 255.0f, 0.0f};
const float kTouchMarker[3] = {1.0f, 1.0f, 1.0f};
// Ids are drawn in a 3x5 cell font, kDigitScale pixels a cell, starting
// kMarkerRadius + 3 pixels right of the finger, top-aligned with its marker.
const int kDigitScale = 2;
const unsigned short kDigitRows[10] = {
    // Five rows of three bits, the top row in the high bits.
    075557, 022222, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717,
};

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

const char* touchName(TouchScreen::EventType type) {
    switch (type) {
    case TouchScreen::TOUCH_DOWN:
        return "DOWN";
    case TouchScreen::TOUCH_MOVE:
        return "MOVE";
    case TouchScreen::TOUCH_UP:
        return "UP";
    }
    return "UNKNOWN";
}

struct TouchPrinter : Observer {
    TouchScreen* touch = nullptr;
    void updateObserver(Subject*) override {
        const TouchScreen::Event& event = touch->getCurrentEvent();
        printf("Touch %s id %d position %.1f %.1f\n", touchName(event.type), event.contact.id,
               event.contact.position.x, event.contact.position.y);
        fflush(stdout);
    }
};

struct EventPrinter : Observer {
    Mouse* mouse = nullptr;
    void updateObserver(Subject*) override {
        const Mouse::Event& event = mouse->getCurrentEvent();
        printf("Event %s mask %u position %.0f %.0f\n", typeName(event.type), event.button_mask, event.position.x,
               event.position.y);
    }
};

// Fills the screen rectangle of columns x0..x1 and rows y0..y1 (rows
// counted from the top), clipped to the context.
void fillRect(int width, int height, int x0, int y0, int x1, int y1, const float colour[3]) {
    // Screen rows run downwards from the top, GL rows upwards from the
    // bottom. Positions may equal the size, so rectangles are clipped.
    int left = x0 < 0 ? 0 : x0;
    int right = x1 > width - 1 ? width - 1 : x1;
    int top = y0 < 0 ? 0 : y0;
    int lowest = y1 > height - 1 ? height - 1 : y1;
    if (left > right || top > lowest)
        return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, height - 1 - lowest, right - left + 1, lowest - top + 1);
    glClearColor(colour[0], colour[1], colour[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void drawMarker(int width, int height, int x, int y, const float colour[3]) {
    fillRect(width, height, x - kMarkerRadius, y - kMarkerRadius, x + kMarkerRadius, y + kMarkerRadius, colour);
}

void drawNumber(int width, int height, int x, int y, int number, const float colour[3]) {
    char digits[16];
    int count = snprintf(digits, sizeof digits, "%d", number < 0 ? 0 : number);
    for (int d = 0; d < count; d++)
        for (int row = 0; row < 5; row++)
            for (int column = 0; column < 3; column++)
                if ((kDigitRows[digits[d] - '0'] >> ((4 - row) * 3 + (2 - column))) & 1) {
                    int left = x + (d * 4 + column) * kDigitScale, top = y + row * kDigitScale;
                    fillRect(width, height, left, top, left + kDigitScale - 1, top + kDigitScale - 1, colour);
                }
}

void drawFrame(Context* context, Mouse* mouse, TouchScreen* touch) {
    int width = (int)context->getWidth();
    int height = (int)context->getHeight();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(kBackground[0], kBackground[1], kBackground[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (mouse)
        drawMarker(width, height, (int)mouse->getAxisPosition(InputDevice::X_AXIS),
                   (int)mouse->getAxisPosition(InputDevice::Y_AXIS), kMarker);
    for (int i = 0; touch && i < touch->getContactCount(); i++) {
        const TouchScreen::Contact& contact = touch->getContact(i);
        int x = (int)contact.position.x, y = (int)contact.position.y;
        drawMarker(width, height, x, y, kTouchMarker);
        drawNumber(width, height, x + kMarkerRadius + 3, y - kMarkerRadius, contact.id, kTouchMarker);
    }
    checkGLError("drawFrame", "pointer/main.cpp", __LINE__);
}

int usage(const char* program) {
    printf("Usage: %s [-w WIDTH] [-h HEIGHT]\n"
           "Draws a marker at the mouse pointer and at every finger on the touch panel,\n"
           "and prints every mouse and touch event.\n"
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
        // A board may have a mouse, a touch panel or both. A touch panel
        // may also be plugged in later; more mice join the one found at
        // start as they are plugged in.
        Mouse* mouse = nullptr;
        try {
            mouse = system->createMouse(context);
        } catch (const Exception& e) {
            printf("No mouse: %s\n", e.getMessage().getCharString());
        }
        Managed<Mouse> mouseHolder(mouse);
        Managed<TouchScreen> touch(system->createTouchScreen(context));
        EventPrinter printer;
        printer.mouse = mouse;
        if (mouse)
            mouse->attach(&printer);
        TouchPrinter touchPrinter;
        touchPrinter.touch = touch;
        touch->attach(&touchPrinter);
        printf("Ready %ux%u\n", context->getWidth(), context->getHeight());
        fflush(stdout);
        BoardProgram::runUntilStopped(context, [&] { drawFrame(context, mouse, touch); });
        touch->detach(&touchPrinter);
        if (mouse)
            mouse->detach(&printer);
    } catch (const Exception& e) {
        printf("%s\n", e.getMessage().getCharString());
        return 1;
    }
    printf("Stopped\n");
    return 0;
}
