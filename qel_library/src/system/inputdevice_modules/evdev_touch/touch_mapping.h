#ifndef QELIMPL_TOUCH_MAPPING_H
#define QELIMPL_TOUCH_MAPPING_H

// From a touch panel's raw axis values to the picture's pixels, in pure
// steps testable without a device (the rotation's steps are the display's,
// display_rotation.h), and the board settings that choose the panel and
// correct its mapping (QEL_TOUCH_DEVICE, QEL_TOUCH_CALIBRATION).

#include "qel/templates/string.h"
#include "qel/vecmath/vec2.h"
#include "system/display_core/display_rotation.h"

namespace QELImpl {

// The kernel's range of one absolute axis, both ends included.
struct AxisRange {
    int minimum;
    int maximum;
};

// A raw value as a fraction of its range: minimum gives 0, each step adds
// 1 / (maximum - minimum + 1), so the range's cells split [0, 1) evenly.
// An empty or inverted range gives 0.
float normalizeAxis(const AxisRange& range, int value);

// The calibration matrix of Linux input stacks (libinput's
// LIBINPUT_CALIBRATION_MATRIX): six numbers a b c d e f that move a
// normalized point (x, y) to (a x + b y + c, d x + e y + f).
struct Calibration {
    float m[6];
    static Calibration identity();
};
QEL::vec2 calibrate(const Calibration& calibration, QEL::vec2 normalized);

// The whole mapping of a panel onto a picture of width x height pixels:
// normalize, calibrate, rotate, scale; the result lies in 0..width - 1 and
// 0..height - 1 (0 for a size of 0).
struct TouchMapping {
    AxisRange x;
    AxisRange y;
    unsigned width;
    unsigned height;
    int rotation;
    Calibration calibration;
    QEL::vec2 map(int rawX, int rawY) const;
};

// The board's touch settings, from the environment.
struct TouchSettings {
    // QEL_TOUCH_DEVICE: empty for the first direct-touch device; a value
    // that begins with "/" is a device path, any other one a device name
    // as the kernel reports it.
    QEL::String device;
    // QEL_TOUCH_CALIBRATION, identity when unset.
    Calibration calibration;
};

// Six numbers separated by spaces or commas. Throws Exception naming
// QEL_TOUCH_CALIBRATION and the form it takes for anything else.
Calibration parseCalibration(const char* text);
// From the given values of QEL_TOUCH_DEVICE and QEL_TOUCH_CALIBRATION (null
// or empty: unset); throws as parseCalibration does.
TouchSettings decideTouchSettings(const char* device, const char* calibration);
// The process's settings, read from the environment on the first call.
const TouchSettings& touchSettings();

} // namespace QELImpl

#endif
