#ifndef QEL_SYSTEM_TOUCH_SCREEN_H
#define QEL_SYSTEM_TOUCH_SCREEN_H

#include "qel/system/input_device.h"

namespace QEL {

// A touch panel: the fingers (contacts) on it, in the context's pixels.
// Created by System::createTouchScreen(context) and owned by its caller.
//
// Every change is one notification of the observers, on the program's own
// thread, inside Context::update(): getCurrentEvent() then tells what
// changed. A contact is reported TOUCH_DOWN once, TOUCH_MOVE for each new
// position and TOUCH_UP once, at its last position; the events of one
// device report come in contact order. A contact's id stays the same while
// it is down and is unique among the contacts down; a later contact may get
// the id of one lifted. Positions run from 0 to width - 1 and 0 to
// height - 1 of the context, (0, 0) at the top left of the picture.
//
// The panel may be absent at creation or unplugged later: the device then
// simply reports nothing until a panel appears under /dev/input. When a
// panel goes, its contacts are reported TOUCH_UP.
class TouchScreen : public InputDevice {
public:
    enum EventType { TOUCH_DOWN = 0, TOUCH_MOVE = 1, TOUCH_UP = 2 };
    struct Contact {
        int id;
        vec2 position;
    };
    struct Event {
        EventType type;
        Contact contact;
    };
    virtual Event& getCurrentEvent() = 0;
    // The contacts down now, in the order they touched.
    virtual int getContactCount() = 0;
    // Throws Exception for an index outside 0..getContactCount() - 1.
    virtual const Contact& getContact(int index) = 0;
};

} // namespace QEL

#endif
