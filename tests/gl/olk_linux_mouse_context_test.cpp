#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"
#include "qel/system/object_monitor.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "system/inputdevice_modules/evdev_mouse/olk_linux_mouse.h"
#include "test_support.h"

// Last: its KEY_* macros would clash with Keyboard::SpecialKey.
#include <linux/input.h>

using namespace QEL;
using QELImpl::OLKLinuxMouse;

// The limits come from a real display context, width for x and height for y.
TEST(OLKLinuxMouseContext, ClampsToTheContextSize) {
    {
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext(64, 48));
        ASSERT_EQ(context->getWidth(), 64u);
        ASSERT_EQ(context->getHeight(), 48u);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        Managed<OLKLinuxMouse> mouse(new OLKLinuxMouse(context, ends[0]));
        ASSERT_TRUE(writeInputEvent(ends[1], EV_REL, REL_X, 5000));
        ASSERT_TRUE(writeInputEvent(ends[1], EV_REL, REL_Y, 5000));
        ASSERT_TRUE(writeInputEvent(ends[1], EV_SYN, SYN_REPORT, 0));
        mouse->update();
        EXPECT_EQ(mouse->getAxisPosition(InputDevice::X_AXIS), 64.0f);
        EXPECT_EQ(mouse->getAxisPosition(InputDevice::Y_AXIS), 48.0f);
        EXPECT_EQ(mouse->getCurrentEvent().type, Mouse::DRAG);
        ASSERT_TRUE(writeInputEvent(ends[1], EV_REL, REL_X, -65));
        mouse->update();
        EXPECT_EQ(mouse->getAxisPosition(InputDevice::X_AXIS), 0.0f);
        close(ends[1]);

        // Discovery fails before the context is asked: nothing named like a
        // mouse in the prepared directory.
        TempDir dir;
        dir.write("event0", "Mouse");
        try {
            OLKLinuxMouse other(context, String((dir.path() + "/event").c_str()));
            ADD_FAILURE() << "constructed";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.getMessage().getCharString()), "Couldn't open mouse device");
        }
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}
