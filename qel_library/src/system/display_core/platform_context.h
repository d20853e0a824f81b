#ifndef QELIMPL_PLATFORM_CONTEXT_H
#define QELIMPL_PLATFORM_CONTEXT_H

#include <memory>

#include "qel/graphics/context.h"
#include "qel/graphics/frame_timing.h"
#include "qel/system/system.h"
#include "system/display_core/egl_objects.h"
#include "system/display_core/presenter.h"
#include "system/display_core/rotated_target.h"

namespace QELImpl {

class PlatformSystem;

// The display half of the rendering context: EGL display, configuration,
// surface and context, made current at construction, presented by update().
// One class for every platform: the system that creates it opens the
// display and supplies the presenter that decides the surface and what a
// presented frame does. OpenGL20Context derives from it and supplies the
// drawing half. Where the system's display rotation turns the picture on
// the screen, the context's size and its read-back frames are the
// program's, the screen's turned; a presenter that cannot turn frames
// itself has them turned by a RotatedTarget.
class PlatformContext : public QEL::Context {
public:
    // system must be a PlatformSystem.
    PlatformContext(unsigned width, unsigned height, unsigned bufferDepth, QEL::System* system);
    explicit PlatformContext(void* window);
    ~PlatformContext() override;

    QEL::String getClassName() const override;
    void makeCurrent() override;
    void* getDisplay() override;
    void* getWindow() override;
    unsigned getWidth() const override;
    unsigned getHeight() const override;
    bool update() override;
    void setWindowStyle(bool a, bool b) override;
    const QEL::FrameTiming* getFrameTiming() const override;
    QEL::DisplayInfo getDisplayInfo() const override;

protected:
    // The presenter reads its frames back, or the rotated target.
    bool readFrameBack(unsigned char* rgba) override;

    // The program's size: the surface's, or the rotated target's.
    SurfaceSize programSize() const;

    // Requested size.
    unsigned width;
    unsigned height;
    // Declared in the order of teardown's reverse: the presenter is stopped,
    // the EGL objects go, then the presenter, then the window record.
    std::unique_ptr<NativeWindowRecord> window;
    std::unique_ptr<Presenter> presenter;
    EGLObjects egl;
    // While the picture is turned here; goes before the EGL objects.
    std::unique_ptr<RotatedTarget> target;
    QEL::System* system;
    PlatformSystem* platform;
    QEL::FrameTiming timing;
    // The process's CPU time when the last record was made.
    double cpuAtLastRecord;
};

} // namespace QELImpl

#endif
