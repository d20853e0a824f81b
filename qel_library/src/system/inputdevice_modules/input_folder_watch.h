#ifndef QELIMPL_INPUT_FOLDER_WATCH_H
#define QELIMPL_INPUT_FOLDER_WATCH_H

// The kernel's folder of input devices (/dev/input), watched for event
// devices that appear while the program runs, so that the board's readers
// open a device plugged in after they started. Depends on the Linux
// inotify interface.

#include <vector>

#include "qel/templates/string.h"

namespace QELImpl {

// The number N of a device name that is stem followed by decimal digits
// only ("event3" for the stem "event"); -1 for any other name and for
// numbers above 100000, which no kernel hands out.
int inputDeviceNumber(const char* name, const char* stem = "event");

// Reports the device nodes of a folder that are created, or whose
// attributes change (a node may be created before its permissions let it
// be opened), as names without the folder. Without inotify, or without the
// folder, nothing is watched: the readers see only the devices present
// when they started.
class InputFolderWatch {
public:
    // stem: the first part of the names reported (see inputDeviceNumber).
    explicit InputFolderWatch(const QEL::String& folder, const QEL::String& stem = QEL::String("event"));
    ~InputFolderWatch();
    InputFolderWatch(const InputFolderWatch&) = delete;
    InputFolderWatch& operator=(const InputFolderWatch&) = delete;

    bool isWatching() const { return fd >= 0; }
    // The names that appeared since the last call, each once, in the order
    // the kernel reported them; never blocks, and allocates nothing when
    // nothing happened. The list holds until the next call. At most
    // kMaxNames a call: the rest of a flood is ignored.
    const std::vector<QEL::String>& poll();

    static const unsigned kMaxNames = 64;

private:
    int fd;
    QEL::String stem;
    std::vector<QEL::String> names;
};

} // namespace QELImpl

#endif
