#ifndef QELIMPL_HEADLESS_SYSTEM_H
#define QELIMPL_HEADLESS_SYSTEM_H

// Headless backend: renders offscreen through EGL (Mesa's surfaceless
// platform) on any Linux machine; never opens /dev/fb0. Depends on EGL and
// OpenGL ES 2.0 only.

#include "system/display_core/platform_system.h"

namespace QELImpl {

class HeadlessSystem : public PlatformSystem {
public:
    QEL::String getClassName() const override;
    using PlatformSystem::createContext;
    // Always throws: there are no windows.
    QEL::Context* createContext(void* window) override;
    // There are no input devices: all three throw.
    using PlatformSystem::createKeyboard;
    QEL::Keyboard* createKeyboard() override;
    QEL::Mouse* createMouse(QEL::Context* context) override;
    QEL::TouchScreen* createTouchScreen(QEL::Context* context) override;
    void update() override;
    // Offscreen frames in a pbuffer.
    Presenter* openPresenter(const SurfaceRequest& request, EGLObjects& egl) override;
};

} // namespace QELImpl

#endif
