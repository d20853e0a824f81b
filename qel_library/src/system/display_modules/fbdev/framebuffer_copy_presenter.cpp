/*
 * Renders into a pbuffer. At each present it reads the frame back with glReadPixels and hands it
 * to the framebuffer device, which writes it into mapped memory in the framebuffer's layout,
 * turned by the rotation. The constructor maps the device and decides the size. createSurface and
 * start() both read that size, as turnsFrames may have turned it. start() also picks the read-back
 * with the context current. With a null framebuffer nothing is read or copied; frames are only
 * swapped.
 */
#include "system/display_modules/fbdev/framebuffer_copy_presenter.h"

#include <GLES2/gl2.h>

namespace QELImpl {

FramebufferCopyPresenter::FramebufferCopyPresenter(const SurfaceRequest& request, unsigned bufferDepth,
                                                   std::unique_ptr<FramebufferDevice> device)
    : Presenter("OLK Linux implementation", "olk-linux", bufferDepth), framebuffer(std::move(device)),
      size(decideSurfaceSize(request, framebuffer ? framebuffer->getVisibleSize() : SurfaceSize{0, 0})),
      readback{GL_RGBA, GL_UNSIGNED_BYTE, FRAME_RGBA, false} {
    if (framebuffer)
        framebuffer->map();
}

EGLint FramebufferCopyPresenter::getSurfaceType() const { return EGL_PBUFFER_BIT; }

EGLSurface FramebufferCopyPresenter::createSurface(const EGLObjects& egl, NativeWindowRecord*) {
    const EGLint attributes[] = {EGL_WIDTH, (EGLint)size.width, EGL_HEIGHT, (EGLint)size.height, EGL_NONE};
    return eglCreatePbufferSurface(egl.display, egl.config, attributes);
}

bool FramebufferCopyPresenter::turnsFrames(int turned) {
    rotation = turned;
    // createSurface and start() size the pbuffer and read buffer from this, so a turn after them
    // leaves both at the old size.
    size = turnSize(size, rotation);
    return true;
}

void FramebufferCopyPresenter::start() {
    if (!framebuffer)
        return;
    // Four bytes a pixel holds every chosen read: RGBA and BGRA take 4, RGB565 takes 2. At 1280 by
    // 720 this is 3,686,400 bytes.
    frame.resize((size_t)size.width * size.height * 4);
    // The context is current here; what it reads back fastest is fixed for
    // the surface's life.
    GLint format = 0, type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    readback = chooseFrameReadback(framebuffer->getLayout(), offersBGRARead(extensions, format, type), format, type);
    // The queries leave nothing for the application's own error checks.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; i++) {
    }
    console.reset(new ConsoleGraphicsMode());
}

SurfaceSize FramebufferCopyPresenter::getSize() const { return size; }

void FramebufferCopyPresenter::present(const EGLObjects& egl) {
    if (framebuffer) {
        // Read before the swap: the colour buffer is only defined until then.
        // 16-bit rows are tightly packed only at an alignment of 2; the
        // application's own setting is put back.
        GLint alignment = 0;
        if (readback.order == FRAME_RGB565) {
            glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
            glPixelStorei(GL_PACK_ALIGNMENT, 2);
        }
        glReadPixels(0, 0, (GLsizei)size.width, (GLsizei)size.height, readback.format, readback.type, frame.data());
        // alignment stays 0 unless it was queried, so the application's value is put back only for
        // 565 reads.
        if (alignment)
            glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        framebuffer->present(frame.data(), size.width, size.height, readback.order, rotation);
    }
    eglSwapBuffers(egl.display, egl.surface);
}

bool FramebufferCopyPresenter::stamp(QEL::FrameRecord& record) {
    record.presentedAt = QEL::monotonicSeconds();
    // Without a framebuffer, no copy happens, so the time is when the swap returned.
    record.clock = framebuffer ? QEL::PresentClock::COPY_END : QEL::PresentClock::SWAP_RETURN;
    return true;
}

void FramebufferCopyPresenter::describe(QEL::DisplayInfo& info) const {
    // With no device there is no mode size or format to report.
    if (!framebuffer) {
        info.path = "offscreen";
        info.swapMode = "swap";
        return;
    }
    info.path = "fbdev copy";
    SurfaceSize screen = framebuffer->getVisibleSize();
    info.modeWidth = screen.width;
    info.modeHeight = screen.height;
    info.format = framebuffer->getFormatName();
    info.swapMode = "copy";
}

} // namespace QELImpl
