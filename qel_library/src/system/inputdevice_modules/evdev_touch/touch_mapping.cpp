/*
 * Maps raw touch-panel axis values to picture pixels. Each axis is normalized by its inclusive
 * range, the calibration matrix moves the point, rotateNormalized turns it, and toPixels scales
 * and clamps it. The board's settings come from QEL_TOUCH_DEVICE and QEL_TOUCH_CALIBRATION, read
 * once on the first touchSettings call.
 */
#include "system/inputdevice_modules/evdev_touch/touch_mapping.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

float normalizeAxis(const AxisRange& range, int value) {
    // Widened: the kernel's ranges may span the whole int.
    long long cells = (long long)range.maximum - range.minimum + 1;
    if (cells <= 0)
        return 0.0f;
    // Values outside the range give fractions below 0 or from 1 up; toPixels clamps them later.
    return (float)((double)((long long)value - range.minimum) / (double)cells);
}

Calibration Calibration::identity() { return Calibration{{1, 0, 0, 0, 1, 0}}; }

vec2 calibrate(const Calibration& c, vec2 p) {
    return vec2(c.m[0] * p.x + c.m[1] * p.y + c.m[2], c.m[3] * p.x + c.m[4] * p.y + c.m[5]);
}

namespace {

float toPixels(float fraction, unsigned size) {
    // NaN or infinity would survive the clamp below, so it is mapped to 0 here.
    if (size == 0 || !std::isfinite(fraction))
        return 0.0f;
    float pixel = fraction * (float)size;
    float last = (float)(size - 1);
    // For example, fraction 0.5 of width 800 gives 400, while 1.0 gives 800, which is clamped to
    // 799.
    return pixel < 0.0f ? 0.0f : pixel > last ? last : pixel;
}

const char* const kCalibrationForm =
    "QEL_TOUCH_CALIBRATION takes six numbers a b c d e f (spaces or commas between them) that move a "
    "normalized touch point (x, y) to (a x + b y + c, d x + e y + f), e.g. \"1 0 0 0 1 0\"; got \"";

} // namespace

vec2 TouchMapping::map(int rawX, int rawY) const {
    vec2 panel(normalizeAxis(x, rawX), normalizeAxis(y, rawY));
    // Calibration works in the panel's own coordinates, so it is applied before rotation.
    vec2 picture = rotateNormalized(rotation, calibrate(calibration, panel));
    return vec2(toPixels(picture.x, width), toPixels(picture.y, height));
}

Calibration parseCalibration(const char* text) {
    Calibration result;
    const char* at = text;
    int count = 0;
    for (;;) {
        // Separators may repeat or lead, so " 1,,0 ..." still reads 1 and then 0.
        while (*at == ' ' || *at == ',' || *at == '\t')
            at++;
        if (!*at)
            break;
        char* end = nullptr;
        double value = strtod(at, &end);
        // This rejects no parsed number, a seventh number, a non-finite value, and a magnitude
        // above 1e6.
        if (end == at || count == 6 || !std::isfinite(value) || std::fabs(value) > 1e6)
            throw Exception(String(kCalibrationForm) + String(text) + String("\""));
        result.m[count++] = (float)value;
        at = end;
        // This rejects characters stuck to a number, such as "1x".
        if (*at && *at != ' ' && *at != ',' && *at != '\t')
            throw Exception(String(kCalibrationForm) + String(text) + String("\""));
    }
    if (count != 6)
        throw Exception(String(kCalibrationForm) + String(text) + String("\""));
    return result;
}

TouchSettings decideTouchSettings(const char* device, const char* calibration) {
    TouchSettings settings;
    settings.device = device ? String(device) : String("");
    settings.calibration =
        calibration && *calibration ? parseCalibration(calibration) : Calibration::identity();
    return settings;
}

const TouchSettings& touchSettings() {
    // The initialization runs once; if it throws, the next call tries again.
    static const TouchSettings settings =
        decideTouchSettings(getenv("QEL_TOUCH_DEVICE"), getenv("QEL_TOUCH_CALIBRATION"));
    return settings;
}

} // namespace QELImpl
