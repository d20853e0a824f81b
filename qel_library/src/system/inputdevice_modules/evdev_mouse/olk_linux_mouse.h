#ifndef QELIMPL_OLK_LINUX_MOUSE_H
#define QELIMPL_OLK_LINUX_MOUSE_H

// Mouse of the embedded Linux board, read from kernel input event devices
// (/dev/input/eventN). Watches /dev/input with inotify, so a mouse plugged
// in later moves the same pointer, and one unplugged is let go. Needs only
// the display half of a context for its size, so any backend can hand it
// out. Depends on the Linux evdev and inotify interfaces.

#include <memory>
#include <vector>

#include "qel/system/display_context.h"
#include "qel/system/input_device.h"
#include "system/inputdevice_modules/input_folder_watch.h"

// <linux/input.h> stays out of headers: its KEY_* macros clash with
// Keyboard::SpecialKey.
struct input_event;

namespace QELImpl {

// Starts with the first of event0..event9 whose device name contains
// "mouse" or "Mouse"; numbers that cannot be opened are skipped, and
// construction throws "Couldn't open mouse device" only when none
// qualifies. A device named like a mouse that appears in the folder later
// is read as well, after the ones opened before it. A device that is
// unplugged is closed; the buttons it held go up. The pointer position is
// absolute, clamped to 0..width and 0..height of the context. Events are
// read only inside update(), which notifies the observers synchronously
// once per movement or button change.
class OLKLinuxMouse : public QEL::Mouse {
public:
    explicit OLKLinuxMouse(QEL::DisplayContext* context);
    // Internal seams: discovery under another prefix (prefix + "0".."9",
    // its folder watched), and adoption of an open descriptor (made
    // non-blocking, closed by the mouse, nothing watched) with the size
    // taken from a context or given directly.
    OLKLinuxMouse(QEL::DisplayContext* context, QEL::String devicePrefix);
    OLKLinuxMouse(QEL::DisplayContext* context, int fd);
    OLKLinuxMouse(int fd, int width, int height);
    ~OLKLinuxMouse() override;

    QEL::String getClassName() const override;
    int getAxisCount() override;
    // Y_AXIS gives y; every other value gives x.
    float getAxisPosition(Axis axis) override;
    Event& getCurrentEvent() override;
    bool isButtonDown(Button button) override;
    // Drains the pending events of each device, then opens the mice that
    // appeared; returns the result of the last read (0 or negative once
    // the device has no more events; 0 when none is open). A device whose
    // read ends (unplugged: ENODEV; a pipe's writer gone: 0) is dropped.
    virtual int update();
    // Degrees clockwise that the picture is turned on the screen (0, 90,
    // 180 or 270; 0 until set): moves on the screen become moves along the
    // picture's axes. Throws Exception for another value.
    void setRotation(int rotation);

    // More than a board has; further mice are ignored.
    static const unsigned kMaxDevices = 16;

private:
    struct Device {
        int fd;
        // Its name in the watched folder; empty for an adopted descriptor.
        QEL::String name;
        // The buttons it pressed, released when it goes.
        unsigned held;
        // Bytes of a record that a short read split (a pipe may do so).
        // Large enough for the record of 32- and 64-bit builds.
        unsigned char pending[32];
        unsigned pendingSize;
    };

    // stem: the devices' names without the prefix's folder.
    void discover(QEL::String devicePrefix, QEL::String stem);
    void adopt(int fd);
    void setResolution(unsigned width, unsigned height);
    long readDevice(Device& device);
    void drop(size_t index);
    void openAppeared();
    void handle(Device& device, const ::input_event& event);

    QEL::vec2i position;
    QEL::vec2i resolution;
    std::vector<Device> devices;
    QEL::String folder;
    std::unique_ptr<InputFolderWatch> watch;
    unsigned buttons;
    Event currentEvent;
    int rotation = 0;
};

} // namespace QELImpl

#endif
