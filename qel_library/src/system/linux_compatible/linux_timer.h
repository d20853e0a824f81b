#ifndef QELIMPL_LINUX_TIMER_H
#define QELIMPL_LINUX_TIMER_H

#include <time.h>

#include "qel/system/timer.h"

namespace QELImpl {

// Timer over the monotonic clock (CLOCK_MONOTONIC): a board without a
// battery-backed clock boots in 1970 and steps its wall clock when it
// syncs, which must not make animations and rates jump. Starts running at
// construction.
class LinuxTimer : public QEL::Timer {
public:
    LinuxTimer();
    QEL::String getClassName() const override;
    void reset() override;
    float getTime() override;
    float getInterval() override;
    float getFPS() override;

private:
    timespec startTime;
    timespec currentTime;
    float lastIntervalTime;
    int frameCount;
    float fpsTime;
    float fps;
};

} // namespace QELImpl

#endif
