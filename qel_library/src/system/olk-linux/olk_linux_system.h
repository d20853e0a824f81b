#ifndef QELIMPL_OLK_LINUX_SYSTEM_H
#define QELIMPL_OLK_LINUX_SYSTEM_H

// Board backend: an embedded Linux board with OpenGL ES 2.0 through EGL and
// no window system, showing frames through DRM/KMS or a framebuffer console
// (/dev/fb0). Where a DRM card drives a display and EGL has a GBM platform,
// contexts render into GBM buffers that are page-flipped onto the screen;
// otherwise they draw through the board's EGL into the framebuffer, or, on
// an EGL without framebuffer windows (Mesa), render offscreen and copy each
// frame into /dev/fb0. QEL_DISPLAY, QEL_DRM_DEVICE and QEL_DRM_MODE choose
// (display_settings.h); QEL_DISPLAY_ROTATION turns the picture on the
// screen. Input comes from the evdev mouse and the console
// keyboard. Depends on EGL, OpenGL ES 2.0, libdrm, libgbm and the Linux
// DRM, fbdev, VT and evdev interfaces.

#include "system/display_core/platform_system.h"

namespace QELImpl {

class OLKLinuxMouse;
class LinuxConsoleKeyboard;
class EvdevTouchScreen;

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
    // The evdev touch panel (EvdevTouchScreen); pumped like the mouse.
    QEL::TouchScreen* createTouchScreen(QEL::Context* context) override;
    // Called by the display context once per presented frame: delivers the
    // pending events of the newest mouse, keyboard and touch screen. The
    // system keeps a reference of its own to each, so the caller may
    // release them at any time; an older one is no longer pumped.
    void update() override;
    // DRM/KMS as the settings choose (KmsPresenter); else the board's own
    // EGL with framebuffer windows where it has them, else offscreen
    // rendering copied into /dev/fb0.
    Presenter* openPresenter(const SurfaceRequest& request, EGLObjects& egl) override;
    // QEL_DISPLAY_ROTATION; the mouse and the touch panel follow it.
    int getDisplayRotation() override;

protected:
    // Make created the device that update() pumps and return it; the seams
    // through which tests hand over devices on descriptors of their own.
    QEL::Mouse* rememberMouse(OLKLinuxMouse* created);
    QEL::Keyboard* rememberKeyboard(LinuxConsoleKeyboard* created);
    QEL::TouchScreen* rememberTouchScreen(EvdevTouchScreen* created);

private:
    OLKLinuxMouse* mouse;
    LinuxConsoleKeyboard* keyboard;
    EvdevTouchScreen* touchScreen;
};

} // namespace QELImpl

#endif
