#ifndef QEL_SYSTEM_DISPLAY_CONTEXT_H
#define QEL_SYSTEM_DISPLAY_CONTEXT_H

#include "qel/system/object.h"
#include "qel/templates/string.h"

namespace QEL {

class FrameTiming;

// How a context's frames reach the screen, for reports and benchmarks.
// Fields a path does not know stay empty or 0.
struct DisplayInfo {
    // "kms", "fbdev copy", "fbdev window" or "offscreen".
    String path;
    // The connector's name as the kernel gives it ("HDMI-A-1").
    String connector;
    // The display mode shown and its refresh rate in Hz.
    unsigned modeWidth = 0;
    unsigned modeHeight = 0;
    double refreshHz = 0;
    // The scanout or framebuffer pixel format ("XRGB8888", "RGB565").
    String format;
    // How presenting waits for the display: "vblank" (every frame flipped
    // on a vblank), "mailbox" (rendering does not wait; the newest frame is
    // flipped at the next vblank), "async" (flipped at once), "copy",
    // "swap" (the EGL swap decides).
    String swapMode;
    // How the KMS path sets its mode and flips: "atomic" or "legacy";
    // empty on the other paths.
    String modeSetting;
    // The EGL configuration's samples per pixel.
    int samples = 0;
};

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
    virtual DisplayInfo getDisplayInfo() const { return DisplayInfo(); }
};

} // namespace QEL

#endif
