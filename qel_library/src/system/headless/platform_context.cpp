/*
 * Runs a headless OpenGL ES 2 context. The constructor opens an EGL display with no window system,
 * picks a pbuffer config and makes a context current on a pbuffer of the requested size, 1280 x
 * 720 for a side of 0. It either ends with all of this current or destroys what it made and
 * rethrows. Each update finishes the frame with glFinish, and readLastFrame copies that frame out
 * with the top row first.
 */
#include "system/olk-linux/platform_context.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>
#include <vector>

#include "qel/exceptions/exception.h"
#include "system/headless/headless_system.h"

using namespace QEL;

namespace QELImpl {

// The surface size a request of 0 gets: there is no screen to measure.
static const unsigned DEFAULT_WIDTH = 1280;
static const unsigned DEFAULT_HEIGHT = 720;

// Holds the pbuffer's size with the defaults already applied, so getWidth and getHeight report
// what was made rather than a requested 0.
struct PlatformContext::BackendState {
    unsigned surfaceWidth;
    unsigned surfaceHeight;
};

// True only when name appears in the space-separated list as a whole word, so a name that merely
// begins a longer extension name does not count.
static bool hasExtension(const char* list, const char* name) {
    if (!list)
        return false;
    size_t length = strlen(name);
    // After a hit without a space or list end on both sides, the search moves past it and goes on.
    for (const char* at = list; (at = strstr(at, name)) != nullptr; at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == '\0' || at[length] == ' '))
            return true;
    return false;
}

// Mesa's surfaceless platform needs no window system and no device node;
// where it is missing (a GPU vendor's EGL) the first EGL device that
// initializes serves instead. Returns an initialized display or none;
// *created tells whether some display was found but failed to initialize.
static EGLDisplay openOffscreenDisplay(bool* created) {
    *created = false;
    // These are client extensions, queried without a display. Without them, or without
    // eglGetPlatformDisplayEXT, no platform can be chosen.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!extensions || !getPlatformDisplay)
        return EGL_NO_DISPLAY;
    EGLint major, minor;
    if (hasExtension(extensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        *created = *created || display != EGL_NO_DISPLAY;
        if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor))
            return display;
    }
    PFNEGLQUERYDEVICESEXTPROC queryDevices = (PFNEGLQUERYDEVICESEXTPROC)eglGetProcAddress("eglQueryDevicesEXT");
    if (hasExtension(extensions, "EGL_EXT_platform_device") && queryDevices) {
        // At most eight devices are tried, and count tells how many were filled in.
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        if (queryDevices(8, devices, &count)) {
            for (EGLint i = 0; i < count; i++) {
                EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                *created = *created || display != EGL_NO_DISPLAY;
                if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor))
                    return display;
            }
        }
    }
    return EGL_NO_DISPLAY;
}

PlatformContext::PlatformContext(unsigned w, unsigned h, unsigned bufferDepth, System* sys)
    : width(w), height(h), window(0), surface(EGL_NO_SURFACE), context(EGL_NO_CONTEXT), display(EGL_NO_DISPLAY),
      system(sys), backend(new BackendState{w ? w : DEFAULT_WIDTH, h ? h : DEFAULT_HEIGHT}) {
    try {
        bool created = false;
        display = openOffscreenDisplay(&created);
        if (display == EGL_NO_DISPLAY)
            throw Exception(created ? "Unable to initialize EGL" : "Unable to create EGL display");
        // The context created below belongs to the API bound here.
        eglBindAPI(EGL_OPENGL_ES_API);
        if (bufferDepth == 0)
            bufferDepth = 32;
        // EGL treats these values as minimums: at least bufferDepth bits per pixel, 4 samples and
        // a 16-bit depth buffer, on a pbuffer-capable ES 2 config. Only the first match is kept.
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES2_BIT,
                                           EGL_BUFFER_SIZE,
                                           (EGLint)bufferDepth,
                                           EGL_SAMPLES,
                                           4,
                                           EGL_DEPTH_SIZE,
                                           16,
                                           EGL_SURFACE_TYPE,
                                           EGL_PBUFFER_BIT,
                                           EGL_NONE};
        EGLConfig config;
        EGLint found = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &found))
            throw Exception("Unable to find a suitable EGL configuration");
        // eglChooseConfig can succeed yet match nothing, so found is checked on its own.
        if (found < 1)
            throw Exception("No suitable EGL config was found");
        // The pbuffer gets the size with the defaults applied, not the raw w and h.
        const EGLint surfaceAttributes[] = {EGL_WIDTH, (EGLint)backend->surfaceWidth, EGL_HEIGHT,
                                            (EGLint)backend->surfaceHeight, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        if (surface == EGL_NO_SURFACE)
            throw Exception("Unable to create an EGL surface");
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT)
            throw Exception("Unable to create an EGL context");
        if (!eglMakeCurrent(display, surface, surface, context))
            throw Exception("Unable to set the EGL context current");
    } catch (...) {
        // Only what was made is undone, in reverse order. A display here means it was also
        // initialized.
        if (display != EGL_NO_DISPLAY) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context != EGL_NO_CONTEXT)
                eglDestroyContext(display, context);
            if (surface != EGL_NO_SURFACE)
                eglDestroySurface(display, surface);
            eglTerminate(display);
        }
        // A destructor does not run for a constructor that throws, so backend is freed here before
        // the exception goes on.
        delete backend;
        throw;
    }
}

PlatformContext::PlatformContext(void*)
    : width(0), height(0), window(0), surface(EGL_NO_SURFACE), context(EGL_NO_CONTEXT), display(EGL_NO_DISPLAY),
      system(nullptr), backend(nullptr) {
    throw Exception("Creating contexts on an existing window does not make sense for this platform.");
}

PlatformContext::~PlatformContext() {
    if (display != EGL_NO_DISPLAY) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
        context = EGL_NO_CONTEXT;
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        surface = EGL_NO_SURFACE;
        eglTerminate(display);
        display = EGL_NO_DISPLAY;
    }
    delete backend;
}

String PlatformContext::getClassName() const { return "PlatformContext (Headless implementation)"; }

// Does nothing, since the constructor already made the context current.
void PlatformContext::makeCurrent() {}

void* PlatformContext::getDisplay() { return display; }

void* PlatformContext::getWindow() { return (void*)window; }

unsigned PlatformContext::getWidth() const { return backend->surfaceWidth; }

unsigned PlatformContext::getHeight() const { return backend->surfaceHeight; }

// Swapping a pbuffer does nothing, so the frame is finished here: a
// presented frame is complete, frame rates count the rendering, and the
// driver does not pile up the commands of frame after frame.
bool PlatformContext::update() {
    // The system's own update runs only when the system is headless; the swap and finish happen
    // for any system.
    if (HeadlessSystem* headless = dynamic_cast<HeadlessSystem*>(system))
        headless->update();
    eglSwapBuffers(display, surface);
    glFinish();
    return true;
}

void PlatformContext::setWindowStyle(bool, bool) {
    throw Exception("Can not set window style on a window-less system (headless)");
}

// A pbuffer is single-buffered, so the presented frame stays readable until
// the next frame draws over it.
void readLastFrame(Context* context, unsigned char* rgba) {
    unsigned w = context->getWidth(), h = context->getHeight();
    // rgba must hold w x h x 4 bytes. GL returns rows bottom first, so they land in this scratch
    // copy first.
    std::vector<unsigned char> rows((size_t)w * h * 4);
    // With a pack alignment of 1, each row is exactly w x 4 bytes, whatever the width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    size_t stride = (size_t)w * 4;
    for (unsigned y = 0; y < h; y++)
        std::copy(rows.begin() + (h - 1 - y) * stride, rows.begin() + (h - y) * stride, rgba + y * stride);
}

} // namespace QELImpl
