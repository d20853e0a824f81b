#ifndef QELIMPL_OLK_LINUX_SYSTEM_H
#define QELIMPL_OLK_LINUX_SYSTEM_H

// Board backend: an embedded Linux board with a framebuffer console
// (/dev/fb0) and OpenGL ES 2.0 through EGL, no window system. Contexts draw
// through the board's EGL into the framebuffer; on an EGL without
// framebuffer windows (Mesa) they render offscreen and copy each frame into
// /dev/fb0. Input comes from the evdev mouse and the console keyboard.
// Depends on EGL, OpenGL ES 2.0 and the Linux fbdev, VT and evdev
// interfaces.

#include "system/olk-linux/platform_system.h"

namespace QELImpl {

class OLKLinuxMouse;
class LinuxConsoleKeyboard;

class OLKLinuxSystem : public PlatformSystem {
public:
    OLKLinuxSystem();
    ~OLKLinuxSystem() override;
    QEL::String getClassName() const override;
    using PlatformSystem::createContext;
    // Always throws: there are no windows on this platform.
    QEL::Context* createContext(void* window) override;
    // The console keyboard.
    using PlatformSystem::createKeyboard;
    QEL::Keyboard* createKeyboard() override;
    QEL::Mouse* createMouse(QEL::Context* context) override;
    // Called by the display context once per presented frame: delivers the
    // pending events of the newest mouse and the newest keyboard. The
    // system keeps a reference of its own to each, so the caller may
    // release them at any time; an older one is no longer pumped.
    void update() override;
    // The board's own EGL with framebuffer windows where it has them, else
    // offscreen rendering copied into /dev/fb0.
    Presenter* openPresenter(const SurfaceRequest& request, EGLObjects& egl) override;

protected:
    // Make created the device that update() pumps and return it; the seams
    // through which tests hand over devices on descriptors of their own.
    QEL::Mouse* rememberMouse(OLKLinuxMouse* created);
    QEL::Keyboard* rememberKeyboard(LinuxConsoleKeyboard* created);

private:
    OLKLinuxMouse* mouse;
    LinuxConsoleKeyboard* keyboard;
};

} // namespace QELImpl

#endif
