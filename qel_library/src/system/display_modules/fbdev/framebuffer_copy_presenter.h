#ifndef QELIMPL_FRAMEBUFFER_COPY_PRESENTER_H
#define QELIMPL_FRAMEBUFFER_COPY_PRESENTER_H

#include <memory>
#include <vector>

#include "system/display_core/presenter.h"
#include "system/display_modules/console_graphics_mode.h"
#include "system/display_modules/fbdev/frame_readback.h"
#include "system/display_modules/fbdev/framebuffer_device.h"

namespace QELImpl {

// Frames of an EGL without framebuffer windows (Mesa): rendered into a
// pbuffer and copied into /dev/fb0 in the framebuffer's pixel layout at
// every present. Without a framebuffer (an explicit depth was asked for)
// the frames stay offscreen. Frames are read back in the format that spares
// the driver and the copy a conversion where the driver offers one (see
// chooseFrameReadback). While frames are shown the text console is kept in
// graphics mode. A picture turned on the screen is rendered at its own
// size and turned in the copy.
class FramebufferCopyPresenter : public Presenter {
public:
    // framebuffer may be null; it is mapped here and kept.
    FramebufferCopyPresenter(const SurfaceRequest& request, unsigned bufferDepth,
                             std::unique_ptr<FramebufferDevice> framebuffer);

    EGLint getSurfaceType() const override;
    EGLSurface createSurface(const EGLObjects& egl, NativeWindowRecord* window) override;
    // Always: the copy turns them.
    bool turnsFrames(int rotation) override;
    void start() override;
    SurfaceSize getSize() const override;
    void present(const EGLObjects& egl) override;
    // When the copy into the framebuffer ended.
    bool stamp(QEL::FrameRecord& record) override;
    void describe(QEL::DisplayInfo& info) const override;

private:
    std::unique_ptr<FramebufferDevice> framebuffer;
    SurfaceSize size;
    std::vector<unsigned char> frame;
    FrameReadback readback;
    int rotation = 0;
    std::unique_ptr<ConsoleGraphicsMode> console;
};

} // namespace QELImpl

#endif
