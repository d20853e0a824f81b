// keys: shows the board's console keyboard. Draws a cell per key (the
// seven special keys in the top row, then the characters from ' ' to '~'
// sixteen to a row) and prints one line per key change the engine reports,
// until interrupted (SIGINT). SIGTERM is left to its default action, so
// that it ends the program through the engine's restore-on-signal path.
//
// Output lines:
//   Ready WIDTHxHEIGHT                 the keyboard is open
//   Key SPECIAL NAME pressed|released  NAME: SPACE RETURN LEFT RIGHT UP DOWN ESCAPE
//   Key CHAR C pressed|released        C: the character (letters in lower case)
//   Stopped                            after a clean shutdown
//
// Cells: grey while up, green while held; the key pressed last stays
// yellow once it is up.

#include <signal.h>

#include <cstdio>

#include "board_program.h"
#include "key_cells.h"
#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"
#include "qel/graphics/gl.h"
#include "qel/graphics/gl_check.h"
#include "qel/system/input_device.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace {

// Prints the key that changed since the last notification: the keyboard
// notifies once per change, after updating its states.
struct KeyPrinter : Observer {
    Keyboard* keyboard = nullptr;
    bool held[KeyCells::COUNT] = {};
    int last = -1;

    bool isHeld(int cell) {
        return cell < KeyCells::SPECIAL_COUNT ? keyboard->getSpecialKeyState((Keyboard::SpecialKey)cell)
                                              : keyboard->getCharacterKeyState(KeyCells::characterOf(cell));
    }
    void updateObserver(Subject*) override {
        for (int cell = 0; cell < KeyCells::COUNT; cell++) {
            bool now = isHeld(cell);
            if (now == held[cell])
                continue;
            held[cell] = now;
            if (now)
                last = cell;
            if (cell < KeyCells::SPECIAL_COUNT)
                printf("Key SPECIAL %s %s\n", KeyCells::specialName(cell), now ? "pressed" : "released");
            else
                printf("Key CHAR %c %s\n", KeyCells::characterOf(cell), now ? "pressed" : "released");
        }
    }
};

void fill(int x, int y, int width, int height, const unsigned char* colour) {
    glScissor(x, y, width, height);
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void drawFrame(Context* context, const KeyPrinter& printer) {
    int height = (int)context->getHeight();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(KeyCells::BACKGROUND[0] / 255.0f, KeyCells::BACKGROUND[1] / 255.0f,
                 KeyCells::BACKGROUND[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (int cell = 0; cell < KeyCells::COUNT; cell++) {
        KeyCells::Box box = KeyCells::boxOf(cell);
        const unsigned char* colour = printer.held[cell] ? KeyCells::HELD
                                      : cell == printer.last ? KeyCells::LAST
                                                             : KeyCells::UP;
        // Screen rows run downwards from the top, GL rows upwards.
        fill(box.x, height - box.y - KeyCells::SIDE, KeyCells::SIDE, KeyCells::SIDE, colour);
    }
    glDisable(GL_SCISSOR_TEST);
    checkGLError("drawFrame", "keys/main.cpp", __LINE__);
}

int usage(const char* program) {
    printf("Usage: %s [-w WIDTH] [-h HEIGHT]\n"
           "Shows the console keyboard's keys and prints every key change.\n"
           "The size defaults to the screen's. Stops on SIGINT.\n",
           program);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    unsigned width, height;
    if (!BoardProgram::parseSize(argc, argv, width, height))
        return usage(argv[0]);
    BoardProgram::stopOn({SIGINT});

    try {
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext(width, height));
        Managed<Keyboard> keyboard(system->createKeyboard());
        KeyPrinter printer;
        printer.keyboard = keyboard;
        keyboard->attach(&printer);
        printf("Ready %ux%u\n", context->getWidth(), context->getHeight());
        BoardProgram::runUntilStopped(context, [&] { drawFrame(context, printer); });
        keyboard->detach(&printer);
    } catch (const Exception& e) {
        printf("%s\n", e.getMessage().getCharString());
        return 1;
    }
    printf("Stopped\n");
    return 0;
}
