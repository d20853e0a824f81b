#ifndef QELIMPL_CONTACT_TRACKER_H
#define QELIMPL_CONTACT_TRACKER_H

// The contacts of a touch panel from its kernel events, without a device:
// fed one event (type, code, value) at a time, it reports the changes of
// each complete device report (SYN_REPORT) in raw axis units.
//
// Multitouch panels use the kernel's slotted protocol: ABS_MT_SLOT picks a
// slot, ABS_MT_TRACKING_ID -1 lifts its contact and any other value puts a
// new contact there, ABS_MT_POSITION_X/Y move it. Single-touch panels
// report ABS_X/ABS_Y and a touch key (BTN_TOUCH, or BTN_LEFT on absolute
// pointers such as tablets), one contact with id 0. After SYN_DROPPED the
// events up to the next SYN_REPORT are incomplete and are dropped.

#include <vector>

namespace QELImpl {

class ContactTracker {
public:
    enum ChangeType { DOWN = 0, MOVE = 1, UP = 2 };
    struct Change {
        ChangeType type;
        int id;
        int x, y;
    };
    struct Contact {
        int id;
        int x, y;
    };

    // slots 0: single touch; else the slot count of a multitouch panel
    // (capped, so a device cannot make the tracker allocate much).
    // touchKey: the key code that means touching, for single touch.
    ContactTracker(int slots, unsigned touchKey);

    static const int kMaxSlots = 64;

    // Handles one event; returns true at the end of a report, when
    // changes() holds that report's changes (possibly none).
    bool handle(unsigned type, unsigned code, int value);
    const std::vector<Change>& changes() const { return reportChanges; }
    // The contacts down after the last report, in the order they touched.
    const std::vector<Contact>& contacts() const { return down; }
    // Lifts every contact (the device is gone); changes() holds the UPs.
    void liftAll();

private:
    struct Slot {
        int trackingId = -1; // as the device reports it
        int reportedId = -1; // the contact down in the last report
        int x = 0, y = 0;
        bool moved = false;
    };
    void finishReport();
    void removeContact(int id);
    void setContact(int id, int x, int y);

    bool multitouch;
    unsigned touchKey;
    std::vector<Slot> slots;
    int current = 0;
    bool touching = false;
    bool dropping = false;
    std::vector<Change> reportChanges;
    std::vector<Contact> down;
};

} // namespace QELImpl

#endif
