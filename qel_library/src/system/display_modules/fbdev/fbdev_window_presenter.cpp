/*
 * Presents frames through an EGL window surface made over the native window record, sized from the
 * request against the framebuffer's visible size. When that size is unknown, the surface's own
 * size, queried once after creation, decides instead. Presenting is a plain buffer swap. start()
 * keeps a console graphics-mode object alive with the presenter.
 */
#include "system/display_modules/fbdev/fbdev_window_presenter.h"

namespace QELImpl {

FbdevWindowPresenter::FbdevWindowPresenter(const SurfaceRequest& request, unsigned bufferDepth, SurfaceSize screen)
    : Presenter("OLK Linux implementation", "olk-linux", bufferDepth), request(request), screen(screen),
      size(decideSurfaceSize(request, screen)) {}

EGLint FbdevWindowPresenter::getSurfaceType() const { return EGL_WINDOW_BIT; }

EGLSurface FbdevWindowPresenter::createSurface(const EGLObjects& egl, NativeWindowRecord* window) {
    EGLSurface surface =
        eglCreateWindowSurface(egl.display, egl.config, (EGLNativeWindowType)(uintptr_t)window, nullptr);
    // Without the framebuffer's answer the driver's surface tells how large
    // a 0 request turned out.
    if (surface != EGL_NO_SURFACE && (screen.width == 0 || screen.height == 0)) {
        // A failed creation keeps the constructor's size. Zero or negative answers become 0, so
        // decideSurfaceSize sees them as an unknown screen, as at construction.
        EGLint w = 0, h = 0;
        eglQuerySurface(egl.display, surface, EGL_WIDTH, &w);
        eglQuerySurface(egl.display, surface, EGL_HEIGHT, &h);
        size = decideSurfaceSize(request, SurfaceSize{w > 0 ? (unsigned)w : 0, h > 0 ? (unsigned)h : 0});
    }
    return surface;
}

void FbdevWindowPresenter::start() { console.reset(new ConsoleGraphicsMode()); }

SurfaceSize FbdevWindowPresenter::getSize() const { return size; }

void FbdevWindowPresenter::present(const EGLObjects& egl) { eglSwapBuffers(egl.display, egl.surface); }

void FbdevWindowPresenter::describe(QEL::DisplayInfo& info) const {
    info.path = "fbdev window";
    // Reports the framebuffer's size, so this stays 0 by 0 where the surface told the size.
    info.modeWidth = screen.width;
    info.modeHeight = screen.height;
    info.swapMode = "swap";
}

} // namespace QELImpl
