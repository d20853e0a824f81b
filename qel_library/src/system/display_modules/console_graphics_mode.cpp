#include "system/display_modules/console_graphics_mode.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "system/linux_compatible/fatal_signal_restore.h"

namespace QELImpl {

// One context per process, so one saved console mode; kept in plain statics
// for the restore action, which may run in a signal handler.
static int consoleUsers = 0;
static int consoleFd = -1;
static int savedConsoleMode = KD_TEXT;
static int restoreHandle = -1;

static void restoreConsole(void*) { ioctl(consoleFd, KDSETMODE, savedConsoleMode); }

// The controlling terminal when it is a virtual console, else the
// foreground one.
static int openConsole(int* mode) {
    const char* candidates[] = {"/dev/tty", "/dev/tty0"};
    for (const char* candidate : candidates) {
        int candidateFd = open(candidate, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (candidateFd < 0)
            continue;
        if (ioctl(candidateFd, KDGETMODE, mode) == 0)
            return candidateFd;
        close(candidateFd);
    }
    return -1;
}

ConsoleGraphicsMode::ConsoleGraphicsMode() {
    if (consoleUsers++ > 0)
        return;
    int mode = KD_TEXT;
    int fd = openConsole(&mode);
    if (fd < 0)
        return;
    // Registered first, so that no signal finds the console switched
    // without a way back.
    consoleFd = fd;
    savedConsoleMode = mode;
    restoreHandle = FatalSignalRestore::add(restoreConsole, nullptr);
    if (ioctl(fd, KDSETMODE, KD_GRAPHICS) != 0) {
        FatalSignalRestore::remove(restoreHandle);
        restoreHandle = -1;
        consoleFd = -1;
        close(fd);
    }
}

ConsoleGraphicsMode::~ConsoleGraphicsMode() {
    if (--consoleUsers > 0 || consoleFd < 0)
        return;
    FatalSignalRestore::remove(restoreHandle);
    restoreHandle = -1;
    restoreConsole(nullptr);
    close(consoleFd);
    consoleFd = -1;
}

} // namespace QELImpl
