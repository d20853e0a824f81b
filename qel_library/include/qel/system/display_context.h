#ifndef QEL_SYSTEM_DISPLAY_CONTEXT_H
#define QEL_SYSTEM_DISPLAY_CONTEXT_H

#include "qel/system/object.h"

namespace QEL {

class FrameTiming;

// The display half of a rendering context: the surface frames are drawn
// into and presented from. Platform code that needs only the surface (its
// size, its native handles) takes this half; Context adds the drawing.
class DisplayContext : public Object {
public:
    virtual void makeCurrent() = 0;
    virtual void* getDisplay() = 0;
    virtual void* getWindow() = 0;
    // The size the frames are rendered at.
    virtual unsigned getWidth() const = 0;
    virtual unsigned getHeight() const = 0;
    // Presents the frame; the frame loop runs while this returns true.
    virtual bool update() = 0;
    // The records of the frames update() presented, owned by the context
    // (qel/graphics/frame_timing.h); null where the context keeps none.
    virtual const FrameTiming* getFrameTiming() const { return nullptr; }
};

} // namespace QEL

#endif
