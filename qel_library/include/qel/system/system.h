#ifndef QEL_SYSTEM_SYSTEM_H
#define QEL_SYSTEM_SYSTEM_H

#include "qel/system/object.h"

namespace QEL {

class Context;
class Timer;
class InputDevice;
class Joystick;
class Keyboard;
class Mouse;
class FileSystem;
class TouchScreen;

// Factory for everything platform-dependent. Every created object belongs
// to the caller, who releases it.
class System : public Object {
public:
    // bufferDepth 0: take the depth from the display.
    virtual Context* createContext(unsigned width, unsigned height, unsigned bufferDepth) = 0;
    virtual Context* createContext(unsigned width, unsigned height);
    virtual Context* createContext(void* window) = 0;
    virtual Timer* createTimer() = 0;
    virtual InputDevice* createInputDevice() = 0;
    virtual InputDevice* createInputDevice(Context* context) = 0;
    // Null where the platform has no joystick.
    virtual Joystick* createJoystick() = 0;
    virtual Keyboard* createKeyboard() = 0;
    virtual Keyboard* createKeyboard(Context* context) = 0;
    virtual Mouse* createMouse(Context* context) = 0;
    virtual FileSystem* createFileSystem(String root) = 0;
    // The touch panel, with positions in the context's pixels (touch_screen.h).
    // Throws Exception where the platform has no touch input.
    virtual TouchScreen* createTouchScreen(Context* context) = 0;
};

// The one system of the backend this program links; owned by the caller.
System* create_system_backend();

} // namespace QEL

#endif
