#ifndef QELIMPL_EGL_DISPLAY_QUIRKS_H
#define QELIMPL_EGL_DISPLAY_QUIRKS_H

namespace QELImpl {

// Driver quirk: whether the display's EGL reads a native window as the
// board's framebuffer window record (two 16-bit sizes). Mesa has no fbdev
// platform and would read the record as a GBM surface or an X window, so
// it is decided from the display's vendor and from the window-system
// platforms its EGL offers (clientExtensions may be null: EGL 1.4 without
// client extensions).
bool displayTakesFbdevWindowRecord(const char* vendor, const char* clientExtensions);

} // namespace QELImpl

#endif
