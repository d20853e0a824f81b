#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "qel/exceptions/exception.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/managed.h"
#include "system/inputdevice_modules/evdev_touch/contact_tracker.h"
#include "system/inputdevice_modules/evdev_touch/evdev_touch_screen.h"
#include "test_support.h"

// Last: its KEY_* macros would clash with Keyboard::SpecialKey.
#include <linux/input.h>

using namespace QEL;
using QELImpl::ContactTracker;

namespace {

struct Input {
    unsigned type, code;
    int value;
};

const Input kSync = {EV_SYN, SYN_REPORT, 0};

// The changes of every report, one "TYPE id x,y" word each, reports
// separated by " | ".
std::string track(ContactTracker& tracker, const std::vector<Input>& inputs) {
    std::ostringstream text;
    const char* names[] = {"DOWN", "MOVE", "UP"};
    bool first = true;
    for (const Input& input : inputs)
        if (tracker.handle(input.type, input.code, input.value)) {
            if (!first)
                text << " |";
            first = false;
            for (const ContactTracker::Change& change : tracker.changes())
                text << " " << names[change.type] << " " << change.id << " " << change.x << "," << change.y;
        }
    return text.str();
}

std::string contactsOf(const ContactTracker& tracker) {
    std::ostringstream text;
    for (const ContactTracker::Contact& contact : tracker.contacts())
        text << contact.id << "@" << contact.x << "," << contact.y << " ";
    return text.str();
}

Input slot(int value) { return {EV_ABS, ABS_MT_SLOT, value}; }
Input trackingId(int value) { return {EV_ABS, ABS_MT_TRACKING_ID, value}; }
Input mtX(int value) { return {EV_ABS, ABS_MT_POSITION_X, value}; }
Input mtY(int value) { return {EV_ABS, ABS_MT_POSITION_Y, value}; }

TEST(ContactTrackerTest, TwoFingersTouchMoveAndLift) {
    ContactTracker tracker(10, BTN_TOUCH);
    EXPECT_EQ(track(tracker, {slot(0), trackingId(40), mtX(100), mtY(200), slot(1), trackingId(41), mtX(300),
                              mtY(400), {EV_KEY, BTN_TOUCH, 1}, kSync}),
              " DOWN 40 100,200 DOWN 41 300,400");
    EXPECT_EQ(contactsOf(tracker), "40@100,200 41@300,400 ");
    // Slot 1 is still selected: its X alone moves the second finger.
    EXPECT_EQ(track(tracker, {mtX(310), kSync, slot(0), mtY(190), kSync}), " MOVE 41 310,400 | MOVE 40 100,190");
    // A report that repeats a position is no move.
    EXPECT_EQ(track(tracker, {mtX(100), kSync}), "");
    EXPECT_EQ(track(tracker, {trackingId(-1), kSync}), " UP 40 100,190");
    EXPECT_EQ(contactsOf(tracker), "41@310,400 ");
    EXPECT_EQ(track(tracker, {slot(1), trackingId(-1), {EV_KEY, BTN_TOUCH, 0}, kSync}), " UP 41 310,400");
    EXPECT_EQ(contactsOf(tracker), "");
}

TEST(ContactTrackerTest, ASlotReusedByANewContactEndsTheOldOne) {
    ContactTracker tracker(2, BTN_TOUCH);
    track(tracker, {slot(0), trackingId(7), mtX(10), mtY(10), kSync});
    // Lift and touch again within one report: the old id goes up, the new
    // one comes down at the new place.
    EXPECT_EQ(track(tracker, {trackingId(-1), trackingId(8), mtX(50), mtY(60), kSync}),
              " UP 7 50,60 DOWN 8 50,60");
    // Lifted in one report, the slot reused in the next.
    EXPECT_EQ(track(tracker, {trackingId(-1), kSync, trackingId(9), mtX(5), kSync}), " UP 8 50,60 | DOWN 9 5,60");
    // The newest contact comes last in the list of contacts.
    EXPECT_EQ(track(tracker, {slot(1), trackingId(10), mtX(1), mtY(2), kSync, slot(0), trackingId(-1), kSync,
                              trackingId(11), kSync}),
              " DOWN 10 1,2 | UP 9 5,60 | DOWN 11 5,60");
    EXPECT_EQ(contactsOf(tracker), "10@1,2 11@5,60 ");
}

TEST(ContactTrackerTest, UntrustedSlotsAndDroppedEventsStayBounded) {
    ContactTracker tracker(2, BTN_TOUCH);
    // Slots outside the announced ones are ignored; their events land in
    // the slot selected before.
    EXPECT_EQ(track(tracker, {slot(5), slot(-1), slot(1000000), trackingId(3), mtX(1), kSync}), " DOWN 3 1,0");
    // Events before a lost stretch's end are dropped with it.
    EXPECT_EQ(track(tracker, {mtX(2), {EV_SYN, SYN_DROPPED, 0}, trackingId(-1), mtX(99), kSync}), " MOVE 3 2,0");
    ContactTracker huge(1 << 30, BTN_TOUCH);
    EXPECT_EQ(track(huge, {slot(ContactTracker::kMaxSlots - 1), trackingId(1), kSync, slot(ContactTracker::kMaxSlots),
                           trackingId(2), kSync}),
              " DOWN 1 0,0 | UP 1 0,0 DOWN 2 0,0");
}

TEST(ContactTrackerTest, SingleTouchFollowsItsTouchKey) {
    ContactTracker panel(0, BTN_TOUCH);
    // Moves without the key down are hover: not reported.
    EXPECT_EQ(track(panel, {{EV_ABS, ABS_X, 5}, kSync, {EV_KEY, BTN_TOUCH, 1}, {EV_ABS, ABS_Y, 6}, kSync,
                            {EV_ABS, ABS_X, 7}, kSync, {EV_KEY, BTN_TOUCH, 0}, kSync, {EV_ABS, ABS_X, 9}, kSync}),
              " | DOWN 0 5,6 | MOVE 0 7,6 | UP 0 7,6 |");
    // A tablet's left button is its touch key; its other buttons are not.
    ContactTracker tablet(0, BTN_LEFT);
    EXPECT_EQ(track(tablet, {{EV_KEY, BTN_RIGHT, 1}, kSync, {EV_KEY, BTN_LEFT, 1}, kSync, {EV_KEY, BTN_LEFT, 0},
                             kSync}),
              " | DOWN 0 0,0 | UP 0 0,0");
}

TEST(ContactTrackerTest, LiftingAllEndsEveryContact) {
    ContactTracker tracker(4, BTN_TOUCH);
    track(tracker, {slot(2), trackingId(1), mtX(4), slot(3), trackingId(2), mtY(5), kSync});
    tracker.liftAll();
    ASSERT_EQ(tracker.changes().size(), 2u);
    EXPECT_EQ(tracker.changes()[0].type, ContactTracker::UP);
    EXPECT_EQ(tracker.changes()[1].id, 2);
    EXPECT_EQ(contactsOf(tracker), "");
}

// ---------------------------------------------------------------------------
// The device without a panel

struct SizedContext : DisplayContext {
    unsigned width, height;
    SizedContext(unsigned w, unsigned h) : width(w), height(h) {}
    String getClassName() const override { return "SizedContext"; }
    void makeCurrent() override {}
    void* getDisplay() override { return nullptr; }
    void* getWindow() override { return nullptr; }
    unsigned getWidth() const override { return width; }
    unsigned getHeight() const override { return height; }
    bool update() override { return true; }
};

TEST(EvdevTouchScreenTest, WithoutAPanelItWaitsAndReportsNothing) {
    TempDir folder;
    // Files that are no event devices are passed over.
    folder.write("event0", "not a device");
    folder.write("mouse0", "");
    int before = openDescriptorCount();
    {
        Managed<SizedContext> context(new SizedContext(640, 480));
        Managed<QELImpl::EvdevTouchScreen> touch(new QELImpl::EvdevTouchScreen(context, 0, folder.path().c_str()));
        EXPECT_STREQ(touch->getClassName().getCharString(), "TouchScreen (EvdevTouchScreen)");
        EXPECT_FALSE(touch->isOpen());
        folder.write("event1", "another file");
        touch->update();
        EXPECT_FALSE(touch->isOpen());
        EXPECT_EQ(touch->getContactCount(), 0);
        EXPECT_EQ(touch->getAxisCount(), 2);
        EXPECT_EQ(touch->getAxisPosition(InputDevice::Y_AXIS), 0.0f);
        EXPECT_EQ(messageOf([&] { touch->getContact(0); }), "TouchScreen::getContact: no contact of that index");
    }
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}

TEST(EvdevTouchScreenTest, RefusesAMissingContextAndOddRotations) {
    EXPECT_EQ(messageOf([] { QELImpl::EvdevTouchScreen touch(nullptr); }),
              "EvdevTouchScreen needs a context for its size");
    Managed<SizedContext> context(new SizedContext(10, 10));
    EXPECT_EQ(messageOf([&] { QELImpl::EvdevTouchScreen touch(context, 45); }),
              "The touch rotation takes 0, 90, 180 or 270 degrees");
}

} // namespace
