#ifndef QELIMPL_OLK_LINUX_MOUSE_H
#define QELIMPL_OLK_LINUX_MOUSE_H

// Mouse of the embedded Linux board, read from a kernel input event device
// (/dev/input/eventN). Needs only the display half of a context for its
// size, so any backend can hand it out. Depends on the Linux evdev interface.

#include "qel/system/display_context.h"
#include "qel/system/input_device.h"

// <linux/input.h> stays out of headers: its KEY_* macros clash with
// Keyboard::SpecialKey.
struct input_event;

namespace QELImpl {

// Uses the first of event0..event9 whose device name contains "mouse" or
// "Mouse"; numbers that cannot be opened are skipped, and construction
// throws "Couldn't open mouse device" only when none qualifies. The pointer
// position is absolute, clamped to 0..width and 0..height of the context.
// Events are read only inside update(), which notifies the observers
// synchronously once per movement or button change.
class OLKLinuxMouse : public QEL::Mouse {
public:
    explicit OLKLinuxMouse(QEL::DisplayContext* context);
    // Internal seams: discovery under another prefix (prefix + "0".."9"),
    // and adoption of an open descriptor (made non-blocking, closed by the
    // mouse) with the size taken from a context or given directly.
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
    // Drains the pending events; returns the result of the last read
    // (0 or negative once the device has no more events).
    virtual int update();
    // Degrees clockwise that the picture is turned on the screen (0, 90,
    // 180 or 270; 0 until set): moves on the screen become moves along the
    // picture's axes. Throws Exception for another value.
    void setRotation(int rotation);

private:
    void discover(QEL::String devicePrefix);
    void adopt(int fd);
    void setResolution(unsigned width, unsigned height);
    void handle(const ::input_event& event);

    QEL::vec2i position;
    QEL::vec2i resolution;
    int fd;
    unsigned buttons;
    Event currentEvent;
    // Bytes of a record that a short read split (a pipe may do so).
    // Large enough for the record of 32- and 64-bit builds.
    unsigned char pending[32];
    unsigned pendingSize;
    int rotation = 0;
};

} // namespace QELImpl

#endif
