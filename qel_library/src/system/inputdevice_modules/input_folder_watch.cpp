/*
 * Watches a folder through inotify for entries that are created or change attributes and whose
 * names are the stem plus digits. The constructor opens a non-blocking, close-on-exec descriptor
 * and adds the watch; a failure at either step leaves fd at -1, so poll returns an empty list.
 * Each poll drains every queued event into one reused vector.
 */
#include "system/inputdevice_modules/input_folder_watch.h"

#include <errno.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

using namespace QEL;

namespace QELImpl {

namespace {

const int kMaxDeviceNumber = 100000;

} // namespace

int inputDeviceNumber(const char* name, const char* stem) {
    size_t length = strlen(stem);
    // The stem alone, such as "event", has no number and gives -1.
    if (strncmp(name, stem, length) != 0 || !name[length])
        return -1;
    int number = 0;
    for (const char* digit = name + length; *digit; digit++) {
        if (*digit < '0' || *digit > '9')
            return -1;
        number = number * 10 + (*digit - '0');
        // The cap also keeps the sum within int: at most 100000 * 10 + 9 before the check.
        if (number > kMaxDeviceNumber)
            return -1;
    }
    return number;
}

InputFolderWatch::InputFolderWatch(const String& folder, const String& deviceStem) : fd(-1), stem(deviceStem) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0 && inotify_add_watch(fd, folder.getCharString(), IN_CREATE | IN_ATTRIB) < 0) {
        close(fd);
        fd = -1;
    }
}

InputFolderWatch::~InputFolderWatch() {
    if (fd >= 0)
        close(fd);
}

const std::vector<String>& InputFolderWatch::poll() {
    if (!names.empty())
        names.clear();
    if (fd < 0)
        return names;
    // Aligned so that the casts to inotify_event below are valid.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        // The descriptor is non-blocking, so an empty queue ends the drain with -1.
        ssize_t size = read(fd, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break;
        for (ssize_t at = 0; at + (ssize_t)sizeof(inotify_event) <= size;) {
            const inotify_event* event = (const inotify_event*)(buffer + at);
            // Records are variable length: a header plus len name bytes. A record running past the
            // bytes read is skipped.
            at += (ssize_t)sizeof(inotify_event) + event->len;
            // The kernel pads the name with NULs to its length.
            if (!event->len || at > size || inputDeviceNumber(event->name, stem.getCharString()) < 0)
                continue;
            String name(event->name, event->len);
            // A new node reports its creation and then its permissions.
            if (names.size() < kMaxNames && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    return names;
}

} // namespace QELImpl
