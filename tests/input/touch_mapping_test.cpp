/*
 * Checks the pure steps that turn a touch panel's raw axis values into pixels of a context. Each
 * axis value becomes a fraction of its reported range, the six-number calibration moves that
 * point, the rotation turns it into the picture, and the result is scaled to the width and height
 * and clamped to the last pixel. mappingOf assembles a TouchMapping from these parts. The last two
 * tests cover reading the calibration from its text and deciding the touch settings from a device
 * name and that text.
 */
#include <gtest/gtest.h>

#include <climits>

#include "qel/exceptions/exception.h"
#include "system/inputdevice_modules/evdev_touch/touch_mapping.h"
#include "test_support.h"

using namespace QEL;
using namespace QELImpl;

namespace {

// Identity calibration is the default, so tests of ranges and rotation see only those steps.
TouchMapping mappingOf(AxisRange x, AxisRange y, unsigned width, unsigned height, int rotation = 0,
                       Calibration calibration = Calibration::identity()) {
    return TouchMapping{x, y, width, height, rotation, calibration};
}

struct AxisCase {
    AxisRange range;
    int value;
    float fraction;
};

TEST(TouchMappingTest, AxisValuesBecomeFractionsOfTheirRange) {
    // The expected fractions follow (value - minimum) / (maximum - minimum + 1): 16384 in 0..32767
    // gives 16384 / 32768 = 0.5, and 600 in 100..1099 gives 500 / 1000. An empty or inverted range
    // gives 0, and the full int range still gives 0.5 for 0 although its span of 2^32 does not fit
    // in an int.
    const AxisCase cases[] = {
        {{0, 32767}, 0, 0.0f},          {{0, 32767}, 16384, 0.5f},      {{0, 32767}, 32767, 32767 / 32768.0f},
        {{-100, 99}, -100, 0.0f},       {{-100, 99}, 0, 0.5f},          {{100, 1099}, 600, 0.5f},
        {{5, 5}, 5, 0.0f},              {{10, 0}, 5, 0.0f}, // empty and inverted ranges
        {{INT_MIN, INT_MAX}, 0, 0.5f},
    };
    for (const AxisCase& c : cases)
        EXPECT_FLOAT_EQ(normalizeAxis(c.range, c.value), c.fraction)
            << c.range.minimum << ".." << c.range.maximum << " value " << c.value;
}

TEST(TouchMappingTest, RangesMapOntoTheContextsPixels) {
    // QEMU's tablets report 0..32767 on both axes.
    TouchMapping tablet = mappingOf({0, 32767}, {0, 32767}, 640, 480);
    EXPECT_EQ(tablet.map(0, 0), vec2(0, 0));
    // 16384 / 32768 of 640 is 320, and 8192 / 32768 of 480 is 120.
    EXPECT_EQ(tablet.map(16384, 8192), vec2(320, 120));
    EXPECT_EQ(tablet.map(32767, 32767), vec2(639, 479)); // clamped to the last pixel
    // A panel whose range starts above 0 and runs past the values it sends.
    TouchMapping panel = mappingOf({100, 1099}, {0, 599}, 800, 600);
    // 600 is halfway through 100..1099 and 300 halfway through 0..599, so both land on the middle
    // pixel.
    EXPECT_EQ(panel.map(600, 300), vec2(400, 300));
    // Values outside the range are clamped to the first and last pixel rather than wrapping.
    EXPECT_EQ(panel.map(-5000, 9999), vec2(0, 599));
    // A zero-sized context maps every point to 0, 0.
    EXPECT_EQ(mappingOf({0, 99}, {0, 99}, 0, 0).map(50, 50), vec2(0, 0));
}

TEST(TouchMappingTest, RotationTurnsThePanelIntoThePicture) {
    // The panel's top right corner, a quarter in from the right.
    const vec2 point(0.75f, 0.0f);
    // The expectations amount to (x, y) at 0, (y, 1 - x) at 90, (1 - x, 1 - y) at 180 and (1 - y,
    // x) at 270 degrees.
    EXPECT_EQ(rotateNormalized(0, point), vec2(0.75f, 0.0f));
    // Turned clockwise, the panel's top edge is the picture's right edge.
    EXPECT_EQ(rotateNormalized(90, point), vec2(0.0f, 0.25f));
    EXPECT_EQ(rotateNormalized(180, point), vec2(0.25f, 1.0f));
    EXPECT_EQ(rotateNormalized(270, point), vec2(1.0f, 0.75f));
    for (int rotation : {0, 90, 180, 270})
        EXPECT_TRUE(isRotation(rotation));
    // Only the four quarter turns count; negative angles and 360 are not folded into them.
    for (int rotation : {-90, 45, 360})
        EXPECT_FALSE(isRotation(rotation));
    TouchMapping turned = mappingOf({0, 999}, {0, 999}, 400, 200, 90);
    // 750 in 0..999 is 0.75, which the 90 degree turn moves to (0, 0.25); scaled to the 400 by 200
    // picture that is (0, 50).
    EXPECT_EQ(turned.map(750, 0), vec2(0, 50));
}

TEST(TouchMappingTest, CalibrationMovesNormalizedPoints) {
    // Swapped axes, a panel mounted sideways, and a half-size shifted one.
    Calibration swap = {{0, 1, 0, 1, 0, 0}};
    Calibration sideways = {{0, -1, 1, 1, 0, 0}};
    Calibration shrink = {{0.5f, 0, 0.25f, 0, 0.5f, 0.25f}};
    EXPECT_EQ(calibrate(Calibration::identity(), vec2(0.2f, 0.7f)), vec2(0.2f, 0.7f));
    EXPECT_EQ(calibrate(swap, vec2(0.2f, 0.7f)), vec2(0.7f, 0.2f));
    // sideways sends (0.25, 0.5) to (-0.5 + 1, 0.25) = (0.5, 0.25).
    EXPECT_EQ(calibrate(sideways, vec2(0.25f, 0.5f)), vec2(0.5f, 0.25f));
    // shrink sends (1, 0) to (0.5 + 0.25, 0 + 0.25).
    EXPECT_EQ(calibrate(shrink, vec2(1.0f, 0.0f)), vec2(0.75f, 0.25f));
    // Calibration applies to the panel, before the picture's rotation.
    TouchMapping both = mappingOf({0, 999}, {0, 999}, 1000, 1000, 180, shrink);
    // (0, 0) is calibrated to (0.25, 0.25), the half turn gives (0.75, 0.75), and that is 750 of
    // 1000 pixels on each axis.
    EXPECT_EQ(both.map(0, 0), vec2(750, 750));
}

TEST(TouchMappingTest, CalibrationIsReadFromSixNumbers) {
    Calibration spaced = parseCalibration("0 -1 1 1 0 0");
    Calibration commas = parseCalibration(" 0.5,0,0.25, 0,0.5,0.25 ");
    const float expectedSpaced[6] = {0, -1, 1, 1, 0, 0};
    const float expectedCommas[6] = {0.5f, 0, 0.25f, 0, 0.5f, 0.25f};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(spaced.m[i], expectedSpaced[i]);
        EXPECT_EQ(commas.m[i], expectedCommas[i]);
    }
    // Too few or too many numbers, text in or after a number, a NaN and a value as large as 1e30
    // are all refused with the same message.
    for (const char* wrong : {"", "1 0 0 0 1", "1 0 0 0 1 0 0", "1 0 0 0 1 x", "1 0 0 0 1 0x", "nan 0 0 0 1 0",
                              "1e30 0 0 0 1 0"}) {
        std::string message = messageOf([&] { parseCalibration(wrong); });
        EXPECT_NE(message.find("QEL_TOUCH_CALIBRATION takes six numbers"), std::string::npos) << wrong;
    }
}

TEST(TouchMappingTest, UnsetSettingsTakeTheFirstPanelUncalibrated) {
    // Unset variables give an empty device name and the identity matrix.
    TouchSettings unset = decideTouchSettings(nullptr, nullptr);
    EXPECT_EQ(unset.device.getLength(), 0u);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(unset.calibration.m[i], Calibration::identity().m[i]);
    // An empty calibration string counts as unset.
    TouchSettings set = decideTouchSettings("QEMU Virtio Tablet", "");
    EXPECT_STREQ(set.device.getCharString(), "QEMU Virtio Tablet");
    EXPECT_EQ(set.calibration.m[0], 1.0f);
    // A malformed calibration throws even when no device is named.
    EXPECT_NE(messageOf([] { decideTouchSettings("", "1 2"); }).find("QEL_TOUCH_CALIBRATION"), std::string::npos);
}

} // namespace
