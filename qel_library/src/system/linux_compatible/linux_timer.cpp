/*
 * Measures time on a monotonic clock from the last reset(), the time between successive
 * getInterval() calls, and a frame rate. getFPS() counts its own calls as frames and recomputes
 * the rate once more than a second has passed.
 */
#include "system/linux_compatible/linux_timer.h"

namespace QELImpl {

LinuxTimer::LinuxTimer()
    : startTime(), currentTime(), lastIntervalTime(0), frameCount(0), fpsTime(0), fps(0) {
    reset();
}

QEL::String LinuxTimer::getClassName() const { return "Timer (LinuxTimer)"; }

void LinuxTimer::reset() {
    clock_gettime(CLOCK_MONOTONIC, &startTime);
    // Interval and frame-rate times are measured from startTime, so they restart here; fps keeps
    // its last value until the next update.
    lastIntervalTime = 0;
    frameCount = 0;
    fpsTime = 0;
}

// Whole seconds and the (possibly negative) sub-second difference are
// converted separately, so 2 s and -500000 us give 1.5.
float LinuxTimer::getTime() {
    clock_gettime(CLOCK_MONOTONIC, &currentTime);
    float seconds = (float)(currentTime.tv_sec - startTime.tv_sec);
    float fraction = (float)((currentTime.tv_nsec - startTime.tv_nsec) / 1000) / 1000000.0f;
    return seconds + fraction;
}

float LinuxTimer::getInterval() {
    float t = getTime();
    float interval = t - lastIntervalTime;
    lastIntervalTime = t;
    return interval;
}

float LinuxTimer::getFPS() {
    // For example, 61 counted calls over 1.02 s give a rate of about 59.8.
    if (getTime() - fpsTime > 1.0f) {
        fps = (float)frameCount / (getTime() - fpsTime);
        frameCount = 0;
        fpsTime = getTime();
    }
    frameCount++;
    return fps;
}

} // namespace QELImpl
