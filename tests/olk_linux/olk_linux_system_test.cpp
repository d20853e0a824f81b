#include <gtest/gtest.h>

#include "qel/exceptions/exception.h"
#include "qel/system/file_system.h"
#include "qel/system/input_device.h"
#include "qel/system/object_monitor.h"
#include "qel/system/system.h"
#include "qel/system/timer.h"
#include "qel/templates/managed.h"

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

// The console keyboard and the evdev mouse are not part of this build yet:
// asking for them is a clear failure, not a null.
TEST_F(OLKLinuxSystemTest, InputDevicesNotInThisBuildThrow) {
    EXPECT_THROW(system->createKeyboard(), Exception);
    EXPECT_THROW(system->createKeyboard(nullptr), Exception);
    EXPECT_THROW(system->createInputDevice(), Exception);
    EXPECT_THROW(system->createInputDevice(nullptr), Exception);
    EXPECT_THROW(system->createMouse(nullptr), Exception);
}

} // namespace
