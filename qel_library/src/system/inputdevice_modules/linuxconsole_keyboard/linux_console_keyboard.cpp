#include "system/inputdevice_modules/linuxconsole_keyboard/linux_console_keyboard.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <system_error>

#include "qel/exceptions/exception.h"
#include "system/linux_compatible/fatal_signal_restore.h"

using namespace QEL;

namespace QELImpl {

namespace {

// How long an ESC waits for the rest of an escape sequence, and how long a
// sequence may take to complete.
const std::chrono::milliseconds kEscapeWait(40);
const unsigned kLongestSequence = 32;

// ---- Terminal set-up shared by the keyboards of one terminal ----

// Read by the restore action, which may run in a signal handler, so plain
// data in static storage; changed only under registryMutex.
struct TerminalSetup {
    int fd; // a duplicate of the first user's descriptor, kept for restoring
    dev_t device;
    int users;
    termios attributes;
    int keyboardMode; // -1 where the terminal is no virtual console
    int restoreHandle;
};

const int kMaxTerminals = 8;
TerminalSetup setups[kMaxTerminals];
std::mutex registryMutex;
int instanceCount = 0;

void restoreTerminal(void* data) {
    const TerminalSetup& setup = *(const TerminalSetup*)data;
    if (setup.keyboardMode >= 0)
        ioctl(setup.fd, KDSKBMODE, setup.keyboardMode);
    tcsetattr(setup.fd, TCSANOW, &setup.attributes);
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
        if (setups[i].users > 0 && setups[i].device == info.st_rdev) {
            setups[i].users++;
            return i;
        }
        if (setups[i].users == 0 && freeSlot < 0)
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
    // Registered before the terminal changes, so no signal finds it changed
    // without a way back.
    setup.restoreHandle = FatalSignalRestore::add(restoreTerminal, &setup);
    if (setup.restoreHandle < 0) {
        close(setup.fd);
        throw Exception("Too many console keyboards");
    }

    // Byte by byte and without echo; ISIG stays so Ctrl-C still ends the
    // program (and the handlers restore the terminal).
    termios raw = setup.attributes;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        FatalSignalRestore::remove(setup.restoreHandle);
        close(setup.fd);
        fail(path);
    }
    // A console left in a scancode mode by a crashed program would deliver
    // no characters.
    if (setup.keyboardMode >= 0 && setup.keyboardMode != K_XLATE && setup.keyboardMode != K_UNICODE)
        ioctl(fd, KDSKBMODE, K_UNICODE);
    setup.users = 1;
    return freeSlot;
}

// Caller holds registryMutex.
void releaseSetup(int slot) {
    TerminalSetup& setup = setups[slot];
    if (--setup.users > 0)
        return;
    FatalSignalRestore::remove(setup.restoreHandle);
    restoreTerminal(&setup);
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

// The controlling terminal; without one (a program started by init or a
// service manager) the foreground virtual console, where the board's
// keyboard types.
static String defaultTerminal() {
    int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return "/dev/tty0";
    close(tty);
    return "/dev/tty";
}

LinuxConsoleKeyboard::LinuxConsoleKeyboard() : LinuxConsoleKeyboard(defaultTerminal()) {}

LinuxConsoleKeyboard::LinuxConsoleKeyboard(String terminalPath, int holdMilliseconds)
    : fd(-1), stopPipe{-1, -1}, slot(-1), hold(holdMilliseconds < 1 ? 1 : holdMilliseconds), callback(nullptr),
      overflowed(false), parseState(NORMAL), sequenceLength(0) {
    for (int i = 0; i < kKeyCount; i++)
        held[i] = state[i] = false;
    queue.reserve(kQueueLength);
    delivering.reserve(kQueueLength);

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
        ++instanceCount;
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
        --instanceCount;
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
        --instanceCount;
    }
    close(fd);
    close(stopPipe[0]);
    close(stopPipe[1]);
}

String LinuxConsoleKeyboard::getClassName() const { return "Keyboard (LinuxConsoleKeyboard)"; }

int LinuxConsoleKeyboard::getAxisCount() { return 0; }

float LinuxConsoleKeyboard::getAxisPosition(Axis) { return 0.0f; }

void LinuxConsoleKeyboard::setSpecialKeyCallback(SpecialKeyCallback newCallback) { callback = newCallback; }

bool LinuxConsoleKeyboard::getSpecialKeyState(SpecialKey key) {
    if ((int)key < 0 || (int)key >= kSpecialKeyCount)
        return false;
    return state[key];
}

bool LinuxConsoleKeyboard::getCharacterKeyState(char key) {
    unsigned char c = foldCase((unsigned char)key);
    if (c >= kCharacterCount)
        return false;
    return state[kSpecialKeyCount + c];
}

int LinuxConsoleKeyboard::update() {
    bool live[kKeyCount];
    bool lost;
    delivering.clear();
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        delivering.swap(queue);
        lost = overflowed;
        overflowed = false;
        if (lost)
            std::copy(held, held + kKeyCount, live);
    }
    int delivered = 0;
    for (const Report& report : delivering)
        delivered += deliver(report.key, report.pressed);
    // Changes that did not fit the queue (nobody pumped the keyboard for a
    // long time) arrive as the difference to the reader's state.
    if (lost)
        for (int key = 0; key < kKeyCount; key++)
            delivered += deliver(key, live[key]);
    return delivered;
}

int LinuxConsoleKeyboard::deliver(int key, bool pressed) {
    if (state[key] == pressed)
        return 0;
    state[key] = pressed;
    if (key < kSpecialKeyCount && callback)
        callback((SpecialKey)key, pressed);
    notify();
    return 1;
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
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!held[key])
        report(key, true);
}

void LinuxConsoleKeyboard::releaseExpired(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (int key = 0; key < kKeyCount; key++)
        if (held[key] && heldUntil[key] <= now)
            report(key, false);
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
    held[key] = pressed;
    if (queue.size() < kQueueLength)
        queue.push_back(Report{key, pressed});
    else
        overflowed = true;
}

} // namespace QELImpl
