#ifndef QELIMPL_LINUX_CONSOLE_KEYBOARD_H
#define QELIMPL_LINUX_CONSOLE_KEYBOARD_H

// Keyboard of the Linux console, read as characters from its terminal on a
// thread of its own. Depends on termios and, where the terminal is a
// virtual console, its keyboard-mode requests.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "qel/system/input_device.h"

namespace QELImpl {

// Reads the controlling terminal ("/dev/tty") unless given another one;
// throws Exception when there is no terminal to read. While it lives the
// terminal is unbuffered and silent (signal keys keep working); its
// attributes, and the keyboard mode of a virtual console, are put back on
// destruction and, before the signal takes its earlier course, on SIGINT,
// SIGTERM, SIGQUIT, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
// Keyboards on one terminal share that set-up; the last one restores it.
//
// A terminal reports presses only, so a key counts as held from its byte
// until none has come for the hold time (auto-repeat keeps it down). Arrows
// arrive as escape sequences; a lone ESC is the escape key. Letters are one
// key whatever their case. The callback and the observers are called on the
// reader thread, for special keys pressed and released (characters notify
// the observers only).
class LinuxConsoleKeyboard : public QEL::Keyboard {
public:
    static const int kDefaultHoldMilliseconds = 550;

    LinuxConsoleKeyboard();
    // Internal seam: reads the terminal at terminalPath.
    explicit LinuxConsoleKeyboard(QEL::String terminalPath, int holdMilliseconds = kDefaultHoldMilliseconds);
    ~LinuxConsoleKeyboard() override;

    QEL::String getClassName() const override;
    // A keyboard has no axes: 0, and 0.0 for any axis.
    int getAxisCount() override;
    float getAxisPosition(Axis axis) override;
    void setSpecialKeyCallback(SpecialKeyCallback callback) override;
    bool getSpecialKeyState(SpecialKey key) override;
    bool getCharacterKeyState(char key) override;

    void attach(QEL::Observer* observer) override;
    void detach(QEL::Observer* observer) override;
    void notify() override;

    // Keyboards alive in this process.
    static int getInstanceCount();

private:
    typedef std::chrono::steady_clock Clock;
    static const int kSpecialKeyCount = 7;
    static const int kCharacterCount = 128;
    // Slots 0..6 are the special keys, then one per character.
    static const int kKeyCount = kSpecialKeyCount + kCharacterCount;

    void run();
    void feed(unsigned char byte, Clock::time_point now);
    void press(int key, Clock::time_point now);
    void releaseExpired(Clock::time_point now);
    int nextTimeoutMilliseconds(Clock::time_point now);
    void report(int key, bool pressed);

    int fd;
    int stopPipe[2];
    int slot;
    std::chrono::milliseconds hold;
    std::atomic<SpecialKeyCallback> callback;
    std::recursive_mutex observerMutex;
    std::mutex stateMutex;
    bool held[kKeyCount];
    // Reader thread only.
    Clock::time_point heldUntil[kKeyCount];
    enum ParseState { NORMAL, ESCAPE, CSI, SS3 };
    ParseState parseState;
    unsigned sequenceLength;
    Clock::time_point escapeDeadline;
    std::thread reader;
};

} // namespace QELImpl

#endif
