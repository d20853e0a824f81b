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
    : position(0, 0), resolution(0, 0), buttons(0), currentEvent() {
    const char* text = devicePrefix.getCharString();
    const char* slash = strrchr(text, '/');
    folder = !slash ? String(".") : slash == text ? String("/") : String(text, (unsigned)(slash - text));
    String stem(slash ? slash + 1 : text);
    // Watching first, so a mouse that appears during discovery is not
    // missed.
    watch.reset(new InputFolderWatch(folder, stem));
    // The size is asked only once a device was found.
    discover(devicePrefix, stem);
    if (!context) {
        // No destructor runs for a half-built mouse.
        for (const Device& device : devices)
            close(device.fd);
        throw Exception(kNoContext);
    }
    setResolution(context->getWidth(), context->getHeight());
}

OLKLinuxMouse::OLKLinuxMouse(DisplayContext* context, int descriptor)
    : position(0, 0), resolution(0, 0), buttons(0), currentEvent() {
    if (!context) {
        if (descriptor >= 0)
            close(descriptor);
        throw Exception(kNoContext);
    }
    adopt(descriptor);
    setResolution(context->getWidth(), context->getHeight());
}

OLKLinuxMouse::OLKLinuxMouse(int descriptor, int width, int height)
    : position(0, 0), resolution(width < 0 ? 0 : width, height < 0 ? 0 : height), buttons(0), currentEvent() {
    adopt(descriptor);
}

OLKLinuxMouse::~OLKLinuxMouse() {
    for (const Device& device : devices)
        close(device.fd);
}

String OLKLinuxMouse::getClassName() const { return "Mouse (OLKLinuxMouse)"; }

void OLKLinuxMouse::discover(String devicePrefix, String stem) {
    // Numbers have gaps once devices are unplugged, so one that cannot be
    // opened is passed over like one that is not a mouse.
    for (int number = 0; number < kDeviceCount; number++) {
        String path = devicePrefix + String(number);
        int candidate = open(path.getCharString(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (candidate < 0)
            continue;
        if (namesAMouse(candidate)) {
            devices.push_back(Device{candidate, stem + String(number), 0, {}, 0});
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
    devices.push_back(Device{descriptor, String(), 0, {}, 0});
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
    long result = 0;
    for (size_t index = 0; index < devices.size();) {
        result = readDevice(devices[index]);
        // A device that is gone stays readable (ENODEV), so it is dropped
        // rather than read again every frame. Its removal goes first: a
        // mouse plugged in again may take the same name.
        if (result == 0 || (result < 0 && errno != EAGAIN))
            drop(index);
        else
            index++;
    }
    if (watch)
        openAppeared();
    return (int)result;
}

long OLKLinuxMouse::readDevice(Device& device) {
    static_assert(sizeof(input_event) <= sizeof device.pending, "record buffer too small");
    const size_t recordSize = sizeof(input_event);
    unsigned char buffer[32 * sizeof(input_event)];
    ssize_t result;
    for (;;) {
        memcpy(buffer, device.pending, device.pendingSize);
        result = read(device.fd, buffer + device.pendingSize, sizeof buffer - device.pendingSize);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        size_t available = device.pendingSize + (size_t)result;
        size_t offset = 0;
        for (; offset + recordSize <= available; offset += recordSize) {
            input_event event;
            memcpy(&event, buffer + offset, recordSize);
            handle(device, event);
        }
        device.pendingSize = (unsigned)(available - offset);
        memcpy(device.pending, buffer + offset, device.pendingSize);
    }
    return (long)result;
}

void OLKLinuxMouse::drop(size_t index) {
    unsigned held = devices[index].held;
    close(devices[index].fd);
    devices.erase(devices.begin() + (ptrdiff_t)index);
    // A drag must not outlive the mouse that made it.
    for (unsigned mask = 1; mask <= held; mask <<= 1) {
        if (!(held & mask & buttons))
            continue;
        buttons &= ~mask;
        currentEvent.type = BUTTON_UP;
        currentEvent.button_mask = mask;
        currentEvent.position = vec2((float)position.x, (float)position.y);
        notify();
    }
}

void OLKLinuxMouse::openAppeared() {
    for (const String& name : watch->poll()) {
        bool held = false;
        for (const Device& device : devices)
            held = held || device.name == name;
        if (held || devices.size() >= kMaxDevices)
            continue;
        // One that cannot be opened yet is tried again when its
        // permissions change.
        int candidate = open((folder + "/" + name).getCharString(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (candidate < 0)
            continue;
        if (namesAMouse(candidate))
            devices.push_back(Device{candidate, name, 0, {}, 0});
        else
            close(candidate);
    }
}

void OLKLinuxMouse::handle(Device& device, const input_event& event) {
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
        if (type == BUTTON_UP) {
            buttons &= ~mask;
            device.held &= ~mask;
        } else {
            buttons |= mask;
            device.held |= mask;
        }
        currentEvent.type = type;
        currentEvent.button_mask = mask;
        currentEvent.position = vec2((float)position.x, (float)position.y);
        notify();
    }
}

} // namespace QELImpl
