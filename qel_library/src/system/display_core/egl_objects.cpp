/*
 * Releases and finds the EGL objects for rendering without a window system. The EGLObjects
 * destructor gives back whatever handles were set, and openOffscreenDisplay uses hasExtension on
 * the client extension string to try the surfaceless platform first, then each enumerated device.
 * Whatever display it returns has already been initialized, so a caller can store it straight into
 * EGLObjects::display.
 */
#include "system/display_core/egl_objects.h"

#include <EGL/eglext.h>

#include <cstring>

namespace QELImpl {

EGLObjects::~EGLObjects() {
    if (display == EGL_NO_DISPLAY)
        return;
    // Unbinding first means the context and surface are no longer current when they are destroyed.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT)
        eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface);
    eglTerminate(display);
}

bool hasExtension(const char* list, const char* word) {
    if (!list)
        return false;
    size_t length = strlen(word);
    // After each match the search resumes one word-length further on, so a prefix match is
    // rejected and the search goes on. For example, "EGL_EXT_platform" inside
    // "EGL_EXT_platform_device" is rejected because the next character is '_', not space or end.
    for (const char* at = list; (at = strstr(at, word)) != nullptr; at += length) {
        bool starts = at == list || at[-1] == ' ';
        bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

const char* clientExtensions() {
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!extensions)
        eglGetError(); // EGL 1.4 without client extensions; clear its error
    return extensions;
}

EGLDisplay openOffscreenDisplay(bool* created) {
    *created = false;
    const char* extensions = clientExtensions();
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
        // At most eight devices are asked for; count gives how many were filled, and they are
        // tried in order until one initializes.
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

} // namespace QELImpl
