/*
 * Finds, opens and reads one touch panel. scan() lists the folder's event nodes in numeric order
 * and tryOpen() probes each one. A settings path is opened directly instead. tryOpen() builds the
 * TouchMapping and a ContactTracker, then seeds the tracker with the state the panel already
 * holds. update() rescans only while no panel is open, and otherwise feeds the read records to the
 * tracker. deliver() turns each finished report into mapped contacts and observer notifications.
 * closeDevice() lifts every contact and lets the next watch event scan again.
 */
#include "system/inputdevice_modules/evdev_touch/evdev_touch_screen.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

namespace {

const char* const kInputFolder = "/dev/input";

// Finds a bit in a kernel bit array made of whole words. With 64-bit words, bit 67 is bit 3 of
// word 1.
bool hasBit(const unsigned long* bits, unsigned bit) {
    const unsigned perWord = 8 * sizeof(unsigned long);
    return (bits[bit / perWord] >> (bit % perWord)) & 1UL;
}

String deviceName(int fd) {
    // The last byte stays 0: the kernel does not terminate a name it
    // truncates to the buffer.
    char name[256] = "";
    // A failed query gives an empty name, which never equals the non-empty name that tryOpen()
    // compares it with.
    if (ioctl(fd, EVIOCGNAME(sizeof name - 1), name) < 0)
        return String("");
    return String(name);
}

} // namespace

EvdevTouchScreen::EvdevTouchScreen(DisplayContext* context, int rotation)
    : EvdevTouchScreen(context, rotation, String(kInputFolder)) {}

// watch is built from folder, which is declared and so initialised before it.
EvdevTouchScreen::EvdevTouchScreen(DisplayContext* context, int turn, String devices)
    : folder(devices), width(0), height(0), rotation(turn), settings(touchSettings()), watch(folder), fd(-1),
      mapping(), currentEvent(), lastPosition(0, 0), pendingSize(0) {
    if (!context)
        throw Exception("EvdevTouchScreen needs a context for its size");
    if (!isRotation(rotation))
        throw Exception("The touch rotation takes 0, 90, 180 or 270 degrees");
    width = context->getWidth();
    height = context->getHeight();
    // Gives getCurrentEvent() a defined value before anything is touched.
    currentEvent.type = TOUCH_UP;
    currentEvent.contact = Contact{0, vec2(0, 0)};
    // When no panel qualifies, construction still succeeds; isOpen() stays false until a later
    // scan opens one.
    scan();
}

EvdevTouchScreen::~EvdevTouchScreen() {
    if (fd >= 0)
        close(fd);
}

String EvdevTouchScreen::getClassName() const { return "TouchScreen (EvdevTouchScreen)"; }

void EvdevTouchScreen::scan() {
    const String& wanted = settings.device;
    // A path is opened as it stands. If it fails, there is no fallback to the listing, and
    // readWatch() tries the path again on the next folder change.
    if (wanted.getLength() > 0 && wanted.getCharString()[0] == '/') {
        tryOpen(wanted);
        return;
    }
    DIR* dir = opendir(folder.getCharString());
    if (!dir)
        return;
    std::vector<int> numbers;
    while (dirent* entry = readdir(dir)) {
        int number = inputDeviceNumber(entry->d_name);
        if (number >= 0 && numbers.size() < 1024)
            numbers.push_back(number);
    }
    closedir(dir);
    // Sorting numerically tries event2 before event10, whatever order readdir returns them in.
    std::sort(numbers.begin(), numbers.end());
    for (int number : numbers)
        if (tryOpen(folder + String("/event") + String(number)))
            return;
}

bool EvdevTouchScreen::tryOpen(const String& path) {
    const String& wanted = settings.device;
    bool byPath = wanted.getLength() > 0 && wanted.getCharString()[0] == '/';
    int candidate = open(path.getCharString(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (candidate < 0)
        return false;

    // Each array size is a ceiling division, giving enough words for bits 0 through the maximum.
    // Zero-filling means a key or property query that fails reads as no bits set.
    unsigned long absBits[(ABS_MAX + 1 + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))] = {};
    unsigned long keyBits[(KEY_MAX + 1 + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))] = {};
    unsigned long propBits[(INPUT_PROP_MAX + 1 + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))] = {};
    bool ok = ioctl(candidate, EVIOCGBIT(EV_ABS, sizeof absBits), absBits) >= 0;
    ioctl(candidate, EVIOCGBIT(EV_KEY, sizeof keyBits), keyBits);
    ioctl(candidate, EVIOCGPROP(sizeof propBits), propBits);
    bool slotted = ok && hasBit(absBits, ABS_MT_SLOT) && hasBit(absBits, ABS_MT_POSITION_X) &&
                   hasBit(absBits, ABS_MT_POSITION_Y) && hasBit(absBits, ABS_MT_TRACKING_ID);
    bool single = ok && hasBit(absBits, ABS_X) && hasBit(absBits, ABS_Y);
    bool named = wanted.getLength() > 0 && (byPath || deviceName(candidate) == wanted);
    bool direct = hasBit(propBits, INPUT_PROP_DIRECT);
    // A configured name or path is enough on its own. Without one, only a direct-touch device
    // qualifies, so indirect devices such as touchpads are skipped.
    bool chosen = (slotted || single) && (named || (wanted.getLength() == 0 && direct));
    input_absinfo xInfo = {}, yInfo = {}, slotInfo = {};
    if (chosen) {
        unsigned xCode = slotted ? ABS_MT_POSITION_X : ABS_X, yCode = slotted ? ABS_MT_POSITION_Y : ABS_Y;
        // The axis ranges feed the mapping and the slot range gives the slot count, so a device
        // whose ranges cannot be read is not used.
        chosen = ioctl(candidate, EVIOCGABS(xCode), &xInfo) >= 0 && ioctl(candidate, EVIOCGABS(yCode), &yInfo) >= 0 &&
                 (!slotted || ioctl(candidate, EVIOCGABS(ABS_MT_SLOT), &slotInfo) >= 0);
    }
    if (!chosen) {
        close(candidate);
        return false;
    }
    fd = candidate;
    // Clears the partial-record bytes of a previous device, so they are not put in front of this
    // device's records.
    pendingSize = 0;
    mapping = TouchMapping{AxisRange{xInfo.minimum, xInfo.maximum}, AxisRange{yInfo.minimum, yInfo.maximum},
                           width, height, rotation, settings.calibration};
    int slots = 0;
    // The slot maximum is the highest index. 9 gives 10 slots, 63 or more gives 64, and a negative
    // value gives 1.
    if (slotted)
        slots = slotInfo.maximum < 0 ? 1 : slotInfo.maximum >= ContactTracker::kMaxSlots ? ContactTracker::kMaxSlots
                                                                                        : slotInfo.maximum + 1;
    // Absolute pointers (tablets) have no touch key; their left button is one.
    unsigned key = hasBit(keyBits, BTN_TOUCH) ? BTN_TOUCH : BTN_LEFT;
    tracker.reset(new ContactTracker(slots, key));
    // The kernel sends only changes: what the panel holds already (a value
    // set before it was opened, a finger down) is read once and reported.
    if (slotted) {
        const unsigned codes[3] = {ABS_MT_TRACKING_ID, ABS_MT_POSITION_X, ABS_MT_POSITION_Y};
        // The ioctl fills the first int with the code, then one value per slot.
        std::vector<int> values((size_t)slots + 1);
        for (unsigned code : codes) {
            values[0] = (int)code;
            if (ioctl(candidate, EVIOCGMTSLOTS(values.size() * sizeof(int)), values.data()) < 0)
                continue;
            for (int slot = 0; slot < slots; slot++) {
                // Each value is fed as a slot choice followed by the code's event, just as the
                // kernel would send them.
                tracker->handle(EV_ABS, ABS_MT_SLOT, slot);
                tracker->handle(EV_ABS, code, values[(size_t)slot + 1]);
            }
        }
        // Later events without ABS_MT_SLOT refer to the slot the kernel reports as current.
        tracker->handle(EV_ABS, ABS_MT_SLOT, slotInfo.value);
    } else {
        tracker->handle(EV_ABS, ABS_X, xInfo.value);
        tracker->handle(EV_ABS, ABS_Y, yInfo.value);
        unsigned long keys[(KEY_MAX + 1 + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))] = {};
        if (ioctl(candidate, EVIOCGKEY(sizeof keys), keys) >= 0)
            tracker->handle(EV_KEY, key, hasBit(keys, key) ? 1 : 0);
    }
    // The synthetic report turns a finger already down into an immediate TOUCH_DOWN.
    if (tracker->handle(EV_SYN, SYN_REPORT, 0))
        deliver();
    return true;
}

void EvdevTouchScreen::closeDevice() {
    close(fd);
    fd = -1;
    // liftAll() followed by deliver() sends a TOUCH_UP for each contact and empties contacts.
    // Setting fd to -1 stops reads and lets readWatch() scan again.
    tracker->liftAll();
    deliver();
}

int EvdevTouchScreen::getAxisCount() { return 2; }

float EvdevTouchScreen::getAxisPosition(Axis axis) {
    // lastPosition is set by deliver() from the last change of any type.
    vec2 position = contacts.empty() ? lastPosition : contacts[0].position;
    return axis == Y_AXIS ? position.y : position.x;
}

TouchScreen::Event& EvdevTouchScreen::getCurrentEvent() { return currentEvent; }

int EvdevTouchScreen::getContactCount() { return (int)contacts.size(); }

const TouchScreen::Contact& EvdevTouchScreen::getContact(int index) {
    if (index < 0 || index >= (int)contacts.size())
        throw Exception("TouchScreen::getContact: no contact of that index");
    return contacts[(size_t)index];
}

void EvdevTouchScreen::update() {
    readWatch();
    // Reading the watch first lets a panel that just appeared be opened and drained in the same
    // call.
    if (fd >= 0)
        readDevice();
}

void EvdevTouchScreen::readWatch() {
    // A node may be created before its permissions let us open it; its
    // attribute change then tries again.
    if (!watch.poll().empty() && fd < 0)
        scan();
}

void EvdevTouchScreen::readDevice() {
    const size_t recordSize = sizeof(input_event);
    unsigned char buffer[64 * sizeof(input_event)];
    for (;;) {
        // The leftover bytes of a split record go to the front of the buffer, so the records that
        // follow start on record boundaries.
        memcpy(buffer, pending, pendingSize);
        ssize_t result = read(fd, buffer + pendingSize, sizeof buffer - pendingSize);
        if (result < 0 && errno == EINTR)
            continue;
        // EAGAIN means the events are drained for now, and the device stays open.
        if (result < 0 && errno == EAGAIN)
            return;
        if (result <= 0) {
            // Unplugged (ENODEV) or broken: its contacts end.
            closeDevice();
            return;
        }
        size_t available = pendingSize + (size_t)result;
        size_t offset = 0;
        for (; offset + recordSize <= available; offset += recordSize) {
            input_event event;
            memcpy(&event, buffer + offset, recordSize);
            // Delivering at each report, even in mid-buffer, gives observers the reports in order.
            if (tracker->handle(event.type, event.code, event.value))
                deliver();
        }
        pendingSize = (unsigned)(available - offset);
        memcpy(pending, buffer + offset, pendingSize);
    }
}

void EvdevTouchScreen::deliver() {
    // contacts is rebuilt before any notification, so every observer sees the contact set after
    // the report, even for its earlier changes.
    contacts.clear();
    for (const ContactTracker::Contact& contact : tracker->contacts())
        contacts.push_back(Contact{contact.id, mapping.map(contact.x, contact.y)});
    for (const ContactTracker::Change& change : tracker->changes()) {
        currentEvent.type = change.type == ContactTracker::DOWN ? TOUCH_DOWN
                            : change.type == ContactTracker::MOVE ? TOUCH_MOVE
                                                                  : TOUCH_UP;
        // An UP carries the slot's last coordinates, so a lifted contact reports where it was last
        // seen.
        currentEvent.contact = Contact{change.id, mapping.map(change.x, change.y)};
        lastPosition = currentEvent.contact.position;
        notify();
    }
}

} // namespace QELImpl
