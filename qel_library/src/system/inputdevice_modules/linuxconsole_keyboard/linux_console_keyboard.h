#ifndef QELIMPL_LINUX_CONSOLE_KEYBOARD_H
#define QELIMPL_LINUX_CONSOLE_KEYBOARD_H

// Keyboard of the Linux console, read as characters from its terminal on a
// thread of its own. Depends on termios and, where the terminal is a
// virtual console, its keyboard-mode requests.

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "qel/system/input_device.h"

namespace QELImpl {

// Reads the controlling terminal ("/dev/tty"), or the foreground virtual
// console ("/dev/tty0") where the program has none, unless given another
// terminal; throws Exception when there is no terminal to read. While it
// lives the terminal is unbuffered and silent (signal keys keep working);
// its attributes, and the keyboard mode of a virtual console, are put back
// on destruction and on fatal signals (FatalSignalRestore). Keyboards on
// one terminal share that set-up; the last one restores it.
//
// A terminal reports presses only, so a key counts as held from its byte
// until none has come for the hold time (auto-repeat keeps it down). Arrows
// arrive as escape sequences; a lone ESC is the escape key. Letters are one
// key whatever their case.
//
// The terminal is read on a thread of its own, but presses and releases
// reach the program only in update(), on the caller's thread, like the
// mouse's events: the key states change there, the callback is called for
// special keys and the observers are notified for every key. The board
// system calls update() once per presented frame.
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
    // Delivers the presses and releases read since the last call; returns
    // how many.
    virtual int update();

    // Keyboards alive in this process.
    static int getInstanceCount();

private:
    typedef std::chrono::steady_clock Clock;
    static const int kSpecialKeyCount = 7;
    static const int kCharacterCount = 128;
    // Slots 0..6 are the special keys, then one per character.
    static const int kKeyCount = kSpecialKeyCount + kCharacterCount;
    // Reports waiting for update(); more are summed up as a state change.
    static const size_t kQueueLength = 256;
    struct Report {
        int key;
        bool pressed;
    };

    void run();
    void feed(unsigned char byte, Clock::time_point now);
    void press(int key, Clock::time_point now);
    void releaseExpired(Clock::time_point now);
    int nextTimeoutMilliseconds(Clock::time_point now);
    // Caller holds stateMutex.
    void report(int key, bool pressed);
    int deliver(int key, bool pressed);

    int fd;
    int stopPipe[2];
    int slot;
    std::chrono::milliseconds hold;
    SpecialKeyCallback callback;
    // The states update() delivered.
    bool state[kKeyCount];
    // Shared with the reader thread.
    std::mutex stateMutex;
    bool held[kKeyCount];
    std::vector<Report> queue;
    bool overflowed;
    // update() only.
    std::vector<Report> delivering;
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
