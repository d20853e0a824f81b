#include "system/inputdevice_modules/linuxconsole_keyboard/linux_console_keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <system_error>

#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

namespace {

// How long an ESC waits for the rest of an escape sequence, and how long a
// sequence may take to complete.
const std::chrono::milliseconds kEscapeWait(40);
const unsigned kLongestSequence = 32;

// ---- Terminal set-up shared by the keyboards of one terminal ----

// Read by the signal handler, so plain data in static storage; changed only
// under registryMutex, with `active` set last and cleared first.
struct TerminalSetup {
    volatile sig_atomic_t active;
    int fd; // a duplicate of the first user's descriptor, kept for restoring
    dev_t device;
    int users;
    termios attributes;
    int keyboardMode; // -1 where the terminal is no virtual console
};

const int kMaxTerminals = 8;
TerminalSetup setups[kMaxTerminals];
std::mutex registryMutex;
int instanceCount = 0;

const int kFatalSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousActions[NSIG];
bool handlerInstalled[NSIG];

void restoreTerminal(const TerminalSetup& setup) {
    if (setup.keyboardMode >= 0)
        ioctl(setup.fd, KDSKBMODE, setup.keyboardMode);
    tcsetattr(setup.fd, TCSANOW, &setup.attributes);
}

// Async-signal-safe: puts every terminal back, then lets the signal take
// the course it had before (it is delivered again once this returns).
void restoreOnSignal(int signal) {
    int savedErrno = errno;
    for (int i = 0; i < kMaxTerminals; i++)
        if (setups[i].active)
            restoreTerminal(setups[i]);
    sigaction(signal, &previousActions[signal], nullptr);
    raise(signal);
    errno = savedErrno;
}

void installHandlers() {
    for (int signal : kFatalSignals) {
        struct sigaction current;
        handlerInstalled[signal] = false;
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue; // an ignored signal stays ignored
        struct sigaction action = {};
        action.sa_handler = restoreOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(signal, &action, &previousActions[signal]) == 0)
            handlerInstalled[signal] = true;
    }
}

void uninstallHandlers() {
    for (int signal : kFatalSignals) {
        if (!handlerInstalled[signal])
            continue;
        struct sigaction current;
        // A handler installed after ours stays.
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == restoreOnSignal)
            sigaction(signal, &previousActions[signal], nullptr);
        handlerInstalled[signal] = false;
    }
}

[[noreturn]] void fail(const String& path) { throw Exception("No console to read the keyboard from: " + path); }

// Caller holds registryMutex. Returns the slot of the terminal behind fd,
// setting the terminal up when it is the first keyboard on it.
int acquireSetup(int fd, const String& path) {
    struct stat info;
    if (fstat(fd, &info) != 0)
        fail(path);
    int freeSlot = -1;
    for (int i = 0; i < kMaxTerminals; i++) {
        if (setups[i].active && setups[i].device == info.st_rdev) {
            setups[i].users++;
            return i;
        }
        if (!setups[i].active && freeSlot < 0)
            freeSlot = i;
    }
    if (freeSlot < 0)
        throw Exception("Too many console keyboards");

    TerminalSetup& setup = setups[freeSlot];
    if (tcgetattr(fd, &setup.attributes) != 0)
        fail(path);
    int mode;
    setup.keyboardMode = ioctl(fd, KDGKBMODE, &mode) == 0 ? mode : -1;
    setup.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (setup.fd < 0)
        fail(path);
    setup.device = info.st_rdev;
    setup.users = 1;

    // Byte by byte and without echo; ISIG stays so Ctrl-C still ends the
    // program (and the handlers restore the terminal).
    termios raw = setup.attributes;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        close(setup.fd);
        fail(path);
    }
    // A console left in a scancode mode by a crashed program would deliver
    // no characters.
    if (setup.keyboardMode >= 0 && setup.keyboardMode != K_XLATE && setup.keyboardMode != K_UNICODE)
        ioctl(fd, KDSKBMODE, K_UNICODE);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    setup.active = 1;
    return freeSlot;
}

// Caller holds registryMutex.
void releaseSetup(int slot) {
    TerminalSetup& setup = setups[slot];
    if (--setup.users > 0)
        return;
    setup.active = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    restoreTerminal(setup);
    close(setup.fd);
    setup.fd = -1;
}

int arrowKey(unsigned char final) {
    switch (final) {
    case 'A':
        return Keyboard::KEY_UP;
    case 'B':
        return Keyboard::KEY_DOWN;
    case 'C':
        return Keyboard::KEY_RIGHT;
    case 'D':
        return Keyboard::KEY_LEFT;
    default:
        return -1;
    }
}

unsigned char foldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c; }

} // namespace

// ---- Keyboard ----

LinuxConsoleKeyboard::LinuxConsoleKeyboard() : LinuxConsoleKeyboard(String("/dev/tty")) {}

LinuxConsoleKeyboard::LinuxConsoleKeyboard(String terminalPath, int holdMilliseconds)
    : fd(-1), stopPipe{-1, -1}, slot(-1), hold(holdMilliseconds < 1 ? 1 : holdMilliseconds), callback(nullptr),
      parseState(NORMAL), sequenceLength(0) {
    for (int i = 0; i < kKeyCount; i++)
        held[i] = false;

    fd = open(terminalPath.getCharString(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(terminalPath);
    if (!isatty(fd) || pipe2(stopPipe, O_CLOEXEC) != 0) {
        close(fd);
        fail(terminalPath);
    }
    try {
        std::lock_guard<std::mutex> lock(registryMutex);
        slot = acquireSetup(fd, terminalPath);
        if (++instanceCount == 1)
            installHandlers();
    } catch (...) {
        close(fd);
        close(stopPipe[0]);
        close(stopPipe[1]);
        throw;
    }
    try {
        reader = std::thread(&LinuxConsoleKeyboard::run, this);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(registryMutex);
        releaseSetup(slot);
        if (--instanceCount == 0)
            uninstallHandlers();
        close(fd);
        close(stopPipe[0]);
        close(stopPipe[1]);
        throw Exception("Couldn't start the console keyboard thread");
    }
}

LinuxConsoleKeyboard::~LinuxConsoleKeyboard() {
    char stop = 0;
    while (write(stopPipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader.join();
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        releaseSetup(slot);
        if (--instanceCount == 0)
            uninstallHandlers();
    }
    close(fd);
    close(stopPipe[0]);
    close(stopPipe[1]);
}

String LinuxConsoleKeyboard::getClassName() const { return "Keyboard (LinuxConsoleKeyboard)"; }

int LinuxConsoleKeyboard::getAxisCount() { return 0; }

float LinuxConsoleKeyboard::getAxisPosition(Axis) { return 0.0f; }

void LinuxConsoleKeyboard::setSpecialKeyCallback(SpecialKeyCallback newCallback) { callback.store(newCallback); }

bool LinuxConsoleKeyboard::getSpecialKeyState(SpecialKey key) {
    if ((int)key < 0 || (int)key >= kSpecialKeyCount)
        return false;
    std::lock_guard<std::mutex> lock(stateMutex);
    return held[key];
}

bool LinuxConsoleKeyboard::getCharacterKeyState(char key) {
    unsigned char c = foldCase((unsigned char)key);
    if (c >= kCharacterCount)
        return false;
    std::lock_guard<std::mutex> lock(stateMutex);
    return held[kSpecialKeyCount + c];
}

// The observer list is shared with the reader thread.
void LinuxConsoleKeyboard::attach(Observer* observer) {
    std::lock_guard<std::recursive_mutex> lock(observerMutex);
    Subject::attach(observer);
}

void LinuxConsoleKeyboard::detach(Observer* observer) {
    std::lock_guard<std::recursive_mutex> lock(observerMutex);
    Subject::detach(observer);
}

void LinuxConsoleKeyboard::notify() {
    std::lock_guard<std::recursive_mutex> lock(observerMutex);
    Subject::notify();
}

int LinuxConsoleKeyboard::getInstanceCount() {
    std::lock_guard<std::mutex> lock(registryMutex);
    return instanceCount;
}

// ---- Reader thread ----

void LinuxConsoleKeyboard::run() {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    for (;;) {
        int ready = poll(fds, 2, nextTimeoutMilliseconds(Clock::now()));
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && fds[1].revents)
            return;
        Clock::time_point now = Clock::now();
        if (ready > 0 && fds[0].revents) {
            unsigned char bytes[64];
            ssize_t count = read(fd, bytes, sizeof bytes);
            for (ssize_t i = 0; i < count; i++)
                feed(bytes[i], now);
            // A hung-up terminal is no longer polled; the thread waits for
            // the stop request.
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR))
                fds[0].fd = -1;
        }
        if (parseState != NORMAL && now >= escapeDeadline) {
            if (parseState == ESCAPE)
                press(KEY_ESCAPE, now);
            parseState = NORMAL; // an unfinished sequence is dropped
        }
        releaseExpired(now);
    }
}

void LinuxConsoleKeyboard::feed(unsigned char byte, Clock::time_point now) {
    switch (parseState) {
    case ESCAPE:
        if (byte == '[' || byte == 'O') {
            parseState = byte == '[' ? CSI : SS3;
            sequenceLength = 0;
            escapeDeadline = now + kEscapeWait;
            return;
        }
        // ESC followed by anything else: the escape key, then that byte.
        press(KEY_ESCAPE, now);
        parseState = NORMAL;
        break;
    case CSI:
        if (byte >= 0x40 && byte <= 0x7e) {
            // Modified arrows ("ESC [ 1 ; 5 C") are arrows too.
            int key = arrowKey(byte);
            if (key >= 0)
                press(key, now);
            parseState = NORMAL;
        } else if (byte < 0x20 || byte > 0x3f || ++sequenceLength > kLongestSequence) {
            parseState = NORMAL;
        }
        return;
    case SS3: {
        int key = byte == 'M' ? KEY_RETURN : arrowKey(byte);
        if (key >= 0)
            press(key, now);
        parseState = NORMAL;
        return;
    }
    case NORMAL:
        break;
    }

    if (byte == 0x1b) {
        parseState = ESCAPE;
        escapeDeadline = now + kEscapeWait;
    } else if (byte == ' ') {
        press(KEY_SPACE, now);
        press(kSpecialKeyCount + ' ', now);
    } else if (byte == '\r' || byte == '\n') {
        press(KEY_RETURN, now);
    } else if (byte > ' ' && byte < 0x7f) {
        press(kSpecialKeyCount + foldCase(byte), now);
    }
}

void LinuxConsoleKeyboard::press(int key, Clock::time_point now) {
    heldUntil[key] = now + hold;
    bool wasHeld;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        wasHeld = held[key];
        held[key] = true;
    }
    if (!wasHeld)
        report(key, true);
}

void LinuxConsoleKeyboard::releaseExpired(Clock::time_point now) {
    for (int key = 0; key < kKeyCount; key++) {
        bool released = false;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            if (held[key] && heldUntil[key] <= now) {
                held[key] = false;
                released = true;
            }
        }
        if (released)
            report(key, false);
    }
}

int LinuxConsoleKeyboard::nextTimeoutMilliseconds(Clock::time_point now) {
    bool any = false;
    Clock::time_point next;
    if (parseState != NORMAL) {
        next = escapeDeadline;
        any = true;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        for (int key = 0; key < kKeyCount; key++)
            if (held[key] && (!any || heldUntil[key] < next)) {
                next = heldUntil[key];
                any = true;
            }
    }
    if (!any)
        return -1;
    if (next <= now)
        return 0;
    // Rounded up, so the wake-up is never early.
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - now).count();
    return (int)((wait + 999) / 1000);
}

void LinuxConsoleKeyboard::report(int key, bool pressed) {
    if (key < kSpecialKeyCount) {
        SpecialKeyCallback current = callback.load();
        if (current)
            current((SpecialKey)key, pressed);
    }
    notify();
}

} // namespace QELImpl
