/*
 * Tests the board backend's context creation and two of its display helpers. Each BoardContextTest
 * case creates a system backend, points the framebuffer device path where it needs it, and creates
 * contexts through the system. Tear-down restores the default path, releases the system and checks
 * that no monitored object is still alive. Without an explicit depth the context takes its depth
 * from the framebuffer device, so those cases check exact error messages; with one, the cases
 * draw, read pixels back and check sizes. The last two tests call the EGL quirk check and the
 * surface-size rule directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"
#include "qel/system/object_monitor.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "system/display_modules/fbdev/egl_display_quirks.h"
#include "system/display_modules/fbdev/fbdev_window_presenter.h"
#include "system/display_modules/fbdev/framebuffer_copy_presenter.h"
#include "system/display_modules/fbdev/framebuffer_device.h"
#include "test_support.h"

using namespace QEL;
using QELImpl::setFramebufferDevicePath;

namespace {

// Contexts of the board backend on a machine with Mesa and, usually, no
// framebuffer: the display falls back to offscreen rendering.
class BoardContextTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The path set through setFramebufferDevicePath outlives the fixture, so it is put back
        // before the next test; every case that moves it relies on this.
        setFramebufferDevicePath("/dev/fb0");
        system->release();
        // Runs after release, so any context a case failed to release shows up here with the
        // monitor's log.
        EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
    }

    // Returns the exception's message, or an empty string when creation succeeded; a created
    // context is released at once, so only the outcome matters.
    std::string contextError(unsigned width, unsigned height, unsigned depth) {
        try {
            Context* context = system->createContext(width, height, depth);
            context->release();
            return "";
        } catch (const Exception& e) {
            return e.getMessage().getCharString();
        }
    }

    // Each case gets its own system, released in TearDown.
    System* system = create_system_backend();
    // Holds the device files the cases write, and gives paths inside it that do not exist.
    TempDir dir;
};

TEST_F(BoardContextTest, DepthFromTheDisplayNeedsTheFramebuffer) {
    // A path inside the empty temporary directory, so opening it fails.
    setFramebufferDevicePath((dir.path() + "/fb0").c_str());
    EXPECT_EQ(contextError(64, 32, 0), "Error: cannot open framebuffer device");
    try {
        // The two-size overload must behave like depth 0 and reach the framebuffer too.
        Managed<Context> context(system->createContext(64, 32));
        FAIL() << "the two-size form found a depth without a framebuffer";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage().getCharString(), "Error: cannot open framebuffer device");
    }
}

TEST_F(BoardContextTest, MissingDeviceNodeOfThisMachine) {
    struct stat info;
    if (stat("/dev/fb0", &info) == 0)
        GTEST_SKIP() << "this machine has a framebuffer";
    // Depth 0 with the default /dev/fb0 path, which this branch knows to be absent.
    EXPECT_EQ(contextError(0, 0, 0), "Error: cannot open framebuffer device");
}

TEST_F(BoardContextTest, ADeviceThatIsNoFramebufferIsReported) {
    // A regular file of 4096 zero bytes opens, but the framebuffer information query on it fails,
    // which gives a different message.
    setFramebufferDevicePath(dir.write("fb0", std::string(4096, '\0')).c_str());
    EXPECT_EQ(contextError(64, 32, 0), "Error reading framebuffer information");
}

// With an explicit depth the framebuffer is never opened: a path that
// would fail to open or to answer its ioctl changes nothing.
TEST_F(BoardContextTest, ExplicitDepthRendersOffscreenWithoutTheFramebuffer) {
    const char* devices[] = {"missing", "regular"};
    for (const char* device : devices) {
        // missing is a path that does not exist; regular is a one-byte file.
        std::string path = std::string(device) == "missing" ? dir.path() + "/fb0" : dir.write("fb0", "x");
        setFramebufferDevicePath(path.c_str());
        for (unsigned depth : {16u, 24u, 32u}) {
            SCOPED_TRACE(std::string(device) + " device, depth " + std::to_string(depth));
            Managed<Context> context(system->createContext(48, 24, depth));
            // The same context class is created for both devices and every depth.
            EXPECT_STREQ(context->getClassName().getCharString(), "Context (OpenGL20Context)");
            EXPECT_EQ(context->getWidth(), 48u);
            EXPECT_EQ(context->getHeight(), 24u);
            EXPECT_NE(context->getDisplay(), nullptr);
            // The window handle points at a record whose first two 16-bit values are the width and
            // the height.
            const uint16_t* record = (const uint16_t*)context->getWindow();
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record[0], 48);
            EXPECT_EQ(record[1], 24);

            GLint red = 0, green = 0, blue = 0, depthBits = 0, viewport[4] = {0, 0, 0, 0};
            glGetIntegerv(GL_RED_BITS, &red);
            glGetIntegerv(GL_GREEN_BITS, &green);
            glGetIntegerv(GL_BLUE_BITS, &blue);
            glGetIntegerv(GL_DEPTH_BITS, &depthBits);
            glGetIntegerv(GL_VIEWPORT, viewport);
            // Depth 16 must give exactly 16 colour bits, while 24 and 32 must give at least 24.
            if (depth == 16)
                EXPECT_EQ(red + green + blue, 16);
            else
                EXPECT_GE(red + green + blue, 24);
            EXPECT_GE(depthBits, 16) << "scenes are depth-tested";
            // The viewport starts out covering the whole requested size.
            EXPECT_EQ(viewport[2], 48);
            EXPECT_EQ(viewport[3], 24);

            glClearColor(1, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // update must return true even though no framebuffer is open.
            EXPECT_TRUE(context->update());
            unsigned char pixel[4] = {0, 0, 0, 0};
            // Reads the top-right pixel, the last in both directions, so the check fails if the
            // clear did not cover the whole 48 by 24 surface.
            glReadPixels(47, 23, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            EXPECT_EQ(pixel[0], 255);
            EXPECT_EQ(pixel[1], 0);
            EXPECT_EQ(pixel[2], 0);
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
    }
}

TEST_F(BoardContextTest, AnEmptyRequestWithAnExplicitDepthStillSetsUpEGL) {
    // A 0 by 0 request with an explicit depth stays 0 by 0, since without a framebuffer there is
    // no screen size to take.
    Managed<Context> context(system->createContext(0, 0, 32));
    EXPECT_EQ(context->getWidth(), 0u);
    EXPECT_EQ(context->getHeight(), 0u);
    EXPECT_TRUE(context->update());
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(BoardContextTest, WindowStyleIsRefused) {
    Managed<Context> context(system->createContext(8, 8, 32));
    try {
        // Only the flags true, false are tried; the message names the backend.
        context->setWindowStyle(true, false);
        FAIL() << "window style accepted";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage().getCharString(), "Can not set window style on a window-less system (olk-linux)");
    }
}

// Contexts come and go one after another, as test programs and restarts
// make them; each releases its display completely.
TEST_F(BoardContextTest, ContextsCanBeCreatedAgainAfterRelease) {
    for (int i = 0; i < 3; i++) {
        // Managed releases the context at the end of each round, so each new context is created
        // after the previous one is gone.
        Managed<Context> context(system->createContext(16, 16, 32));
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char pixel[4] = {0, 0, 0, 0};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // Reading back green shows that the new context renders, not only that creation succeeded.
        EXPECT_EQ(pixel[1], 255) << "round " << i;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

TEST(DisplayQuirkTest, FbdevWindowRecordOnlyForEGLsWithoutOtherWindows) {
    struct Case {
        const char* vendor;
        const char* clientExtensions;
        bool takesRecord;
    } cases[] = {
        {"Mesa Project", nullptr, false},
        {"Mesa Project", "EGL_EXT_platform_base EGL_MESA_platform_surfaceless", false},
        {"NVIDIA Corporation", "EGL_EXT_platform_base EGL_EXT_platform_device", false},
        {nullptr, nullptr, false},
        {"ARM", nullptr, true},
        {"ARM", "EGL_EXT_client_extensions EGL_EXT_platform_base", true},
        {"ARM", "EGL_EXT_platform_base EGL_KHR_platform_gbm", false},
        {"ARM", "EGL_KHR_platform_wayland EGL_EXT_platform_base", false},
        {"ARM", "EGL_EXT_platform_x11", false},
        {"Imagination Technologies", "EGL_KHR_platform_gbmx EGL_XEXT_platform_x11", true},
    };
    // Whole tokens decide: EGL_KHR_platform_gbmx and EGL_XEXT_platform_x11 only resemble platform
    // extensions, so the last case still takes the record. EGL_EXT_platform_base and
    // EGL_EXT_client_extensions do not count against it, while a gbm, wayland or x11 platform
    // does. Some vendor strings never take it whatever is listed, and neither does a null vendor.
    for (const Case& c : cases)
        EXPECT_EQ(QELImpl::displayTakesFbdevWindowRecord(c.vendor, c.clientExtensions), c.takesRecord)
            << (c.vendor ? c.vendor : "(no vendor)") << " / " << (c.clientExtensions ? c.clientExtensions : "(none)");
}

// One rule sizes every surface: each requested dimension, or the screen's
// where the request is 0. The window presenter of a board's own EGL used to
// report 0 for a 0 request, which programs read as "full screen".
TEST(SurfaceSizeTest, ZeroTakesTheScreensSizeInEveryPresenter) {
    using namespace QELImpl;
    struct Case {
        SurfaceRequest request;
        SurfaceSize screen;
        SurfaceSize expected;
    } cases[] = {
        {{0, 0, 0}, {1024, 768}, {1024, 768}}, {{640, 0, 16}, {1024, 768}, {640, 768}},
        {{0, 480, 32}, {1024, 768}, {1024, 480}}, {{320, 240, 0}, {1024, 768}, {320, 240}},
        {{2000, 1500, 0}, {1024, 768}, {2000, 1500}}, {{0, 0, 32}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request.width << "x" << c.request.height << " on " << c.screen.width
                                        << "x" << c.screen.height);
        // For example 640x0 on 1024x768 gives 640x768, and 2000x1500 stays 2000x1500, as a request
        // larger than the screen is not clamped.
        SurfaceSize decided = decideSurfaceSize(c.request, c.screen);
        EXPECT_EQ(decided.width, c.expected.width);
        EXPECT_EQ(decided.height, c.expected.height);
        // The window presenter must reach the same size as decideSurfaceSize in every case.
        FbdevWindowPresenter window(c.request, 32, c.screen);
        EXPECT_EQ(window.getSize().width, c.expected.width);
        EXPECT_EQ(window.getSize().height, c.expected.height);
    }
    // The copy presenter's screen is the framebuffer it maps; without one
    // (an explicit depth) the request stands alone.
    FramebufferCopyPresenter offscreen(SurfaceRequest{0, 240, 32}, 32, nullptr);
    EXPECT_EQ(offscreen.getSize().width, 0u);
    EXPECT_EQ(offscreen.getSize().height, 240u);
}

} // namespace
