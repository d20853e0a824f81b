#ifndef QELIMPL_PLATFORM_SYSTEM_H
#define QELIMPL_PLATFORM_SYSTEM_H

#include "qel/system/system.h"
#include "system/display_core/presenter.h"

namespace QELImpl {

// A system whose contexts are PlatformContexts: it opens their display and
// picks how their frames are shown, and is told of every presented frame.
// What every Linux backend creates alike is made here: OpenGL20Contexts,
// LinuxTimers, LIBCFileSystems, no joystick, and the keyboard as the input
// device (whatever the context); a backend supplies createKeyboard() and
// createMouse().
class PlatformSystem : public QEL::System {
public:
    using QEL::System::createContext;
    QEL::Context* createContext(unsigned width, unsigned height, unsigned bufferDepth) override;
    QEL::Timer* createTimer() override;
    QEL::InputDevice* createInputDevice() override;
    QEL::InputDevice* createInputDevice(QEL::Context* context) override;
    QEL::Joystick* createJoystick() override;
    using QEL::System::createKeyboard;
    QEL::Keyboard* createKeyboard(QEL::Context* context) override;
    QEL::FileSystem* createFileSystem(QEL::String root) override;

    // Called by the display context once per presented frame: drains the
    // input devices the system pumps.
    virtual void update() = 0;
    // Opens and initializes the display for a new context into egl.display
    // and returns the presenter of its frames (owned by the caller). Throws
    // Exception with the display context's messages.
    virtual Presenter* openPresenter(const SurfaceRequest& request, EGLObjects& egl) = 0;
    // Degrees clockwise that the picture is turned on the screen (0, 90,
    // 180 or 270), asked once per new context before openPresenter, which
    // is then asked for the screen's size. 0 by default. Throws Exception
    // where the system's setting is not understood.
    virtual int getDisplayRotation() { return 0; }
};

} // namespace QELImpl

#endif
