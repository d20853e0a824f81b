/*
 * Tests OLKLinuxMouse by feeding it kernel input_event records through a pipe instead of a device
 * node. Relative motion moves a position clamped to the given width and height and turned by
 * setRotation. Button records set and clear a mask, wheel records give a drag in place, and each
 * handled record notifies every attached observer with an event of type DRAG, BUTTON_DOWN or
 * BUTTON_UP. update() reads without blocking and returns the last read's result; when reads end,
 * the mouse closes its descriptor and releases the buttons it held. The discovery constructor
 * tries the prefix with digits 0 to 9 and throws when none is an event device, closing every
 * candidate it opened.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "qel/exceptions/exception.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/managed.h"
#include "system/inputdevice_modules/evdev_mouse/olk_linux_mouse.h"
#include "test_support.h"

// Last: its KEY_* macros would clash with Keyboard::SpecialKey.
#include <linux/input.h>

using namespace QEL;
using QELImpl::OLKLinuxMouse;

namespace {

// Records every event the mouse reports, as seen at notification time.
struct Recorder : Observer {
    // Must be set before attach; the recorder checks that notifications come from this mouse and
    // copies getCurrentEvent at that moment.
    Mouse* mouse = nullptr;
    std::vector<Mouse::Event> events;
    void updateObserver(Subject* subject) override {
        EXPECT_EQ(subject, static_cast<Subject*>(mouse));
        events.push_back(mouse->getCurrentEvent());
    }
};

// A mouse reading kernel input_event records from a pipe.
struct PipeMouse {
    int writeEnd = -1;
    OLKLinuxMouse* mouse = nullptr;
    Recorder recorder;

    // The pipe's read end goes to the mouse, which closes it itself: descriptor counts in later
    // tests return to their start only after release() and closing the writer.
    PipeMouse(int width, int height) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        writeEnd = ends[1];
        mouse = new OLKLinuxMouse(ends[0], width, height);
        recorder.mouse = mouse;
        mouse->attach(&recorder);
    }
    ~PipeMouse() {
        // The mouse is ended by release(), not delete; the writer is closed here unless
        // closeWriter() already did so.
        mouse->release();
        if (writeEnd >= 0)
            close(writeEnd);
    }
    void send(unsigned short type, unsigned short code, int value) {
        // One whole record per call; the test stops if it cannot be written.
        ASSERT_TRUE(writeInputEvent(writeEnd, type, code, value));
    }
    // Several tests send no SYN_REPORT at all, so a record takes effect on update() without one.
    void sync() { send(EV_SYN, SYN_REPORT, 0); }
    void closeWriter() {
        close(writeEnd);
        writeEnd = -1;
    }
};

} // namespace

TEST(OLKLinuxMouse, ReportsItsNameAndTwoAxes) {
    PipeMouse m(800, 600);
    EXPECT_EQ(std::string(m.mouse->getClassName().getCharString()), "Mouse (OLKLinuxMouse)");
    EXPECT_EQ(m.mouse->getAxisCount(), 2);
    EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::X_AXIS), 0.0f);
    EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::Y_AXIS), 0.0f);
}

TEST(OLKLinuxMouse, RelativeMovesClampToTheResolution) {
    struct Step {
        unsigned short code;
        int value;
        int x, y;
    };
    // For 800 by 600, positions run from 0 to the size inclusive: 5000 stops at 800, 599 + 1
    // reaches 600 and stays there, and INT_MAX or INT_MIN added to the position saturate at an
    // edge instead of wrapping.
    const Step steps[] = {
        {REL_X, 10, 10, 0},          {REL_X, -50, 0, 0},          {REL_X, 5000, 800, 0},
        {REL_Y, 599, 800, 599},      {REL_Y, 1, 800, 600},        {REL_Y, 1, 800, 600},
        {REL_X, -1, 799, 600},       {REL_X, INT_MAX, 800, 600},  {REL_Y, INT_MIN, 800, 0},
        {REL_X, INT_MIN, 0, 0},
    };
    PipeMouse m(800, 600);
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "code " << s.code << " value " << s.value);
        m.send(EV_REL, s.code, s.value);
        m.mouse->update();
        EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::X_AXIS), (float)s.x);
        EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::Y_AXIS), (float)s.y);
        ASSERT_FALSE(m.recorder.events.empty());
        const Mouse::Event& e = m.recorder.events.back();
        EXPECT_EQ(e.type, Mouse::DRAG);
        EXPECT_EQ(e.position.x, (float)s.x);
        EXPECT_EQ(e.position.y, (float)s.y);
    }
    // One DRAG per relative record, with no sync needed.
    EXPECT_EQ(m.recorder.events.size(), sizeof steps / sizeof steps[0]);
}

// On a picture turned on the screen the same moves on the screen run along
// the picture's axes, clamped to the picture's size: on a quarter turn
// right is up in the picture and down is right. The kernel's most negative
// value turns without wrapping.
TEST(OLKLinuxMouse, MovesOnTheScreenRunAlongTheTurnedPicture) {
    struct Step {
        unsigned short code;
        int value;
    };
    const Step steps[] = {{REL_X, 50}, {REL_Y, 40}, {REL_X, -10}, {REL_Y, INT_MIN}};
    // Expected positions after each of the four steps on a 200 by 100 picture. At 180 degrees, for
    // example, X +50 becomes -50 and clamps to 0; Y +40 clamps to 0; X -10 gives +10; and Y
    // INT_MIN, turned to its negation, clamps to 100.
    struct Case {
        int rotation;
        int x[4], y[4]; // after each step
    } cases[] = {
        {0, {50, 50, 40, 40}, {0, 40, 40, 0}},
        {90, {0, 40, 40, 0}, {0, 0, 10, 10}},
        {180, {0, 0, 10, 10}, {0, 0, 0, 100}},
        {270, {0, 0, 0, 200}, {50, 50, 40, 40}},
    };
    for (const Case& c : cases) {
        PipeMouse m(200, 100);
        m.mouse->setRotation(c.rotation);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(testing::Message() << c.rotation << " degrees, step " << i);
            m.send(EV_REL, steps[i].code, steps[i].value);
            m.mouse->update();
            EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::X_AXIS), (float)c.x[i]);
            EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::Y_AXIS), (float)c.y[i]);
            ASSERT_EQ(m.recorder.events.size(), (size_t)i + 1);
            EXPECT_EQ(m.recorder.events.back().position.x, (float)c.x[i]);
            EXPECT_EQ(m.recorder.events.back().position.y, (float)c.y[i]);
        }
    }
    PipeMouse m(200, 100);
    // Any rotation other than the four quarter turns throws with this message.
    for (int rotation : {-90, 45, 360})
        EXPECT_EQ(messageOf([&] { m.mouse->setRotation(rotation); }),
                  "OLKLinuxMouse takes a rotation of 0, 90, 180 or 270 degrees");
}

TEST(OLKLinuxMouse, WheelGivesDragWithUnchangedPositionAndHeldButtons) {
    PipeMouse m(320, 240);
    m.send(EV_REL, REL_X, 30);
    m.send(EV_REL, REL_Y, 40);
    m.send(EV_KEY, BTN_LEFT, 1);
    m.send(EV_KEY, BTN_MIDDLE, 1);
    m.sync();
    m.mouse->update();
    // The first batch leaves the position at 30,40 with left and middle held; clearing keeps only
    // the wheel's event for the checks.
    m.recorder.events.clear();

    m.send(EV_REL, REL_WHEEL, -1);
    m.sync();
    m.mouse->update();
    ASSERT_EQ(m.recorder.events.size(), 1u);
    const Mouse::Event& e = m.recorder.events[0];
    EXPECT_EQ(e.type, Mouse::DRAG);
    EXPECT_EQ(e.button_mask, (unsigned)(Mouse::LEFT_BUTTON | Mouse::MIDDLE_BUTTON));
    EXPECT_EQ(e.position.x, 30.0f);
    EXPECT_EQ(e.position.y, 40.0f);
}

TEST(OLKLinuxMouse, ButtonsSetAndClearTheirMasks) {
    struct Step {
        unsigned short code;
        int value;
        Mouse::EventType type;
        unsigned mask;
        unsigned held;
    };
    // mask is the button the record concerns (left 1, right 2, middle 4), held is every button
    // down afterwards. Value 2 counts as another press, and releasing a button already up still
    // yields BUTTON_UP.
    const Step steps[] = {
        {BTN_RIGHT, 1, Mouse::BUTTON_DOWN, 2, 2},  {BTN_RIGHT, 2, Mouse::BUTTON_DOWN, 2, 2},
        {BTN_LEFT, 1, Mouse::BUTTON_DOWN, 1, 3},   {BTN_RIGHT, 0, Mouse::BUTTON_UP, 2, 1},
        {BTN_MIDDLE, 1, Mouse::BUTTON_DOWN, 4, 5}, {BTN_LEFT, 0, Mouse::BUTTON_UP, 1, 4},
        {BTN_MIDDLE, 0, Mouse::BUTTON_UP, 4, 0},   {BTN_MIDDLE, 0, Mouse::BUTTON_UP, 4, 0},
    };
    PipeMouse m(800, 600);
    // Moves X to 7 first, so every button event is checked to carry the current position.
    m.send(EV_REL, REL_X, 7);
    m.mouse->update();
    m.recorder.events.clear();
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "code " << s.code << " value " << s.value);
        m.send(EV_KEY, s.code, s.value);
        m.mouse->update();
        ASSERT_FALSE(m.recorder.events.empty());
        const Mouse::Event& e = m.recorder.events.back();
        EXPECT_EQ(e.type, s.type);
        EXPECT_EQ(e.button_mask, s.mask);
        EXPECT_EQ(e.position.x, 7.0f);
        EXPECT_EQ(m.mouse->isButtonDown(Mouse::LEFT_BUTTON), (s.held & 1) != 0);
        EXPECT_EQ(m.mouse->isButtonDown(Mouse::RIGHT_BUTTON), (s.held & 2) != 0);
        EXPECT_EQ(m.mouse->isButtonDown(Mouse::MIDDLE_BUTTON), (s.held & 4) != 0);
        EXPECT_EQ(m.mouse->getCurrentEvent().type, s.type);
    }
    EXPECT_EQ(m.recorder.events.size(), sizeof steps / sizeof steps[0]);
}

TEST(OLKLinuxMouse, OutOfRangeAxisGivesX) {
    PipeMouse m(800, 600);
    m.send(EV_REL, REL_X, 123);
    m.send(EV_REL, REL_Y, 45);
    m.mouse->update();
    // An axis outside X and Y reads as the X position, 123, not as 0.
    EXPECT_EQ(m.mouse->getAxisPosition((InputDevice::Axis)7), 123.0f);
    EXPECT_EQ(m.mouse->getAxisPosition((InputDevice::Axis)-1), 123.0f);
    EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::Y_AXIS), 45.0f);
}

TEST(OLKLinuxMouse, OtherEventsAreIgnoredAndEveryObserverHearsTheRest) {
    PipeMouse m(800, 600);
    Recorder second;
    second.mouse = m.mouse;
    m.mouse->attach(&second);
    m.sync();
    // A keyboard key, an unhandled mouse button, an absolute axis and a scan code are all ignored,
    // as is the sync before them; update()'s result below 1 shows its last read found nothing.
    m.send(EV_KEY, KEY_A, 1);
    m.send(EV_KEY, BTN_SIDE, 1);
    m.send(EV_ABS, ABS_X, 100);
    m.send(EV_MSC, MSC_SCAN, 4);
    EXPECT_LT(m.mouse->update(), 1);
    EXPECT_TRUE(m.recorder.events.empty());
    EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::X_AXIS), 0.0f);

    m.send(EV_REL, REL_X, 1);
    m.send(EV_KEY, BTN_LEFT, 1);
    m.sync();
    m.mouse->update();
    // The move and the press each notify both observers; the sync adds nothing.
    EXPECT_EQ(m.recorder.events.size(), 2u);
    EXPECT_EQ(second.events.size(), 2u);

    m.mouse->detach(&second);
    m.send(EV_KEY, BTN_LEFT, 0);
    m.mouse->update();
    EXPECT_EQ(m.recorder.events.size(), 3u);
    EXPECT_EQ(second.events.size(), 2u);
}

// A pipe may hand out part of a record; the rest arrives with a later read.
TEST(OLKLinuxMouse, SplitRecordIsHandledOnceWhole) {
    PipeMouse m(800, 600);
    input_event event{};
    event.type = EV_REL;
    event.code = REL_X;
    event.value = 42;
    const char* bytes = (const char*)&event;
    // After half a record, update() reports nothing; once the rest arrives, the mouse joins the
    // two halves into one X move of 42.
    const size_t half = sizeof event / 2;
    ASSERT_EQ(write(m.writeEnd, bytes, half), (ssize_t)half);
    m.mouse->update();
    EXPECT_TRUE(m.recorder.events.empty());
    ASSERT_EQ(write(m.writeEnd, bytes + half, sizeof event - half), (ssize_t)(sizeof event - half));
    m.mouse->update();
    ASSERT_EQ(m.recorder.events.size(), 1u);
    EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::X_AXIS), 42.0f);
}

TEST(OLKLinuxMouse, UpdateReturnsTheLastReadAndNeverBlocks) {
    PipeMouse m(800, 600);
    // -1 when the pipe is open but holds nothing.
    EXPECT_EQ(m.mouse->update(), -1); // empty but open: EAGAIN
    // 500 records, more than one read takes: update() keeps reading until the closed writer gives
    // end of file, hence 0, with all 500 moves applied.
    for (int i = 0; i < 500; i++) // more than one read's worth
        m.send(EV_REL, REL_X, 1);
    m.closeWriter();
    EXPECT_EQ(m.mouse->update(), 0);
    EXPECT_EQ(m.recorder.events.size(), 500u);
    EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::X_AXIS), 500.0f);
}

// A device whose reads end (a pipe's writer gone, as an unplugged mouse
// gives ENODEV) is closed once; the buttons it held go up, others' do not.
TEST(OLKLinuxMouse, ADeviceThatEndsIsClosedWithItsButtonsUp) {
    // Left stays held while middle is pressed and released, so at the end only left should go up.
    PipeMouse m(800, 600);
    m.send(EV_REL, REL_X, 9);
    m.send(EV_KEY, BTN_LEFT, 1);
    m.send(EV_KEY, BTN_MIDDLE, 1);
    m.send(EV_KEY, BTN_MIDDLE, 0);
    m.mouse->update();
    m.recorder.events.clear();
    int open = openDescriptorCount();
    m.closeWriter();
    EXPECT_EQ(m.mouse->update(), 0);
    // Two fewer descriptors: the writer the test closed and the read end the mouse closed when its
    // read returned 0.
    EXPECT_EQ(openDescriptorCount(), open - 2);
    ASSERT_EQ(m.recorder.events.size(), 1u);
    EXPECT_EQ(m.recorder.events[0].type, Mouse::BUTTON_UP);
    EXPECT_EQ(m.recorder.events[0].button_mask, (unsigned)Mouse::LEFT_BUTTON);
    EXPECT_EQ(m.recorder.events[0].position.x, 9.0f);
    EXPECT_FALSE(m.mouse->isButtonDown(Mouse::LEFT_BUTTON));
    // Nothing left to read: no more events, and the position stays.
    EXPECT_EQ(m.mouse->update(), 0);
    EXPECT_EQ(m.recorder.events.size(), 1u);
    EXPECT_EQ(m.mouse->getAxisPosition(InputDevice::X_AXIS), 9.0f);
}

TEST(OLKLinuxMouse, ReleaseLeavesNothingAliveOrOpen) {
    // The descriptor count is taken before the mouse exists, so its pipe must be fully closed
    // after release.
    int before = openDescriptorCount();
    {
        PipeMouse m(10, 10);
        m.send(EV_REL, REL_X, 3);
        m.mouse->update();
    }
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_FALSE(ObjectMonitor::anyAlive());
}

TEST(OLKLinuxMouse, BadDescriptorIsRejected) {
    try {
        // A negative descriptor is refused in the constructor, and no monitored object stays
        // alive.
        OLKLinuxMouse mouse(-1, 10, 10);
        FAIL() << "constructed";
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "Couldn't open mouse device");
    }
    EXPECT_FALSE(ObjectMonitor::anyAlive());
}

// Reads until read stops returning data, which on the non-blocking descriptor is when the queue is
// empty; each record is a header followed by len name bytes. A multiset keeps the count of
// repeated opens of one name.
std::multiset<std::string> drainNames(int watch, uint32_t mask) {
    std::multiset<std::string> names;
    // Aligned so each record can be read through an inotify_event pointer.
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(watch, buffer, sizeof buffer)) > 0) {
        for (char* p = buffer; p < buffer + n;) {
            inotify_event* ev = (inotify_event*)p;
            if (ev->len && (ev->mask & mask))
                names.insert(ev->name);
            p += sizeof(inotify_event) + ev->len;
        }
    }
    return names;
}

// Entries that are no event device (regular files, fifos: the name request
// fails on them) do not qualify; missing numbers are passed over, not
// fatal; every candidate that was opened is closed again. The context is
// asked only after a device was found, so none is needed here.
TEST(OLKLinuxMouseDiscovery, NoDeviceNamedLikeAMouseThrows) {
    struct Layout {
        const char* name;
        std::vector<int> files;
        std::vector<int> fifos;
        // The candidate names expected to be opened, each exactly once.
        std::multiset<std::string> opened;
    };
    const Layout layouts[] = {
        {"empty directory", {}, {}, {}},
        {"all ten are files",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {},
         {"event0", "event1", "event2", "event3", "event4", "event5", "event6", "event7", "event8", "event9"}},
        {"gaps", {2, 9}, {5}, {"event2", "event5", "event9"}},
        {"only the last", {}, {9}, {"event9"}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempDir dir;
        for (int n : layout.files)
            dir.write("event" + std::to_string(n), "Mouse mouse");
        for (int n : layout.fifos)
            ASSERT_EQ(mkfifo((dir.path() + "/event" + std::to_string(n)).c_str(), 0600), 0);
        // Uses a number beyond 0 to 9; its absence from the opened names shows the search stops at
        // 9.
        dir.write("event10", "Mouse"); // beyond the ten numbers: never opened

        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // Watches opens and closes in the directory, so the test sees which candidates the
        // constructor tried.
        ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_OPEN | IN_CLOSE), 0);
        int before = openDescriptorCount();
        std::string prefix = dir.path() + "/event";
        try {
            OLKLinuxMouse mouse((DisplayContext*)nullptr, String(prefix.c_str()));
            ADD_FAILURE() << "constructed";
        } catch (const Exception& e) {
            EXPECT_EQ(messageOf(e), "Couldn't open mouse device");
        }
        // Every candidate the constructor opened has been closed again.
        EXPECT_EQ(openDescriptorCount(), before);
        std::multiset<std::string> opened = drainNames(watch, IN_OPEN);
        close(watch);
        EXPECT_EQ(opened, layout.opened);
        EXPECT_FALSE(ObjectMonitor::anyAlive());
    }
}

TEST(OLKLinuxMouseDiscovery, MissingDirectoryThrows) {
    try {
        // A prefix in a missing directory gives the same message as finding no device.
        OLKLinuxMouse mouse((DisplayContext*)nullptr, String("/nonexistent-qel-input/event"));
        FAIL() << "constructed";
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "Couldn't open mouse device");
    }
}
