/*
 * Turns a stream of evdev events into per-report DOWN, MOVE and UP changes. handle() only stores
 * values into the slot chosen by current, or into the single slot for single touch. At SYN_REPORT,
 * finishReport() compares each slot's wanted id with the id it last reported, fills reportChanges,
 * and keeps the down list in step through setContact() and removeContact(). liftAll() empties the
 * same state and leaves UPs for the caller.
 */
#include "system/inputdevice_modules/evdev_touch/contact_tracker.h"

#include <linux/input.h>

namespace QELImpl {

// multitouch comes from the count before clamping: 0 gives single touch with one slot, and 100
// gives multitouch with 64 slots.
ContactTracker::ContactTracker(int slotCount, unsigned key)
    : multitouch(slotCount > 0), touchKey(key),
      slots(slotCount <= 0 ? 1 : slotCount > kMaxSlots ? kMaxSlots : slotCount) {}

bool ContactTracker::handle(unsigned type, unsigned code, int value) {
    if (type == EV_SYN && code == SYN_DROPPED) {
        dropping = true;
        return false;
    }
    if (type == EV_SYN && code == SYN_REPORT) {
        if (dropping) {
            // The lost events may have lifted or moved anything; what the
            // slots hold now is the best guess.
            dropping = false;
            for (Slot& slot : slots)
                slot.moved = true;
        }
        finishReport();
        return true;
    }
    if (dropping)
        return false;
    // current starts at 0 and is only set to an index below slots.size(), so this reference is
    // always valid.
    Slot& slot = slots[(size_t)current];
    if (type == EV_ABS && multitouch) {
        switch (code) {
        case ABS_MT_SLOT:
            // A slot the device did not announce is ignored with its events.
            current = value >= 0 && value < (int)slots.size() ? value : current;
            break;
        case ABS_MT_TRACKING_ID:
            // Every negative id becomes -1, so the >= 0 tests in finishReport() treat it as
            // lifted.
            slot.trackingId = value < 0 ? -1 : value;
            slot.moved = true;
            break;
        case ABS_MT_POSITION_X:
            slot.x = value;
            slot.moved = true;
            break;
        case ABS_MT_POSITION_Y:
            slot.y = value;
            slot.moved = true;
            break;
        }
    } else if (type == EV_ABS && !multitouch) {
        if (code == ABS_X)
            slot.x = value, slot.moved = true;
        else if (code == ABS_Y)
            slot.y = value, slot.moved = true;
    } else if (type == EV_KEY && !multitouch && code == touchKey) {
        touching = value != 0;
    }
    return false;
}

void ContactTracker::finishReport() {
    reportChanges.clear();
    for (Slot& slot : slots) {
        // Single touch wants contact 0 while the touch key is held, and nothing (-1) otherwise.
        int wanted = multitouch ? slot.trackingId : touching ? 0 : -1;
        // A new tracking id without a -1 in between ends the old contact first. Reported 5 and now
        // 6 gives UP 5, then DOWN 6 in the same report.
        if (slot.reportedId >= 0 && slot.reportedId != wanted) {
            reportChanges.push_back(Change{UP, slot.reportedId, slot.x, slot.y});
            removeContact(slot.reportedId);
            slot.reportedId = -1;
        }
        if (wanted >= 0 && slot.reportedId < 0) {
            reportChanges.push_back(Change{DOWN, wanted, slot.x, slot.y});
            slot.reportedId = wanted;
            setContact(wanted, slot.x, slot.y);
        } else if (wanted >= 0 && slot.moved) {
            // A MOVE needs coordinates that differ from the stored contact, so an axis event that
            // repeats a value reports nothing.
            bool changed = false;
            for (Contact& contact : down)
                if (contact.id == wanted && (contact.x != slot.x || contact.y != slot.y))
                    changed = true;
            if (changed) {
                reportChanges.push_back(Change{MOVE, wanted, slot.x, slot.y});
                setContact(wanted, slot.x, slot.y);
            }
        }
        slot.moved = false;
    }
}

void ContactTracker::liftAll() {
    reportChanges.clear();
    for (Slot& slot : slots) {
        if (slot.reportedId >= 0)
            reportChanges.push_back(Change{UP, slot.reportedId, slot.x, slot.y});
        // The default Slot has tracking id -1, so the next report does not bring a contact back
        // until the device sends a new id.
        slot = Slot();
    }
    down.clear();
    touching = false;
    dropping = false;
    current = 0;
}

void ContactTracker::removeContact(int id) {
    for (size_t i = 0; i < down.size(); i++)
        if (down[i].id == id) {
            // Erasing keeps the remaining contacts in touch order.
            down.erase(down.begin() + (long)i);
            return;
        }
}

void ContactTracker::setContact(int id, int x, int y) {
    for (Contact& contact : down)
        if (contact.id == id) {
            contact.x = x, contact.y = y;
            return;
        }
    // A new id goes to the end of the list, which keeps down in touch order.
    down.push_back(Contact{id, x, y});
}

} // namespace QELImpl
