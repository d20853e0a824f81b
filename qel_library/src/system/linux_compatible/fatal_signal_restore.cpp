/*
 * Keeps up to MAX_ACTIONS restore callbacks that run when a fatal signal arrives. The first add
 * installs the handlers, and the remove that empties the last slot uninstalls them; both steps
 * happen under a mutex. The handler runs every active action, then passes the signal to the
 * handler that was there before, or re-raises it with the default action so the process ends as it
 * otherwise would. Because actions run inside a signal handler, they are limited to
 * async-signal-safe calls.
 */
#include "system/linux_compatible/fatal_signal_restore.h"

#include <errno.h>
#include <signal.h>

#include <atomic>
#include <mutex>

namespace QELImpl {

namespace {

struct Slot {
    // Set last when an action is added and cleared first when it is
    // removed, so the handler never sees a half-written slot.
    std::atomic<bool> active;
    FatalSignalRestore::Action action;
    void* data;
};

Slot slots[FatalSignalRestore::MAX_ACTIONS];
std::mutex registryMutex;
int actionCount = 0;

const int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Indexed by signal number and filled by install, so the handler can chain to the previous action.
struct sigaction previousActions[NSIG];
// Marks the signals this module took over, so uninstall leaves alone the ones install skipped.
bool installed[NSIG];

bool isDefault(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

void runActions() {
    for (Slot& slot : slots)
        if (slot.active.load())
            slot.action(slot.data);
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    // Actions and sigaction may change errno, and the interrupted code may still be reading it.
    int savedErrno = errno;
    const struct sigaction& previous = previousActions[signal];
    runActions();
    if (isDefault(previous)) {
        // Delivered again, with the default action, once this returns (the
        // signal is blocked while its handler runs).
        struct sigaction restore = {};
        restore.sa_handler = SIG_DFL;
        sigemptyset(&restore.sa_mask);
        sigaction(signal, &restore, nullptr);
        raise(signal);
    } else if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
    } else {
        previous.sa_handler(signal);
    }
    errno = savedErrno;
}

void install() {
    for (int signal : kFatalSignals) {
        struct sigaction current;
        installed[signal] = false;
        if (sigaction(signal, nullptr, &current) != 0 || (!(current.sa_flags & SA_SIGINFO) &&
                                                          current.sa_handler == SIG_IGN))
            continue; // an ignored signal stays ignored
        struct sigaction action = {};
        action.sa_sigaction = onFatalSignal;
        sigemptyset(&action.sa_mask);
        // If a chained handler returns, interrupted system calls restart instead of failing with
        // EINTR.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        if (sigaction(signal, &action, &previousActions[signal]) == 0)
            installed[signal] = true;
    }
}

void uninstall() {
    for (int signal : kFatalSignals) {
        if (!installed[signal])
            continue;
        struct sigaction current;
        // The previous action is restored only while this handler is still in place, so a handler
        // installed later by other code is kept.
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
            current.sa_sigaction == onFatalSignal)
            sigaction(signal, &previousActions[signal], nullptr);
        installed[signal] = false;
    }
}

} // namespace

int FatalSignalRestore::add(Action action, void* data) {
    std::lock_guard<std::mutex> lock(registryMutex);
    for (int i = 0; i < MAX_ACTIONS; i++) {
        if (slots[i].active.load())
            continue;
        slots[i].action = action;
        slots[i].data = data;
        // Stored after action and data, so the handler sees the slot only once it is complete.
        slots[i].active.store(true);
        // For example, add, add, remove, remove installs on the first add and uninstalls on the
        // second remove.
        if (actionCount++ == 0) {
            install();
        }
        return i;
    }
    // Returns -1 when every slot is taken.
    return -1;
}

void FatalSignalRestore::remove(int handle) {
    std::lock_guard<std::mutex> lock(registryMutex);
    // A bad or already removed handle is ignored, so a double remove cannot lower the count twice.
    if (handle < 0 || handle >= MAX_ACTIONS || !slots[handle].active.load())
        return;
    slots[handle].active.store(false);
    if (--actionCount == 0) {
        uninstall();
    }
}

int FatalSignalRestore::getActionCount() {
    std::lock_guard<std::mutex> lock(registryMutex);
    return actionCount;
}

} // namespace QELImpl
