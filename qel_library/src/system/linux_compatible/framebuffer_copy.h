#ifndef QELIMPL_FRAMEBUFFER_COPY_H
#define QELIMPL_FRAMEBUFFER_COPY_H

#include <cstddef>

namespace QELImpl {

// Where one colour channel sits in a framebuffer pixel: its lowest bit and
// its number of bits (0: the channel is absent).
struct PixelField {
    unsigned offset;
    unsigned length;
};

// A true-colour framebuffer as fb_var_screeninfo / fb_fix_screeninfo
// describe it. Pixels are stored in the machine's byte order.
struct FramebufferLayout {
    unsigned bitsPerPixel;  // 16, 24 or 32
    unsigned lineLength;    // bytes from one row to the next
    unsigned visibleWidth;  // xres
    unsigned visibleHeight; // yres
    unsigned xOffset;       // first visible column (panning)
    unsigned yOffset;       // first visible row (panning)
    PixelField red;
    PixelField green;
    PixelField blue;
    PixelField transp; // set fully opaque where present
};

// Throws Exception when the layout cannot be written by
// copyFrameToFramebuffer: a depth other than 16, 24 or 32 bits, a channel
// longer than 8 bits or outside the pixel, overlapping channels, or rows
// shorter than the visible width.
void checkFramebufferLayout(const FramebufferLayout& layout);

// Writes a frame of frameWidth x frameHeight RGBA8 pixels whose first row is
// the bottom one (as glReadPixels returns it) into the framebuffer memory
// fb of fbSize bytes, top row first, each channel reduced to its field's
// length. The frame lands at the top-left corner of the visible area; what
// lies outside the visible area or past fbSize is clipped, screen pixels
// the frame does not cover are left as they are. The layout must have
// passed checkFramebufferLayout.
void copyFrameToFramebuffer(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight,
                            const FramebufferLayout& layout, unsigned char* fb, size_t fbSize);

} // namespace QELImpl

#endif
