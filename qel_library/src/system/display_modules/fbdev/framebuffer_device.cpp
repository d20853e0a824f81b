/*
 * Wraps a Linux framebuffer device node. The constructor opens it and reads its variable screen
 * information. map() reads the fixed information, builds and checks the pixel layout, maps the
 * device memory and clears the visible area. present() then copies frames into that mapping. The
 * destructor unmaps the memory and closes the descriptor.
 */
#include "system/display_modules/fbdev/framebuffer_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

// Process-wide and read at each construction, so a new path affects only devices opened
// afterwards.
static std::string devicePath = "/dev/fb0";

const char* framebufferDevicePath() { return devicePath.c_str(); }

void setFramebufferDevicePath(const char* path) { devicePath = path; }

FramebufferDevice::FramebufferDevice() : fd(-1), screen(), layout(), memory(nullptr), memorySize(0) {
    fd = open(devicePath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw Exception("Error: cannot open framebuffer device");
    if (ioctl(fd, FBIOGET_VSCREENINFO, &screen) != 0) {
        // The destructor does not run for a throwing constructor, so the descriptor is closed
        // here.
        close(fd);
        throw Exception("Error reading framebuffer information");
    }
}

FramebufferDevice::~FramebufferDevice() {
    if (memory)
        munmap(memory, memorySize);
    close(fd);
}

void FramebufferDevice::map() {
    fb_fix_screeninfo fixed;
    memset(&fixed, 0, sizeof fixed);
    if (ioctl(fd, FBIOGET_FSCREENINFO, &fixed) != 0)
        throw Exception("Error reading framebuffer information");
    // Only packed pixels in true or direct colour are accepted; any other type or visual is
    // refused before anything is mapped.
    if (fixed.type != FB_TYPE_PACKED_PIXELS ||
        (fixed.visual != FB_VISUAL_TRUECOLOR && fixed.visual != FB_VISUAL_DIRECTCOLOR))
        throw Exception("Unsupported framebuffer pixel layout");
    layout.bitsPerPixel = screen.bits_per_pixel;
    layout.lineLength = fixed.line_length;
    layout.visibleWidth = screen.xres;
    layout.visibleHeight = screen.yres;
    layout.xOffset = screen.xoffset;
    layout.yOffset = screen.yoffset;
    layout.red = PixelField{screen.red.offset, screen.red.length};
    layout.green = PixelField{screen.green.offset, screen.green.length};
    layout.blue = PixelField{screen.blue.offset, screen.blue.length};
    layout.transp = PixelField{screen.transp.offset, screen.transp.length};
    checkFramebufferLayout(layout);
    // Where the driver reports no memory length, it is line length times virtual height. For
    // example, 5120-byte lines and 1440 virtual rows give 7,372,800 bytes.
    memorySize = fixed.smem_len ? fixed.smem_len : (size_t)fixed.line_length * screen.yres_virtual;
    if (memorySize == 0)
        throw Exception("Unable to map the framebuffer device");
    void* mapped = mmap(nullptr, memorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        throw Exception("Unable to map the framebuffer device");
    memory = (unsigned char*)mapped;
    // Clearing starts at the panned row offset and covers the visible rows, clipped to the
    // mapping. For example, yOffset 720 with 5120-byte lines starts at byte 3,686,400.
    size_t first = (size_t)layout.yOffset * layout.lineLength;
    if (first < memorySize)
        memset(memory + first, 0, std::min(memorySize - first, (size_t)layout.visibleHeight * layout.lineLength));
}

void FramebufferDevice::present(const unsigned char* frame, unsigned width, unsigned height,
                                FrameChannelOrder order, int rotation) {
    // Before map(), or after it threw, there is no mapping and frames are dropped.
    if (!memory)
        return;
    if (rotation == 0)
        copyFrameToFramebuffer(frame, width, height, order, layout, memory, memorySize);
    else
        copyTurnedFrameToFramebuffer(frame, width, height, order, rotation, layout, memory, memorySize);
}

} // namespace QELImpl
