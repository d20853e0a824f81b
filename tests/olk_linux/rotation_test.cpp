// QEL_DISPLAY_ROTATION on the board: the variable, and what the display
// paths make of it without a screen.
#include <gtest/gtest.h>

#include <string>

#include "system/display_modules/display_settings.h"
#include "system/display_modules/fbdev/fbdev_window_presenter.h"
#include "system/display_modules/fbdev/framebuffer_copy_presenter.h"
#include "test_support.h"

using namespace QELImpl;

namespace {

TEST(DisplayRotationSettingTest, TakesTheFourQuarterTurnsAndNothingElse) {
    struct Case {
        const char* value;
        int rotation;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"90", 90}, {"180", 180}, {"270", 270}};
    for (const Case& c : cases)
        EXPECT_EQ(parseDisplayRotation(c.value), c.rotation) << (c.value ? c.value : "(unset)");
    // 4294967386 is 2^32 + 90, which a narrowing to int would take for 90.
    for (const char* value : {"45", "360", "-90", "+90", "090", " 90", "90 ", "90.0", "ninety", "0x5A", "4294967386",
                              "-4294967206"})
        EXPECT_EQ(messageOf([&] { parseDisplayRotation(value); }),
                  "QEL_DISPLAY_ROTATION is \"" + std::string(value) +
                      "\": it takes 0, 90, 180 or 270, the degrees clockwise that the picture is turned on the "
                      "screen (unset: 0)");
    // Unset, nothing turns and nothing else changes.
    DisplaySettings settings = parseDisplaySettings(nullptr, nullptr, nullptr);
    EXPECT_EQ(settings.rotation, 0);
    EXPECT_FALSE(settings.kmsRequired());
}

// The copy into /dev/fb0 turns the frames itself: its pbuffer takes the
// program's size, the screen's size (the request as the context turns it)
// turned back. A vendor's framebuffer window cannot, and keeps the
// screen's size for the context to turn.
TEST(DisplayRotationSettingTest, TheFramebufferCopyTurnsFramesItselfAtTheProgramsSize) {
    struct Case {
        int rotation;
        SurfaceSize program;
    } cases[] = {{90, {480, 640}}, {180, {640, 480}}, {270, {480, 640}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        FramebufferCopyPresenter copy(SurfaceRequest{640, 480, 32}, 32, nullptr);
        EXPECT_TRUE(copy.turnsFrames(c.rotation));
        EXPECT_EQ(copy.getSize().width, c.program.width);
        EXPECT_EQ(copy.getSize().height, c.program.height);
        FbdevWindowPresenter window(SurfaceRequest{640, 480, 32}, 32, SurfaceSize{800, 600});
        EXPECT_FALSE(window.turnsFrames(c.rotation));
        EXPECT_EQ(window.getSize().width, 640u);
        EXPECT_EQ(window.getSize().height, 480u);
    }
}

} // namespace
