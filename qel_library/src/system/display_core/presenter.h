#ifndef QELIMPL_PRESENTER_H
#define QELIMPL_PRESENTER_H

#include <EGL/egl.h>

#include <cstdint>

#include "qel/graphics/frame_timing.h"
#include "qel/system/display_context.h"

#include "system/display_core/egl_objects.h"

namespace QELImpl {

// The native window record of a framebuffer EGL: two 16-bit sizes.
struct NativeWindowRecord {
    uint16_t width;
    uint16_t height;
};

// What an application asked a display context for.
struct SurfaceRequest {
    unsigned width;       // 0: the screen's
    unsigned height;      // 0: the screen's
    unsigned bufferDepth; // 0: the display's
};

struct SurfaceSize {
    unsigned width;
    unsigned height;
};

// The size every presenter renders at: each requested dimension, or the
// screen's where the request is 0 (0 stays 0 where no screen size is known,
// and the driver decides).
SurfaceSize decideSurfaceSize(const SurfaceRequest& request, SurfaceSize screen);

// The size of a picture turned rotation degrees clockwise (display_rotation.h):
// the sides swap at 90 and 270. The same both ways, screen to picture and
// back.
SurfaceSize turnSize(SurfaceSize size, int rotation);

// Reads size pixels of the bound framebuffer into rgba, 4 bytes a pixel,
// top row first (GL's rows run bottom up); the application's pack
// alignment is put back.
void readPixelsTopFirst(SurfaceSize size, unsigned char* rgba);

// How a display context shows its frames: the surface EGL renders into and
// what presenting a frame does with it. The platform's system opens the
// display and picks the presenter at run time; PlatformContext does the
// rest of the EGL set-up and the teardown. A presenter is destroyed after
// the EGL objects are gone, so what it restores (the console) comes back
// only when no frame can be drawn any more.
class Presenter {
public:
    Presenter(const char* implementationName, const char* platformName, unsigned bufferDepth)
        : implementationName(implementationName), platformName(platformName), bufferDepth(bufferDepth) {}
    virtual ~Presenter() {}
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // "OLK Linux implementation", for the context's class name.
    const char* getImplementationName() const { return implementationName; }
    // "olk-linux", for the context's refusals.
    const char* getPlatformName() const { return platformName; }
    // The depth the configuration asks for.
    unsigned getBufferDepth() const { return bufferDepth; }

    // EGL_WINDOW_BIT or EGL_PBUFFER_BIT.
    virtual EGLint getSurfaceType() const = 0;
    // Picks the configuration among those that match attributes into
    // *config and sets *found to 1, or to 0 when none fits; false when EGL
    // fails. EGL's first by default; a presenter whose surfaces take one
    // pixel format picks a configuration of that format.
    virtual bool chooseConfig(EGLDisplay display, const EGLint* attributes, EGLConfig* config, EGLint* found) const {
        return eglChooseConfig(display, attributes, config, 1, found) == EGL_TRUE;
    }
    // Creates the surface on egl's display and config; EGL_NO_SURFACE on
    // failure.
    virtual EGLSurface createSurface(const EGLObjects& egl, NativeWindowRecord* window) = 0;
    // Whether the presenter shows its frames turned rotation degrees
    // clockwise (90, 180 or 270) itself; answering true, it does so from
    // then on, and its surface, getSize() and readFrame() are the
    // program's, of the screen's size turned. Asked once, before the
    // surface is made. Otherwise (by default) the context draws each frame
    // turned onto the surface (RotatedTarget).
    virtual bool turnsFrames(int /* rotation */) { return false; }
    // Once the context is current.
    virtual void start() {}
    // The rendered size; known once the surface exists.
    virtual SurfaceSize getSize() const = 0;
    // Shows the frame drawn since the last call.
    virtual void present(const EGLObjects& egl) = 0;
    // Right after present(): whether a frame reached the screen since the
    // last call, and then when, as exactly as the path knows it, and how
    // many frames were rendered for it (itself and those dropped before
    // it), into record. By default every frame does, when the swap
    // returned.
    virtual bool stamp(QEL::FrameRecord& record) {
        record.presentedAt = QEL::monotonicSeconds();
        record.clock = QEL::PresentClock::SWAP_RETURN;
        return true;
    }
    // The path, connector, mode, format and swap mode, into info.
    virtual void describe(QEL::DisplayInfo& info) const = 0;
    // Copies the frame shown last into rgba (getSize(), 4 bytes a pixel,
    // top row first); false where this path cannot read its frames back.
    // A pbuffer surface is single-buffered, so it still holds the frame:
    // presenters of pbuffers read it from there (readPixelsTopFirst).
    virtual bool readFrame(unsigned char* rgba);
    // When the context is destroyed, while its EGL objects still exist:
    // no frame follows, what is on its way to the screen arrives.
    virtual void stop() {}

private:
    const char* implementationName;
    const char* platformName;
    unsigned bufferDepth;
};

} // namespace QELImpl

#endif
