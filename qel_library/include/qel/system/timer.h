#ifndef QEL_SYSTEM_TIMER_H
#define QEL_SYSTEM_TIMER_H

#include "qel/system/object.h"

namespace QEL {

class Timer : public Object {
public:
    virtual void reset() = 0;
    // Seconds since construction or the last reset().
    virtual float getTime() = 0;
    // Seconds since the previous getInterval() call.
    virtual float getInterval() = 0;
    // Call once per frame; the rate over the last full second, 0 before.
    virtual float getFPS() = 0;
};

} // namespace QEL

#endif
