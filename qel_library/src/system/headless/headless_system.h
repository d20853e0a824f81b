#ifndef QELIMPL_HEADLESS_SYSTEM_H
#define QELIMPL_HEADLESS_SYSTEM_H

// Headless backend: renders offscreen through EGL (Mesa's surfaceless
// platform) on any Linux machine; never opens /dev/fb0. Depends on EGL and
// OpenGL ES 2.0 only.

#include "qel/system/system.h"

namespace QELImpl {

class HeadlessSystem : public QEL::System {
public:
    QEL::String getClassName() const override;
    using QEL::System::createContext;
    QEL::Context* createContext(unsigned width, unsigned height, unsigned bufferDepth) override;
    QEL::Context* createContext(void* window) override;
    QEL::Timer* createTimer() override;
    QEL::InputDevice* createInputDevice() override;
    QEL::InputDevice* createInputDevice(QEL::Context* context) override;
    QEL::Joystick* createJoystick() override;
    QEL::Keyboard* createKeyboard() override;
    QEL::Keyboard* createKeyboard(QEL::Context* context) override;
    QEL::Mouse* createMouse(QEL::Context* context) override;
    QEL::FileSystem* createFileSystem(QEL::String root) override;
    virtual void update();
};

// Copies the frame last presented by context (a context of this backend)
// into rgba, width x height x 4 bytes, top row first.
void readLastFrame(QEL::Context* context, unsigned char* rgba);

} // namespace QELImpl

#endif
