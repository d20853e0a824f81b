/*
 * Decides from an EGL display's vendor string and client extension list whether a native window it
 * is given is read as the framebuffer window record, rather than as a window of another window
 * system its EGL was built for.
 */
#include "system/display_modules/fbdev/egl_display_quirks.h"

#include <cstring>

#include "system/display_core/egl_objects.h"

namespace QELImpl {

bool displayTakesFbdevWindowRecord(const char* vendor, const char* clientExtensions) {
    // A null vendor, or one containing either vendor name checked, never takes the record.
    if (!vendor || strstr(vendor, "Mesa") || strstr(vendor, "NVIDIA"))
        return false;
    // With no client extension list, no platform can rule the record out.
    if (!clientExtensions)
        return true;
    // An EGL built for one of these window systems takes its native windows.
    static const char* const windowPlatforms[] = {
        "EGL_KHR_platform_gbm",     "EGL_MESA_platform_gbm",     "EGL_KHR_platform_x11",
        "EGL_EXT_platform_x11",     "EGL_EXT_platform_xcb",      "EGL_KHR_platform_wayland",
        "EGL_EXT_platform_wayland", "EGL_KHR_platform_android",
    };
    for (const char* platform : windowPlatforms)
        if (hasExtension(clientExtensions, platform))
            return false;
    return true;
}

} // namespace QELImpl
