#ifndef QELIMPL_EGL_OBJECTS_H
#define QELIMPL_EGL_OBJECTS_H

#include <EGL/egl.h>

namespace QELImpl {

// The EGL objects of one display context. Whatever is set is given back on
// destruction, in reverse order of creation: the context is unbound, the
// context and surface destroyed, the display terminated.
struct EGLObjects {
    EGLDisplay display = EGL_NO_DISPLAY; // initialized when set
    EGLConfig config = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;

    EGLObjects() = default;
    ~EGLObjects();
    EGLObjects(const EGLObjects&) = delete;
    EGLObjects& operator=(const EGLObjects&) = delete;
};

// Whether the space-separated extension list (may be null) names extension.
bool hasExtension(const char* list, const char* extension);

// The client extensions of this EGL; null for EGL 1.4 without them.
const char* clientExtensions();

// A display that needs no window system and no device node: Mesa's
// surfaceless platform, else the first EGL device that initializes (a GPU
// vendor's EGL). Returns it initialized, or EGL_NO_DISPLAY; *created tells
// whether some display was found at all (so that a failure can say whether
// it was the creation or the initialization).
EGLDisplay openOffscreenDisplay(bool* created);

} // namespace QELImpl

#endif
