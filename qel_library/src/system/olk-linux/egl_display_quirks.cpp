/*
 * Decides from EGL strings whether the default display can show the fbdev window record:
 * hasExtension finds a whole word in a space-separated list, and displayTakesFbdevWindowRecord
 * uses it to rule out an EGL with any window-system platform.
 */
#include "system/olk-linux/egl_display_quirks.h"

#include <cstring>

namespace QELImpl {

bool hasExtension(const char* list, const char* word) {
    if (!list)
        return false;
    size_t length = strlen(word);
    // Each match must be bounded by the list's ends or spaces. Example: word "abc" in "xabc abc"
    // matches at 1 and fails, the search goes on from 4 and succeeds at 5.
    for (const char* at = list; (at = strstr(at, word)) != nullptr; at += length) {
        bool starts = at == list || at[-1] == ' ';
        bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

bool displayTakesFbdevWindowRecord(const char* vendor, const char* clientExtensions) {
    // A null vendor, Mesa or NVIDIA always counts as no window record.
    if (!vendor || strstr(vendor, "Mesa") || strstr(vendor, "NVIDIA"))
        return false;
    // With no client extension list there is nothing to rule the display out.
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
