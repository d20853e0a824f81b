#ifndef QELIMPL_CONSOLE_GRAPHICS_MODE_H
#define QELIMPL_CONSOLE_GRAPHICS_MODE_H

namespace QELImpl {

// Keeps the text console from drawing over the frame: switches the console
// to graphics mode and restores its mode on destruction and on fatal
// signals. Does nothing where no console terminal can be opened.
class ConsoleGraphicsMode {
public:
    ConsoleGraphicsMode();
    ~ConsoleGraphicsMode();
    ConsoleGraphicsMode(const ConsoleGraphicsMode&) = delete;
    ConsoleGraphicsMode& operator=(const ConsoleGraphicsMode&) = delete;
};

} // namespace QELImpl

#endif
