#include "system/headless/pbuffer_presenter.h"

#include <GLES2/gl2.h>

namespace QELImpl {

PbufferPresenter::PbufferPresenter(const SurfaceRequest& request, unsigned bufferDepth)
    : Presenter("Headless implementation", "headless", bufferDepth),
      size(decideSurfaceSize(request, SurfaceSize{DEFAULT_WIDTH, DEFAULT_HEIGHT})) {}

EGLint PbufferPresenter::getSurfaceType() const { return EGL_PBUFFER_BIT; }

EGLSurface PbufferPresenter::createSurface(const EGLObjects& egl, NativeWindowRecord*) {
    const EGLint attributes[] = {EGL_WIDTH, (EGLint)size.width, EGL_HEIGHT, (EGLint)size.height, EGL_NONE};
    return eglCreatePbufferSurface(egl.display, egl.config, attributes);
}

SurfaceSize PbufferPresenter::getSize() const { return size; }

// Swapping a pbuffer does nothing, so the frame is finished here: a
// presented frame is complete, frame rates count the rendering, and the
// driver does not pile up the commands of frame after frame.
void PbufferPresenter::present(const EGLObjects& egl) {
    eglSwapBuffers(egl.display, egl.surface);
    glFinish();
}

void PbufferPresenter::describe(QEL::DisplayInfo& info) const {
    info.path = "offscreen";
    info.swapMode = "swap";
}

} // namespace QELImpl
