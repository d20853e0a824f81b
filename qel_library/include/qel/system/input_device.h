#ifndef QEL_SYSTEM_INPUT_DEVICE_H
#define QEL_SYSTEM_INPUT_DEVICE_H

#include "qel/system/object.h"
#include "qel/templates/subject.h"
#include "qel/vecmath/vec2.h"

namespace QEL {

// An input device notifies its observers of every change it reads.
class InputDevice : public Object, public Subject {
public:
    enum Axis { X_AXIS = 0, Y_AXIS = 1 };
    virtual int getAxisCount() = 0;
    virtual float getAxisPosition(Axis axis) = 0;
};

class Mouse : public InputDevice {
public:
    enum Button { LEFT_BUTTON = 1, RIGHT_BUTTON = 2, MIDDLE_BUTTON = 4 };
    enum EventType { BUTTON_DOWN = 0, BUTTON_UP = 1, DRAG = 2 };
    // For button events button_mask is the button that changed; for DRAG
    // it is every button held.
    struct Event {
        EventType type;
        unsigned button_mask;
        vec2 position;
    };
    virtual Event& getCurrentEvent() = 0;
    virtual bool isButtonDown(Button button) = 0;
};

class Keyboard : public InputDevice {
public:
    enum SpecialKey {
        KEY_SPACE = 0,
        KEY_RETURN = 1,
        KEY_LEFT = 2,
        KEY_RIGHT = 3,
        KEY_UP = 4,
        KEY_DOWN = 5,
        KEY_ESCAPE = 6
    };
    typedef void (*SpecialKeyCallback)(SpecialKey key, bool pressed);
    virtual void setSpecialKeyCallback(SpecialKeyCallback callback) = 0;
    virtual bool getSpecialKeyState(SpecialKey key) = 0;
    virtual bool getCharacterKeyState(char key) = 0;
};

class Joystick : public InputDevice {
};

} // namespace QEL

#endif
