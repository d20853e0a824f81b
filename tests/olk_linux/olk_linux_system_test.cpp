#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include <string>
#include <vector>

#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"
#include "qel/system/file_system.h"
#include "qel/system/input_device.h"
#include "qel/system/object_monitor.h"
#include "qel/system/system.h"
#include "qel/system/timer.h"
#include "qel/templates/managed.h"
#include "system/inputdevice_modules/evdev_mouse/olk_linux_mouse.h"
#include "system/inputdevice_modules/linuxconsole_keyboard/linux_console_keyboard.h"
#include "system/olk-linux/olk_linux_system.h"
#include "test_support.h"

// Last: its KEY_* macros would clash with Keyboard::SpecialKey.
#include <linux/input.h>

using namespace QEL;

namespace {

class OLKLinuxSystemTest : public ::testing::Test {
protected:
    void TearDown() override {
        system->release();
        EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
    }
    System* system = create_system_backend();
};

TEST_F(OLKLinuxSystemTest, FactoryReturnsTheBoardSystem) {
    EXPECT_STREQ(system->getClassName().getCharString(), "System (OLKLinuxSystem)");
}

TEST_F(OLKLinuxSystemTest, CreatesTimersAndFileSystemsOwnedByTheCaller) {
    Managed<Timer> timer(system->createTimer());
    EXPECT_STREQ(timer->getClassName().getCharString(), "Timer (LinuxTimer)");
    Managed<FileSystem> files(system->createFileSystem("/tmp"));
    EXPECT_STREQ(files->getClassName().getCharString(), "FileSystem (LIBCFileSystem)");
}

TEST_F(OLKLinuxSystemTest, HasNoJoystick) { EXPECT_EQ(system->createJoystick(), nullptr); }

TEST_F(OLKLinuxSystemTest, RefusesContextsOnAWindow) {
    int window = 0;
    try {
        system->createContext(&window);
        FAIL() << "a context on a window was created";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage().getCharString(),
                     "Can not create context from a window on a window-less system (olk-linux)");
    }
}

// The four keyboard factories give the console keyboard; where the run has
// no terminal at all they fail with the keyboard's message.
TEST_F(OLKLinuxSystemTest, KeyboardFactoriesGiveTheConsoleKeyboard) {
    std::function<InputDevice*()> factories[] = {
        [&] { return system->createKeyboard(); }, [&] { return system->createKeyboard(nullptr); },
        [&] { return system->createInputDevice(); }, [&] { return system->createInputDevice(nullptr); }};
    for (auto& factory : factories) {
        try {
            Managed<InputDevice> device(factory());
            EXPECT_STREQ(device->getClassName().getCharString(), "Keyboard (LinuxConsoleKeyboard)");
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.getMessage().getCharString()).rfind("No console to read the keyboard from: ", 0),
                      0u)
                << e.getMessage().getCharString();
        }
    }
}

// The real device search; the machines that run this suite have no input
// devices (the VM tests cover the one with a mouse).
TEST_F(OLKLinuxSystemTest, CreateMouseWithoutAMouseDeviceThrows) {
    for (int n = 0; n < 10; n++)
        if (access(("/dev/input/event" + std::to_string(n)).c_str(), F_OK) == 0)
            GTEST_SKIP() << "this machine has input event devices";
    Managed<Context> context(system->createContext(64, 48, 32));
    try {
        system->createMouse(context);
        FAIL() << "a mouse was created";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage().getCharString(), "Couldn't open mouse device");
    }
    // A failed creation leaves nothing for update() to pump.
    EXPECT_TRUE(context->update());
}

// A board system whose mouse reads kernel input_event records from a pipe
// and whose keyboard reads a pseudo-terminal.
class PipeMouseSystem : public QELImpl::OLKLinuxSystem {
public:
    Mouse* createPipeMouse(Context* context, int readEnd) {
        return rememberMouse(new QELImpl::OLKLinuxMouse(context, readEnd));
    }
    Keyboard* createPtyKeyboard(const std::string& terminal) {
        return rememberKeyboard(new QELImpl::LinuxConsoleKeyboard(terminal.c_str(), 50));
    }
};

// The test's end of a pseudo-terminal and the path of the keyboard's end.
struct Pty {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string slave = (grantpt(master) == 0 && unlockpt(master) == 0) ? ptsname(master) : "";
    ~Pty() { close(master); }
    bool type(const char* bytes) { return write(master, bytes, strlen(bytes)) == (ssize_t)strlen(bytes); }
};

// Presents frames until the condition holds (two seconds at most).
template <class F> bool presentUntil(Context* context, F condition) {
    for (int frame = 0; frame < 400; frame++) {
        context->update();
        if (condition())
            return true;
        usleep(5000);
    }
    return false;
}

struct EventLog : Observer {
    Mouse* mouse = nullptr;
    std::vector<Mouse::Event> events;
    void updateObserver(Subject*) override { events.push_back(mouse->getCurrentEvent()); }
};

// Events reach the observers only when a frame is presented: the context's
// update() has the system pump the mouse it handed out last.
TEST(OLKLinuxSystemMouse, PresentingAFramePumpsTheRememberedMouse) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        Managed<PipeMouseSystem> system(new PipeMouseSystem());
        Managed<Context> context(system->createContext(64, 48, 32));
        Managed<Mouse> mouse(system->createPipeMouse(context, ends[0]));
        EventLog log;
        log.mouse = mouse;
        mouse->attach(&log);

        ASSERT_TRUE(writeInputEvent(ends[1], EV_REL, REL_X, 5000));
        ASSERT_TRUE(writeInputEvent(ends[1], EV_REL, REL_Y, 20));
        ASSERT_TRUE(writeInputEvent(ends[1], EV_KEY, BTN_LEFT, 1));
        EXPECT_TRUE(log.events.empty()) << "events were handled before a frame was presented";
        EXPECT_TRUE(context->update());
        ASSERT_EQ(log.events.size(), 3u);
        // Clamped to the context's size.
        EXPECT_EQ(log.events[1].type, Mouse::DRAG);
        EXPECT_EQ(log.events[1].position.x, 64.0f);
        EXPECT_EQ(log.events[1].position.y, 20.0f);
        EXPECT_EQ(log.events[2].type, Mouse::BUTTON_DOWN);
        EXPECT_EQ(log.events[2].button_mask, (unsigned)Mouse::LEFT_BUTTON);

        // The system's own update() pumps too.
        ASSERT_TRUE(writeInputEvent(ends[1], EV_KEY, BTN_LEFT, 0));
        system->update();
        ASSERT_EQ(log.events.size(), 4u);
        EXPECT_EQ(log.events[3].type, Mouse::BUTTON_UP);
        EXPECT_FALSE(mouse->isButtonDown(Mouse::LEFT_BUTTON));
        mouse->detach(&log);
    }
    close(ends[1]);
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}

// The owner may release its mouse before the frames that would pump it.
TEST(OLKLinuxSystemMouse, ReleasedMouseIsStillSafeToPump) {
    int first[2], second[2];
    ASSERT_EQ(pipe(first), 0);
    ASSERT_EQ(pipe(second), 0);
    {
        Managed<PipeMouseSystem> system(new PipeMouseSystem());
        Managed<Context> context(system->createContext(64, 48, 32));
        system->createPipeMouse(context, first[0])->release();
        ASSERT_TRUE(writeInputEvent(first[1], EV_REL, REL_X, 5));
        EXPECT_TRUE(context->update());
        // A newer mouse takes its place; the older one goes with the
        // system's reference.
        Managed<Mouse> mouse(system->createPipeMouse(context, second[0]));
        ASSERT_TRUE(writeInputEvent(second[1], EV_REL, REL_X, 7));
        EXPECT_TRUE(context->update());
        EXPECT_EQ(mouse->getAxisPosition(Mouse::X_AXIS), 7.0f);
    }
    close(first[1]);
    close(second[1]);
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}

// Key presses reach the program in the frames it presents, on its own
// thread; a keyboard its owner released is still pumped safely, and a newer
// one takes its place.
TEST(OLKLinuxSystemKeyboard, PresentingAFramePumpsTheNewestKeyboard) {
    Pty first, second;
    ASSERT_FALSE(first.slave.empty());
    {
        Managed<PipeMouseSystem> system(new PipeMouseSystem());
        Managed<Context> context(system->createContext(16, 16, 32));
        Managed<Keyboard> keyboard(system->createPtyKeyboard(first.slave));
        ASSERT_TRUE(first.type("\r"));
        usleep(20000);
        EXPECT_FALSE(keyboard->getSpecialKeyState(Keyboard::KEY_RETURN)) << "delivered before a frame was presented";
        EXPECT_TRUE(presentUntil(context, [&] { return keyboard->getSpecialKeyState(Keyboard::KEY_RETURN); }));
        EXPECT_TRUE(presentUntil(context, [&] { return !keyboard->getSpecialKeyState(Keyboard::KEY_RETURN); }));

        system->createPtyKeyboard(second.slave)->release();
        ASSERT_TRUE(second.type("x"));
        EXPECT_FALSE(presentUntil(context, [&] { return keyboard->getCharacterKeyState('x'); }));
        // The older keyboard is no longer pumped.
        ASSERT_TRUE(first.type("y"));
        usleep(20000);
        context->update();
        EXPECT_FALSE(keyboard->getCharacterKeyState('y'));
    }
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}

} // namespace
