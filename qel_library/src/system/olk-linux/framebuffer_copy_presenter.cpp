/*
 * Renders into a pbuffer and, on each present, copies the frame into the framebuffer device before
 * swapping. The surface size is decided once, from the request and the device's visible size. The
 * device is mapped at construction, and start sizes the frame buffer and puts the console in
 * graphics mode, so present needs start to have run first. Without a device present only swaps.
 */
#include "system/olk-linux/framebuffer_copy_presenter.h"

#include <GLES2/gl2.h>

namespace QELImpl {

FramebufferCopyPresenter::FramebufferCopyPresenter(const SurfaceRequest& request, unsigned bufferDepth,
                                                   std::unique_ptr<FramebufferDevice> device)
    : Presenter("OLK Linux implementation", "olk-linux", bufferDepth), framebuffer(std::move(device)),
      size(decideSurfaceSize(request, framebuffer ? framebuffer->getVisibleSize() : SurfaceSize{0, 0})) {
    if (framebuffer)
        framebuffer->map();
}

EGLint FramebufferCopyPresenter::getSurfaceType() const { return EGL_PBUFFER_BIT; }

EGLSurface FramebufferCopyPresenter::createSurface(const EGLObjects& egl, NativeWindowRecord*) {
    const EGLint attributes[] = {EGL_WIDTH, (EGLint)size.width, EGL_HEIGHT, (EGLint)size.height, EGL_NONE};
    return eglCreatePbufferSurface(egl.display, egl.config, attributes);
}

void FramebufferCopyPresenter::start() {
    if (!framebuffer)
        return;
    // Four bytes per RGBA pixel; 800 by 480 gives 1,536,000 bytes.
    frame.resize((size_t)size.width * size.height * 4);
    console.reset(new ConsoleGraphicsMode());
}

SurfaceSize FramebufferCopyPresenter::getSize() const { return size; }

void FramebufferCopyPresenter::present(const EGLObjects& egl) {
    if (framebuffer) {
        // Read before the swap: the colour buffer is only defined until then.
        glReadPixels(0, 0, (GLsizei)size.width, (GLsizei)size.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        framebuffer->present(frame.data(), size.width, size.height);
    }
    eglSwapBuffers(egl.display, egl.surface);
}

} // namespace QELImpl
