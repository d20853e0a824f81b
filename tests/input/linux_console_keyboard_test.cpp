/*
 * Drives LinuxConsoleKeyboard through a pseudo-terminal: bytes written to the master are read by
 * the keyboard from the slave and turned into special keys and held characters. Nothing is
 * delivered until the test calls update(), which runs the special-key callback and the observers
 * on the test's thread. A key stays down for the hold time after its last byte, then goes up. The
 * tests also check that the slave is put in raw mode while any keyboard lives and is restored when
 * the last one goes, whether it is destroyed, the line hangs up, or a fatal signal ends a forked
 * child. They further check that non-terminals are refused without leaking, and that a queue
 * overflow still leaves the key states correct.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qel/exceptions/exception.h"
#include "qel/system/object_monitor.h"
#include "system/inputdevice_modules/linuxconsole_keyboard/linux_console_keyboard.h"
#include "test_support.h"

using namespace QEL;
using QELImpl::LinuxConsoleKeyboard;

namespace {

typedef Keyboard K;
// Hold time in milliseconds passed to most keyboards; waiting kHold + 100 lets any pressed key
// time out and be released.
const int kHold = 150;

// A pseudo-terminal: the test types into the master, the keyboard reads
// the slave, and `observer` (another descriptor on the slave) reads its
// attributes.
struct Pty {
    // -1 until opened; HungUpTerminalStillShutsDown closes it early and resets it to -1, which the
    // destructor checks.
    int master = -1;
    int observer = -1;
    std::string slavePath;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        // Without /dev/pts (a bare chroot) there is no slave: the test fails
        // on the expectations above rather than crashing here.
        const char* name = master >= 0 ? ptsname(master) : nullptr;
        slavePath = name ? name : "";
        // A second descriptor on the same slave, so tcgetattr sees the attributes the keyboard
        // changes.
        observer = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(observer, 0);
    }
    ~Pty() {
        close(observer);
        if (master >= 0)
            close(master);
    }
    void type(const std::string& bytes) {
        // ASSERT_EQ is usable here only because the method returns void; a short write fails the
        // test at once.
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    termios attributes() const {
        // Zeroed, so that a failed tcgetattr yields attributes that fail isRaw and sameAttributes
        // comparisons instead of undefined contents.
        termios t = {};
        EXPECT_EQ(tcgetattr(observer, &t), 0);
        return t;
    }
};

bool sameAttributes(const termios& a, const termios& b) {
    // Compares the four flag words and every control character; line speeds are not compared.
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return false;
    for (int i = 0; i < NCCS; i++)
        if (a.c_cc[i] != b.c_cc[i])
            return false;
    return true;
}

// Raw here means no canonical line editing, no echo, and a read returning after a single byte.
bool isRaw(const termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0 && t.c_cc[VMIN] == 1; }

// What the special-key callback saw, with the keyboard's own state at the
// moment of the call. Everything is delivered on this thread, by update().
struct CallbackLog {
    // Each callback's key and whether it was a press, in delivery order.
    std::vector<std::pair<K::SpecialKey, bool>> events;
    // The keyboard's getSpecialKeyState for that key, taken inside the callback; tests expect it
    // to already equal the pressed flag.
    std::vector<bool> stateAtCall;
    // Must be set by clear() before any callback runs, because recordKey dereferences it.
    LinuxConsoleKeyboard* keyboard = nullptr;

    void clear(LinuxConsoleKeyboard* k) {
        events.clear();
        stateAtCall.clear();
        keyboard = k;
    }
    // Keys of the presses (true) or releases (false), in the order they arrived.
    std::vector<K::SpecialKey> with(bool pressed) {
        std::vector<K::SpecialKey> keys;
        for (auto& e : events)
            if (e.second == pressed)
                keys.push_back(e.first);
        return keys;
    }
};
// Global because recordKey is passed as a plain function with no context of its own.
CallbackLog callbackLog;

void recordKey(K::SpecialKey key, bool pressed) {
    callbackLog.events.push_back({key, pressed});
    callbackLog.stateAtCall.push_back(callbackLog.keyboard->getSpecialKeyState(key));
}

// Pumps the keyboard, as a frame loop does, until the condition holds.
bool pumpUntil(LinuxConsoleKeyboard& keyboard, const std::function<bool()>& condition, int milliseconds = 2000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // update() runs once before the first check and again after each 2 ms sleep; false is returned
    // only if the condition still fails after the deadline.
    for (keyboard.update(); !condition(); keyboard.update()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void pumpFor(LinuxConsoleKeyboard& keyboard, int milliseconds) {
    // The condition never holds, so this pumps for the full time and discards the timeout result.
    pumpUntil(keyboard, [] { return false; }, milliseconds);
}

struct CountingObserver : Observer {
    int count = 0;
    // Counts notifications only, one per press or release the keyboard reports.
    void updateObserver(Subject*) override { count++; }
};

} // namespace

TEST(LinuxConsoleKeyboard, MapsTerminalInputToKeys) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<K::SpecialKey> presses;
        std::string characters; // held after the bytes, as typed
    };
    // Each case lists the special keys pressed and the characters that must be held afterwards;
    // for alt-x, the escape is a special key and the x is a held character.
    const Case cases[] = {
        {"up", "\x1b[A", {K::KEY_UP}, ""},
        {"down", "\x1b[B", {K::KEY_DOWN}, ""},
        {"right", "\x1b[C", {K::KEY_RIGHT}, ""},
        {"left", "\x1b[D", {K::KEY_LEFT}, ""},
        {"application-mode up", "\x1bOA", {K::KEY_UP}, ""},
        {"ctrl-left", "\x1b[1;5D", {K::KEY_LEFT}, ""},
        {"space", " ", {K::KEY_SPACE}, " "},
        {"return", "\r", {K::KEY_RETURN}, ""},
        {"line feed", "\n", {K::KEY_RETURN}, ""},
        {"keypad enter", "\x1bOM", {K::KEY_RETURN}, ""},
        {"lone escape", "\x1b", {K::KEY_ESCAPE}, ""},
        {"alt-x", "\x1bx", {K::KEY_ESCAPE}, "x"},
        {"escape then arrow", "\x1b\x1b[A", {K::KEY_ESCAPE, K::KEY_UP}, ""},
        {"delete key is no special key", "\x1b[3~", {}, ""},
        {"overlong sequence is dropped", "\x1b[" + std::string(40, '1') + "A", {}, ""},
        {"letters and digits", "aQ7", {}, "aQ7"},
        {"controls are ignored", "\x01\x7f", {}, ""},
    };
    Pty pty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh keyboard per case keeps states and callbacks apart, while the shared pty means
        // each case's bytes must be used up before the next keyboard is made.
        LinuxConsoleKeyboard keyboard(String(pty.slavePath.c_str()), kHold);
        callbackLog.clear(&keyboard);
        keyboard.setSpecialKeyCallback(recordKey);
        pty.type(c.bytes);
        for (char ch : c.characters) {
            EXPECT_TRUE(pumpUntil(keyboard, [&] { return keyboard.getCharacterKeyState(ch); })) << ch;
            // Typing a letter in one case also reports the other case as held; for example, typing
            // Q makes 'q' held too.
            if (ch >= 'a' && ch <= 'z') {
                EXPECT_TRUE(keyboard.getCharacterKeyState((char)(ch - 'a' + 'A')));
            }
            if (ch >= 'A' && ch <= 'Z') {
                EXPECT_TRUE(keyboard.getCharacterKeyState((char)(ch - 'A' + 'a')));
            }
        }
        size_t n = c.presses.size();
        // Every press should be followed by its release after the hold time, so 2n events are
        // awaited; with no presses, pumping past the hold time lets any stray event show.
        if (n)
            EXPECT_TRUE(pumpUntil(keyboard, [&] { return callbackLog.events.size() >= 2 * n; }));
        else
            pumpFor(keyboard, kHold + 100);
        EXPECT_EQ(callbackLog.with(true), c.presses);
        EXPECT_EQ(callbackLog.with(false).size(), n);
        for (size_t i = 0; i < callbackLog.events.size(); i++)
            EXPECT_EQ(callbackLog.stateAtCall[i], callbackLog.events[i].second);
    }
}

// Repeats come well inside the hold time, so the key stays down throughout
// even on a loaded machine, and goes up once they stop.
TEST(LinuxConsoleKeyboard, RepeatsKeepAKeyHeldUntilTheyStop) {
    // Repeats every 50 ms against a 500 ms hold: the sixth repeat comes at about 250 ms, so the
    // release can come no earlier than 250 + 500 = 750 ms after start.
    const int hold = 500, interval = 50, repeats = 6;
    Pty pty;
    LinuxConsoleKeyboard keyboard(String(pty.slavePath.c_str()), hold);
    callbackLog.clear(&keyboard);
    keyboard.setSpecialKeyCallback(recordKey);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; i++) {
        pty.type("\x1b[C");
        pumpFor(keyboard, interval);
        EXPECT_TRUE(keyboard.getSpecialKeyState(K::KEY_RIGHT));
    }
    // Allows 4000 ms for the release, well past the 750 ms minimum, to absorb a slow machine.
    EXPECT_TRUE(pumpUntil(keyboard, [] { return callbackLog.events.size() >= 2; }, 4000));
    auto heldFor = std::chrono::steady_clock::now() - start;
    EXPECT_GE(heldFor, std::chrono::milliseconds((repeats - 1) * interval + hold));
    EXPECT_FALSE(keyboard.getSpecialKeyState(K::KEY_RIGHT));
    // Six repeated byte sequences give exactly one press and one release.
    ASSERT_EQ(callbackLog.events.size(), 2u);
    EXPECT_EQ(callbackLog.events[0], std::make_pair(K::KEY_RIGHT, true));
    EXPECT_EQ(callbackLog.events[1], std::make_pair(K::KEY_RIGHT, false));
}

TEST(LinuxConsoleKeyboard, StatesOutOfRangeAreFalseAndThereAreNoAxes) {
    Pty pty;
    LinuxConsoleKeyboard keyboard(String(pty.slavePath.c_str()), kHold);
    EXPECT_EQ(std::string(keyboard.getClassName().getCharString()), "Keyboard (LinuxConsoleKeyboard)");
    EXPECT_EQ(keyboard.getAxisCount(), 0);
    EXPECT_EQ(keyboard.getAxisPosition(InputDevice::X_AXIS), 0.0f);
    // 7 and -1 fall outside the special-key values, and 0xe9 is a byte outside ASCII; all read as
    // not held, as does 'a', which was never typed.
    EXPECT_FALSE(keyboard.getSpecialKeyState((K::SpecialKey)7));
    EXPECT_FALSE(keyboard.getSpecialKeyState((K::SpecialKey)-1));
    EXPECT_FALSE(keyboard.getCharacterKeyState((char)0xe9));
    EXPECT_FALSE(keyboard.getCharacterKeyState('a'));
}

TEST(LinuxConsoleKeyboard, ObserversHearPressesAndReleases) {
    Pty pty;
    LinuxConsoleKeyboard keyboard(String(pty.slavePath.c_str()), kHold);
    CountingObserver observer;
    keyboard.attach(&observer);
    pty.type("z");
    // Nothing reaches the program before it pumps the keyboard.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(observer.count, 0);
    EXPECT_FALSE(keyboard.getCharacterKeyState('z'));
    EXPECT_TRUE(pumpUntil(keyboard, [&] { return observer.count == 2; })); // z down, z up
    keyboard.detach(&observer);
    pty.type("\r");
    pumpFor(keyboard, kHold + 100);
    EXPECT_EQ(observer.count, 2);
}

// Two keyboards share one terminal: raw mode survives the release of the second and is undone only
// when the first also goes. Then the descriptor count matches the start and ObjectMonitor reports
// no live object.
TEST(LinuxConsoleKeyboard, RestoresTheTerminalWhenTheLastKeyboardGoes) {
    Pty pty;
    const termios original = pty.attributes();
    ASSERT_FALSE(isRaw(original));
    int descriptors = openDescriptorCount();
    int before = LinuxConsoleKeyboard::getInstanceCount();
    {
        LinuxConsoleKeyboard first(String(pty.slavePath.c_str()), kHold);
        EXPECT_TRUE(isRaw(pty.attributes()));
        // Created with new and ended with release(), not delete, unlike the stack-allocated first.
        auto* second = new LinuxConsoleKeyboard(String(pty.slavePath.c_str()), kHold);
        EXPECT_EQ(LinuxConsoleKeyboard::getInstanceCount(), before + 2);
        pty.type("k\x1b[A"); // keys held at destruction
        // Either keyboard's reader may take the bytes.
        EXPECT_TRUE(pumpUntil(first, [&] {
            second->update();
            return first.getCharacterKeyState('k') || second->getCharacterKeyState('k');
        }));
        second->release();
        EXPECT_EQ(LinuxConsoleKeyboard::getInstanceCount(), before + 1);
        EXPECT_TRUE(isRaw(pty.attributes()));
    }
    EXPECT_EQ(LinuxConsoleKeyboard::getInstanceCount(), before);
    EXPECT_TRUE(sameAttributes(pty.attributes(), original));
    EXPECT_EQ(openDescriptorCount(), descriptors);
    EXPECT_FALSE(ObjectMonitor::anyAlive());
}

TEST(LinuxConsoleKeyboard, HungUpTerminalStillShutsDown) {
    Pty pty;
    {
        LinuxConsoleKeyboard keyboard(String(pty.slavePath.c_str()), kHold);
        // Closing the master hangs up the slave while the keyboard is alive; the sleep gives its
        // reader time to see the hangup before the destructor runs.
        close(pty.master);
        pty.master = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(LinuxConsoleKeyboard::getInstanceCount(), 0);
}

TEST(LinuxConsoleKeyboard, WithoutATerminalThrows) {
    TempDir dir;
    std::string file = dir.write("not-a-tty", "x");
    // A missing path, a regular file, /dev/null (a device that is no terminal) and a directory;
    // each must throw with its path in the message and leave no descriptor open.
    const std::string paths[] = {"/nonexistent-qel/tty", file, "/dev/null", dir.path()};
    int descriptors = openDescriptorCount();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        try {
            LinuxConsoleKeyboard keyboard(String(path.c_str()));
            ADD_FAILURE() << "constructed";
        } catch (const Exception& e) {
            EXPECT_EQ(messageOf(e), "No console to read the keyboard from: " + path);
        }
    }
    EXPECT_EQ(openDescriptorCount(), descriptors);
    EXPECT_EQ(LinuxConsoleKeyboard::getInstanceCount(), 0);
    EXPECT_FALSE(ObjectMonitor::anyAlive());

    // The default keyboard reads the controlling terminal, else the
    // foreground virtual console; a test run may have either.
    for (const char* path : {"/dev/tty", "/dev/tty0"}) {
        int tty = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (tty >= 0) {
            close(tty);
            GTEST_SKIP() << "this run can read " << path;
        }
    }
    try {
        LinuxConsoleKeyboard keyboard;
        ADD_FAILURE() << "constructed";
    } catch (const Exception& e) {
        // The message names /dev/tty0, the last path the default tries.
        EXPECT_EQ(messageOf(e), "No console to read the keyboard from: /dev/tty0");
    }
}

// A program that does not pump its keyboard for a long time loses no key:
// what did not fit the queue arrives as the change of state.
TEST(LinuxConsoleKeyboard, StatesStayRightWhenTheQueueOverflows) {
    // Each round types 36 characters and then waits hold + 80 ms without calling update(), so
    // every key is pressed and released unseen; after four rounds, one update must show 'q' held
    // and the earlier keys up.
    const int hold = 100;
    Pty pty;
    LinuxConsoleKeyboard keyboard(String(pty.slavePath.c_str()), hold);
    CountingObserver observer;
    keyboard.attach(&observer);
    std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    // 4 x 36 presses and as many releases: more than the queue holds.
    for (int round = 0; round < 4; round++) {
        pty.type(letters);
        std::this_thread::sleep_for(std::chrono::milliseconds(hold + 80));
    }
    pty.type("q");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    keyboard.update();
    EXPECT_TRUE(keyboard.getCharacterKeyState('q'));
    EXPECT_FALSE(keyboard.getCharacterKeyState('a'));
    EXPECT_FALSE(keyboard.getCharacterKeyState('9'));
    EXPECT_GT(observer.count, 0);
    EXPECT_TRUE(pumpUntil(keyboard, [&] { return !keyboard.getCharacterKeyState('q'); }));
    keyboard.detach(&observer);
}

namespace {
// Global because a signal handler gets only the signal number; the child sets it before installing
// the handler.
int chainedPipe = -1;
// Uses only write and _exit, both async-signal-safe; exit status 42 tells the parent this handler
// ran.
void chainedHandler(int) {
    char byte = 'h';
    if (write(chainedPipe, &byte, 1) < 0) {
    }
    _exit(42);
}
} // namespace

// A child process dies of the signal with a keyboard alive; the terminal
// comes back as it was, and the signal still ends the child (or reaches
// the handler installed before the keyboard).
TEST(LinuxConsoleKeyboard, FatalSignalsRestoreTheTerminal) {
    struct Case {
        int signal;
        bool chained;
    };
    // Five signals with their default action, plus SIGTERM with a handler installed before the
    // keyboard, which must still be reached.
    const Case cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false},
                          {SIGSEGV, false}, {SIGABRT, false}, {SIGTERM, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.chained ? " (chained)" : ""));
        Pty pty;
        const termios original = pty.attributes();
        // ready carries 'r' or 'x' from child to parent after construction; go holds the child
        // until the parent has seen raw mode; chained receives the handler's byte.
        int ready[2], go[2], chained[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(chained), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.chained) {
                chainedPipe = chained[1];
                signal(c.signal, chainedHandler);
            }
            char byte = 0;
            try {
                // Allocated and never released, so the keyboard is alive when the signal is
                // raised.
                new LinuxConsoleKeyboard(String(pty.slavePath.c_str()), kHold);
                byte = 'r';
            } catch (...) {
                byte = 'x';
            }
            // Exit status 98 marks a broken handshake; 99 marks raise returning, which would mean
            // the signal did not end the child.
            if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1)
                _exit(98);
            raise(c.signal);
            _exit(99);
        }
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'r');
        // The child's keyboard has put the shared slave in raw mode before the signal is raised.
        EXPECT_TRUE(isRaw(pty.attributes()));
        ASSERT_EQ(write(go[1], "g", 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.chained) {
            // The earlier handler ran: it exited with 42 and wrote its byte.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
            EXPECT_EQ(read(chained[0], &byte, 1), 1);
        } else if (WIFEXITED(status)) {
            // Under a sanitizer its own SIGSEGV/SIGABRT handler, installed
            // before the keyboard's, ends the child with an exit status.
            EXPECT_TRUE(c.signal == SIGSEGV || c.signal == SIGABRT) << WEXITSTATUS(status);
            EXPECT_NE(WEXITSTATUS(status), 99);
        } else {
            EXPECT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal);
        }
        // After the child dies, the terminal attributes equal those read before the fork.
        EXPECT_TRUE(sameAttributes(pty.attributes(), original));
        for (int fd : {ready[0], ready[1], go[0], go[1], chained[0], chained[1]})
            close(fd);
    }
}
