// Display half of the board's rendering context.
//
// On the board's own EGL the frame is drawn into a window surface over the
// framebuffer window record (two 16-bit sizes). On an EGL that has no such
// windows (Mesa) the frame is rendered into a pbuffer on the surfaceless
// platform and update() copies it into /dev/fb0 in the framebuffer's pixel
// layout. Either way the text console is kept in graphics mode while the
// frame is on screen.

#include "system/olk-linux/platform_context.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "qel/exceptions/exception.h"
#include "system/olk-linux/egl_display_quirks.h"
#include "system/olk-linux/framebuffer_device.h"
#include "system/olk-linux/olk_linux_system.h"

using namespace QEL;

namespace QELImpl {

// The native window record of the board's framebuffer EGL.
struct FbdevWindow {
    uint16_t width;
    uint16_t height;
};

struct PlatformContext::BackendState {
    // The quirk of the display in use: true when frames go to a window
    // surface over the fbdev window record, false when they are rendered
    // into a pbuffer.
    bool takesFbdevWindowRecord = false;
    unsigned surfaceWidth = 0;
    unsigned surfaceHeight = 0;
    // Offscreen frames are copied here; null when not shown.
    std::unique_ptr<FramebufferDevice> framebuffer;
    std::unique_ptr<ConsoleGraphicsMode> console;
    std::vector<unsigned char> frame;
};

static const char* clientExtensions() {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions)
        eglGetError(); // EGL 1.4 without client extensions; clear its error
    return extensions;
}

// Mesa's surfaceless platform: no window system, no device node.
static EGLDisplay surfacelessDisplay(const char* extensions) {
    if (!hasExtension(extensions, "EGL_MESA_platform_surfaceless"))
        return EGL_NO_DISPLAY;
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!getPlatformDisplay)
        return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

static void releaseEGL(EGLDisplay& display, EGLContext& context, EGLSurface& surface) {
    if (display == EGL_NO_DISPLAY)
        return;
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

PlatformContext::PlatformContext(unsigned w, unsigned h, unsigned bufferDepth, System* sys)
    : width(w), height(h), window(0), surface(EGL_NO_SURFACE), context(EGL_NO_CONTEXT), display(EGL_NO_DISPLAY),
      system(sys), backend(new BackendState) {
    FbdevWindow* record = new FbdevWindow{(uint16_t)w, (uint16_t)h};
    window = (NativeWindowType)(uintptr_t)record;
    try {
        // The board's own display first; an EGL that cannot show the fbdev
        // window record renders offscreen on the surfaceless platform.
        const char* extensions = clientExtensions();
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        bool initialized = false;
        bool created = display != EGL_NO_DISPLAY;
        if (display != EGL_NO_DISPLAY) {
            EGLint major, minor;
            initialized = eglInitialize(display, &major, &minor) == EGL_TRUE;
            if (initialized)
                backend->takesFbdevWindowRecord =
                    displayTakesFbdevWindowRecord(eglQueryString(display, EGL_VENDOR), extensions);
        }
        if (!backend->takesFbdevWindowRecord) {
            EGLDisplay offscreen = surfacelessDisplay(extensions);
            EGLint major, minor;
            created = created || offscreen != EGL_NO_DISPLAY;
            if (offscreen != EGL_NO_DISPLAY && eglInitialize(offscreen, &major, &minor)) {
                if (initialized && offscreen != display)
                    eglTerminate(display);
                display = offscreen;
                initialized = true;
            }
            // Without the surfaceless platform an initialized default display
            // still renders into pbuffers.
        }
        if (!created)
            throw Exception("Unable to create EGL display");
        if (!initialized) {
            display = EGL_NO_DISPLAY;
            throw Exception("Unable to initialize EGL");
        }
        eglBindAPI(EGL_OPENGL_ES_API);

        if (bufferDepth == 0) {
            std::unique_ptr<FramebufferDevice> device(new FramebufferDevice());
            bufferDepth = device->getBitsPerPixel();
            if (!backend->takesFbdevWindowRecord) {
                device->map();
                backend->framebuffer = std::move(device);
            }
        }
        backend->surfaceWidth = w;
        backend->surfaceHeight = h;
        if (backend->framebuffer) {
            if (w == 0)
                backend->surfaceWidth = backend->framebuffer->getVisibleWidth();
            if (h == 0)
                backend->surfaceHeight = backend->framebuffer->getVisibleHeight();
        }

        // The depth buffer is asked for because the engine depth-tests its
        // scenes; configurations without one would draw hidden faces.
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES2_BIT,
                                           EGL_BUFFER_SIZE,
                                           (EGLint)bufferDepth,
                                           EGL_SAMPLES,
                                           4,
                                           EGL_DEPTH_SIZE,
                                           16,
                                           EGL_SURFACE_TYPE,
                                           backend->takesFbdevWindowRecord ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                           EGL_NONE};
        EGLConfig config;
        EGLint found = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &found))
            throw Exception("Unable to find a suitable EGL configuration");
        if (found < 1)
            throw Exception("No suitable EGL config was found");

        if (backend->takesFbdevWindowRecord) {
            surface = eglCreateWindowSurface(display, config, window, nullptr);
        } else {
            const EGLint surfaceAttributes[] = {EGL_WIDTH, (EGLint)backend->surfaceWidth, EGL_HEIGHT,
                                                (EGLint)backend->surfaceHeight, EGL_NONE};
            surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
        }
        if (surface == EGL_NO_SURFACE)
            throw Exception("Unable to create an EGL surface");
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT)
            throw Exception("Unable to create an EGL context");
        if (!eglMakeCurrent(display, surface, surface, context))
            throw Exception("Unable to set the EGL context current");

        if (backend->framebuffer) {
            backend->frame.resize((size_t)backend->surfaceWidth * backend->surfaceHeight * 4);
            backend->console.reset(new ConsoleGraphicsMode());
        } else if (backend->takesFbdevWindowRecord) {
            backend->console.reset(new ConsoleGraphicsMode());
        }
    } catch (...) {
        // Nothing of a failed construction outlives it.
        releaseEGL(display, context, surface);
        delete backend;
        delete record;
        throw;
    }
}

PlatformContext::PlatformContext(void*)
    : width(0), height(0), window(0), surface(EGL_NO_SURFACE), context(EGL_NO_CONTEXT), display(EGL_NO_DISPLAY),
      system(nullptr), backend(nullptr) {
    throw Exception("Creating contexts on an existing window does not make sense for this platform.");
}

PlatformContext::~PlatformContext() {
    // The console gets its text back only after the last frame is gone.
    releaseEGL(display, context, surface);
    delete backend;
    delete (FbdevWindow*)(uintptr_t)window;
}

String PlatformContext::getClassName() const { return "PlatformContext (OLK Linux implementation)"; }

void PlatformContext::makeCurrent() {}

void* PlatformContext::getDisplay() { return display; }

void* PlatformContext::getWindow() { return (void*)window; }

unsigned PlatformContext::getWidth() const { return backend->takesFbdevWindowRecord ? width : backend->surfaceWidth; }

unsigned PlatformContext::getHeight() const {
    return backend->takesFbdevWindowRecord ? height : backend->surfaceHeight;
}

bool PlatformContext::update() {
    if (OLKLinuxSystem* board = dynamic_cast<OLKLinuxSystem*>(system))
        board->update();
    if (backend->framebuffer) {
        // Read before the swap: the colour buffer is only defined until then.
        glReadPixels(0, 0, (GLsizei)backend->surfaceWidth, (GLsizei)backend->surfaceHeight, GL_RGBA,
                     GL_UNSIGNED_BYTE, backend->frame.data());
        backend->framebuffer->present(backend->frame.data(), backend->surfaceWidth, backend->surfaceHeight);
    }
    eglSwapBuffers(display, surface);
    return true;
}

void PlatformContext::setWindowStyle(bool, bool) {
    throw Exception("Can not set window style on a window-less system (olk-linux)");
}

} // namespace QELImpl
