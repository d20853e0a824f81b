#ifndef QELIMPL_FBDEV_WINDOW_PRESENTER_H
#define QELIMPL_FBDEV_WINDOW_PRESENTER_H

#include <memory>

#include "system/display_core/presenter.h"
#include "system/display_modules/console_graphics_mode.h"

namespace QELImpl {

// Frames of a board's own EGL, which draws straight into the framebuffer
// through a window surface over the native window record. The text console
// is kept in graphics mode while the frame is on screen.
class FbdevWindowPresenter : public Presenter {
public:
    // screen: the framebuffer's visible size where it was opened for the
    // depth, else 0 by 0 (the driver's surface then tells the size).
    FbdevWindowPresenter(const SurfaceRequest& request, unsigned bufferDepth, SurfaceSize screen);

    EGLint getSurfaceType() const override;
    EGLSurface createSurface(const EGLObjects& egl, NativeWindowRecord* window) override;
    void start() override;
    SurfaceSize getSize() const override;
    void present(const EGLObjects& egl) override;
    void describe(QEL::DisplayInfo& info) const override;

private:
    SurfaceRequest request;
    SurfaceSize screen;
    SurfaceSize size;
    std::unique_ptr<ConsoleGraphicsMode> console;
};

} // namespace QELImpl

#endif
