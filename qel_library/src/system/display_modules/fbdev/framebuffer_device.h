#ifndef QELIMPL_FRAMEBUFFER_DEVICE_H
#define QELIMPL_FRAMEBUFFER_DEVICE_H

#include <linux/fb.h>

#include <cstddef>

#include "system/display_core/presenter.h"
#include "system/linux_compatible/framebuffer_copy.h"

namespace QELImpl {

// The Linux framebuffer device the board shows. Opened for its screen
// information; mapped where frames rendered offscreen are copied into it.
class FramebufferDevice {
public:
    // Opens the device read-write and reads its variable screen information.
    // Throws Exception "Error: cannot open framebuffer device" or "Error
    // reading framebuffer information".
    FramebufferDevice();
    ~FramebufferDevice();
    FramebufferDevice(const FramebufferDevice&) = delete;
    FramebufferDevice& operator=(const FramebufferDevice&) = delete;

    unsigned getBitsPerPixel() const { return screen.bits_per_pixel; }
    // "RGB565", "RGB888" or "XRGB8888" by its depth.
    const char* getFormatName() const {
        return screen.bits_per_pixel == 16 ? "RGB565" : screen.bits_per_pixel == 24 ? "RGB888" : "XRGB8888";
    }
    SurfaceSize getVisibleSize() const { return SurfaceSize{screen.xres, screen.yres}; }

    // Reads the fixed screen information, checks that the pixel layout is
    // one present() can write and maps the device memory; clears the
    // visible area. Throws Exception on each failure.
    void map();
    // The pixel layout map() found.
    const FramebufferLayout& getLayout() const { return layout; }
    // Copies a bottom-up frame read back in the given order into the mapped
    // memory, turned rotation degrees clockwise (see copyFrameToFramebuffer
    // and copyTurnedFrameToFramebuffer). Does nothing before map().
    void present(const unsigned char* frame, unsigned width, unsigned height, FrameChannelOrder order,
                 int rotation = 0);

private:
    int fd;
    fb_var_screeninfo screen;
    FramebufferLayout layout;
    unsigned char* memory;
    size_t memorySize;
};

// The framebuffer device node, "/dev/fb0" unless a test points it elsewhere.
const char* framebufferDevicePath();
void setFramebufferDevicePath(const char* path);

} // namespace QELImpl

#endif
