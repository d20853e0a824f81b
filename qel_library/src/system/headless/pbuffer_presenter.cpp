#include "system/headless/pbuffer_presenter.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

#include "system/headless/last_frame.h"

using namespace QEL;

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

// A pbuffer is single-buffered, so the presented frame stays readable until
// the next frame draws over it.
void readLastFrame(Context* context, unsigned char* rgba) {
    unsigned w = context->getWidth(), h = context->getHeight();
    std::vector<unsigned char> rows((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    size_t stride = (size_t)w * 4;
    for (unsigned y = 0; y < h; y++)
        std::copy(rows.begin() + (h - 1 - y) * stride, rows.begin() + (h - y) * stride, rgba + y * stride);
}

} // namespace QELImpl
