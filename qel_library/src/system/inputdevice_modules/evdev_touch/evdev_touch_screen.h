#ifndef QELIMPL_EVDEV_TOUCH_SCREEN_H
#define QELIMPL_EVDEV_TOUCH_SCREEN_H

// Touch panel of the embedded Linux board, read from a kernel input event
// device (/dev/input/eventN) over the evdev protocol, multitouch (slotted)
// or single touch. Watches /dev/input with inotify, so a panel that is
// plugged in later is opened then, and one that is unplugged only ends its
// contacts. Needs only the display half of a context for its size.
// Depends on the Linux evdev and inotify interfaces.

#include <memory>
#include <vector>

#include "qel/system/display_context.h"
#include "qel/system/touch_screen.h"
#include "system/inputdevice_modules/evdev_touch/contact_tracker.h"
#include "system/inputdevice_modules/evdev_touch/touch_mapping.h"
#include "system/inputdevice_modules/input_folder_watch.h"

namespace QELImpl {

// The panel is the device QEL_TOUCH_DEVICE names (a path, or the kernel's
// device name), else the first event device, by number, that reports
// direct touch (INPUT_PROP_DIRECT) with absolute X and Y axes. Positions go
// through the TouchMapping of the device's axis ranges, the context's size,
// QEL_TOUCH_CALIBRATION and the display rotation. Events are read only
// inside update().
class EvdevTouchScreen : public QEL::TouchScreen {
public:
    // rotation: 0, 90, 180 or 270 degrees clockwise that the picture is
    // turned on the panel. Throws Exception without a context, for a
    // rotation of another value, and for settings it does not understand.
    EvdevTouchScreen(QEL::DisplayContext* context, int rotation = 0);
    // Internal seam: the devices under another folder (tests).
    EvdevTouchScreen(QEL::DisplayContext* context, int rotation, QEL::String folder);
    ~EvdevTouchScreen() override;

    QEL::String getClassName() const override;
    int getAxisCount() override;
    // The first contact's position, or the last one lifted.
    float getAxisPosition(Axis axis) override;
    Event& getCurrentEvent() override;
    int getContactCount() override;
    const Contact& getContact(int index) override;
    // Opens a panel that appeared, drains the open one's events and
    // notifies the observers of each change.
    virtual void update();
    // Whether a panel is open now.
    bool isOpen() const { return fd >= 0; }

private:
    void scan();
    bool tryOpen(const QEL::String& path);
    void closeDevice();
    void readDevice();
    void readWatch();
    void deliver();

    QEL::String folder;
    unsigned width, height;
    int rotation;
    TouchSettings settings;
    // Opened before the first scan, so that a device appearing during the
    // scan is not missed.
    InputFolderWatch watch;
    int fd;
    TouchMapping mapping;
    std::unique_ptr<ContactTracker> tracker;
    std::vector<Contact> contacts;
    Event currentEvent;
    QEL::vec2 lastPosition;
    unsigned char pending[32];
    unsigned pendingSize;
};

} // namespace QELImpl

#endif
