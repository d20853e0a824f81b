#ifndef QELIMPL_PBUFFER_PRESENTER_H
#define QELIMPL_PBUFFER_PRESENTER_H

#include "system/display_core/presenter.h"

namespace QELImpl {

// Offscreen frames: a pbuffer of the requested size, 1280 x 720 where the
// request is 0, since there is no screen to measure.
class PbufferPresenter : public Presenter {
public:
    static const unsigned DEFAULT_WIDTH = 1280;
    static const unsigned DEFAULT_HEIGHT = 720;

    PbufferPresenter(const SurfaceRequest& request, unsigned bufferDepth);

    EGLint getSurfaceType() const override;
    EGLSurface createSurface(const EGLObjects& egl, NativeWindowRecord* window) override;
    SurfaceSize getSize() const override;
    void present(const EGLObjects& egl) override;
    void describe(QEL::DisplayInfo& info) const override;

private:
    SurfaceSize size;
};

} // namespace QELImpl

#endif
