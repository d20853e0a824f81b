#include "system/inputdevice_modules/evdev_mouse/olk_linux_mouse.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>

#include "qel/exceptions/exception.h"
#include "system/display_core/display_rotation.h"

using namespace QEL;

namespace QELImpl {

namespace {

const char* const kDevicePrefix = "/dev/input/event";
const int kDeviceCount = 10;

bool namesAMouse(int fd) {
    // The last byte stays 0: the kernel does not terminate a name it
    // truncates to the buffer.
    char name[256] = "Unknown";
    if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0)
        return false;
    return strstr(name, "mouse") != nullptr || strstr(name, "Mouse") != nullptr;
}

// Widened, so a huge relative value cannot overflow the position.
int moveClamped(int coordinate, long long delta, int limit) {
    long long moved = (long long)coordinate + delta;
    if (moved < 0)
        return 0;
    if (moved > limit)
        return limit;
    return (int)moved;
}

int toLimit(unsigned size) { return size > (unsigned)INT_MAX ? INT_MAX : (int)size; }

unsigned maskOfButton(unsigned code) {
    switch (code) {
    case BTN_LEFT:
        return Mouse::LEFT_BUTTON;
    case BTN_RIGHT:
        return Mouse::RIGHT_BUTTON;
    case BTN_MIDDLE:
        return Mouse::MIDDLE_BUTTON;
    default:
        return 0;
    }
}

const char* const kNoContext = "OLKLinuxMouse needs a context for its size";

} // namespace

OLKLinuxMouse::OLKLinuxMouse(DisplayContext* context) : OLKLinuxMouse(context, String(kDevicePrefix)) {}

OLKLinuxMouse::OLKLinuxMouse(DisplayContext* context, String devicePrefix)
    : position(0, 0), resolution(0, 0), fd(-1), buttons(0), currentEvent(), pendingSize(0) {
    // The size is asked only once a device was found.
    discover(devicePrefix);
    if (!context) {
        close(fd);
        throw Exception(kNoContext);
    }
    setResolution(context->getWidth(), context->getHeight());
}

OLKLinuxMouse::OLKLinuxMouse(DisplayContext* context, int descriptor)
    : position(0, 0), resolution(0, 0), fd(-1), buttons(0), currentEvent(), pendingSize(0) {
    if (!context) {
        if (descriptor >= 0)
            close(descriptor);
        throw Exception(kNoContext);
    }
    adopt(descriptor);
    setResolution(context->getWidth(), context->getHeight());
}

OLKLinuxMouse::OLKLinuxMouse(int descriptor, int width, int height)
    : position(0, 0), resolution(width < 0 ? 0 : width, height < 0 ? 0 : height), fd(-1), buttons(0),
      currentEvent(), pendingSize(0) {
    adopt(descriptor);
}

OLKLinuxMouse::~OLKLinuxMouse() {
    if (fd >= 0)
        close(fd);
}

String OLKLinuxMouse::getClassName() const { return "Mouse (OLKLinuxMouse)"; }

void OLKLinuxMouse::discover(String devicePrefix) {
    // Numbers have gaps once devices are unplugged, so one that cannot be
    // opened is passed over like one that is not a mouse.
    for (int number = 0; number < kDeviceCount; number++) {
        String path = devicePrefix + String(number);
        int candidate = open(path.getCharString(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (candidate < 0)
            continue;
        if (namesAMouse(candidate)) {
            fd = candidate;
            return;
        }
        close(candidate);
    }
    throw Exception("Couldn't open mouse device");
}

void OLKLinuxMouse::adopt(int descriptor) {
    int flags = descriptor < 0 ? -1 : fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) {
        if (descriptor >= 0)
            close(descriptor);
        throw Exception("Couldn't open mouse device");
    }
    fd = descriptor;
}

void OLKLinuxMouse::setResolution(unsigned width, unsigned height) {
    resolution = vec2i(toLimit(width), toLimit(height));
}

void OLKLinuxMouse::setRotation(int turned) {
    if (!isRotation(turned))
        throw Exception("OLKLinuxMouse takes a rotation of 0, 90, 180 or 270 degrees");
    rotation = turned;
}

int OLKLinuxMouse::getAxisCount() { return 2; }

float OLKLinuxMouse::getAxisPosition(Axis axis) {
    return axis == Y_AXIS ? (float)position.y : (float)position.x;
}

Mouse::Event& OLKLinuxMouse::getCurrentEvent() { return currentEvent; }

bool OLKLinuxMouse::isButtonDown(Button button) { return (buttons & (unsigned)button) != 0; }

int OLKLinuxMouse::update() {
    static_assert(sizeof(input_event) <= sizeof pending, "record buffer too small");
    const size_t recordSize = sizeof(input_event);
    unsigned char buffer[32 * sizeof(input_event)];
    ssize_t result;
    for (;;) {
        memcpy(buffer, pending, pendingSize);
        result = read(fd, buffer + pendingSize, sizeof buffer - pendingSize);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        size_t available = pendingSize + (size_t)result;
        size_t offset = 0;
        for (; offset + recordSize <= available; offset += recordSize) {
            input_event event;
            memcpy(&event, buffer + offset, recordSize);
            handle(event);
        }
        pendingSize = (unsigned)(available - offset);
        memcpy(pending, buffer + offset, pendingSize);
    }
    return (int)result;
}

void OLKLinuxMouse::handle(const input_event& event) {
    if (event.type == EV_REL) {
        if (event.code == REL_X || event.code == REL_Y) {
            // A move on the screen, along the picture's axes; the other
            // axis moves by 0 and stays where it is.
            PixelMove move = turnMove(rotation, event.code == REL_X ? event.value : 0,
                                      event.code == REL_Y ? event.value : 0);
            position.x = moveClamped(position.x, move.x, resolution.x);
            position.y = moveClamped(position.y, move.y, resolution.y);
        }
        // Every relative event is reported, the wheel's too, with the
        // buttons held.
        currentEvent.type = DRAG;
        currentEvent.button_mask = buttons;
        currentEvent.position = vec2((float)position.x, (float)position.y);
        notify();
    } else if (event.type == EV_KEY) {
        unsigned mask = maskOfButton(event.code);
        if (!mask)
            return;
        // Key repeats (value 2) count as presses.
        EventType type = event.value == 0 ? BUTTON_UP : BUTTON_DOWN;
        if (type == BUTTON_UP)
            buttons &= ~mask;
        else
            buttons |= mask;
        currentEvent.type = type;
        currentEvent.button_mask = mask;
        currentEvent.position = vec2((float)position.x, (float)position.y);
        notify();
    }
}

} // namespace QELImpl
