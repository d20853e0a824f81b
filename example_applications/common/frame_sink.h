#ifndef EXAMPLE_COMMON_FRAME_SINK_H
#define EXAMPLE_COMMON_FRAME_SINK_H

#include "qel/graphics/context.h"

// Sees every frame an example's loop presents; a null sink sees nothing.
class FrameSink {
public:
    virtual ~FrameSink() {}
    // After the frame numbered `frame` (from 1) was presented by context->update().
    virtual void framePresented(QEL::Context* context, int frame) = 0;
    // Once, when the frame loop has ended normally, before teardown.
    virtual void runEnded(QEL::Context* context) = 0;
};

#endif
