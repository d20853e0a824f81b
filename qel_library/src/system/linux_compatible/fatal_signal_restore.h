#ifndef QELIMPL_FATAL_SIGNAL_RESTORE_H
#define QELIMPL_FATAL_SIGNAL_RESTORE_H

namespace QELImpl {

// Actions that put a device back as it was (the console's mode, a
// terminal's attributes, a display's configuration) when the process dies
// of a signal before the objects that changed it are destroyed.
//
// While any action is registered, the fatal signals (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL) that are not
// ignored are caught: every action runs, then the signal takes the course
// it had before the first action came: the handler the application
// installed is called, or the default action ends the process. The devices
// are put back even where the application's handler ends the process at
// once; an application that handles a signal and carries on finds them
// restored, and its own cleanup restores them again harmlessly.
//
// Actions run inside a signal handler: they must be async-signal-safe and
// read only what was set before they were registered.
class FatalSignalRestore {
public:
    typedef void (*Action)(void* data);
    static const int MAX_ACTIONS = 16;

    // Returns a handle for remove(); -1 when all slots are taken. The
    // handlers are installed with the first action.
    static int add(Action action, void* data);
    // Removes the action; the handlers go with the last one, where no
    // handler installed after them took their place.
    static void remove(int handle);

    // Actions registered now; for tests.
    static int getActionCount();
};

} // namespace QELImpl

#endif
