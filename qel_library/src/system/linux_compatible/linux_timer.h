#ifndef QELIMPL_LINUX_TIMER_H
#define QELIMPL_LINUX_TIMER_H

#include <sys/time.h>

#include "qel/system/timer.h"

namespace QELImpl {

// Wall-clock timer over gettimeofday; starts running at construction.
class LinuxTimer : public QEL::Timer {
public:
    LinuxTimer();
    QEL::String getClassName() const override;
    void reset() override;
    float getTime() override;
    float getInterval() override;
    float getFPS() override;

private:
    timeval startTime;
    timeval currentTime;
    float lastIntervalTime;
    int frameCount;
    float fpsTime;
    float fps;
};

} // namespace QELImpl

#endif
