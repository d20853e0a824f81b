#ifndef QELIMPL_OLK_LINUX_SYSTEM_H
#define QELIMPL_OLK_LINUX_SYSTEM_H

// Board backend: an embedded Linux board with a framebuffer console
// (/dev/fb0) and OpenGL ES 2.0 through EGL, no window system. Contexts draw
// through the board's EGL into the framebuffer; on an EGL without
// framebuffer windows (Mesa) they render offscreen and copy each frame into
// /dev/fb0. Depends on EGL, OpenGL ES 2.0 and the Linux fbdev and VT ioctls.

#include "qel/system/system.h"

namespace QELImpl {

class OLKLinuxMouse;

class OLKLinuxSystem : public QEL::System {
public:
    OLKLinuxSystem();
    ~OLKLinuxSystem() override;
    QEL::String getClassName() const override;
    using QEL::System::createContext;
    QEL::Context* createContext(unsigned width, unsigned height, unsigned bufferDepth) override;
    // Always throws: there are no windows on this platform.
    QEL::Context* createContext(void* window) override;
    QEL::Timer* createTimer() override;
    // The console keyboard; the context is ignored.
    QEL::InputDevice* createInputDevice() override;
    QEL::InputDevice* createInputDevice(QEL::Context* context) override;
    QEL::Joystick* createJoystick() override;
    QEL::Keyboard* createKeyboard() override;
    QEL::Keyboard* createKeyboard(QEL::Context* context) override;
    // The system keeps a reference of its own to the newest mouse and pumps
    // its events in update(), so the caller may release its mouse at any
    // time; an older mouse is no longer pumped.
    QEL::Mouse* createMouse(QEL::Context* context) override;
    QEL::FileSystem* createFileSystem(QEL::String root) override;
    // Called by the display context once per presented frame: drains the
    // pending events of the remembered mouse.
    virtual void update();

protected:
    // Makes created the mouse that update() pumps and returns it; the seam
    // through which tests hand over a mouse on a device of their own.
    QEL::Mouse* rememberMouse(OLKLinuxMouse* created);

private:
    OLKLinuxMouse* mouse;
};

} // namespace QELImpl

#endif
