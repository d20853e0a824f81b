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

// How a frame's pixels are stored: the bytes R, G, B, A; the bytes B, G,
// R, A; or 16-bit words in the machine's byte order, red in the top 5 bits,
// rows tightly packed.
enum FrameChannelOrder { FRAME_RGBA, FRAME_BGRA, FRAME_RGB565 };

// Throws Exception when the layout cannot be written by
// copyFrameToFramebuffer: a depth other than 16, 24 or 32 bits, a channel
// longer than 8 bits or outside the pixel, overlapping channels, or rows
// shorter than the visible width.
void checkFramebufferLayout(const FramebufferLayout& layout);

// Writes a frame of frameWidth x frameHeight pixels in the given order,
// whose first row is the bottom one (as glReadPixels returns it), into the
// framebuffer memory fb of fbSize bytes, top row first, each channel
// reduced to its field's length (5- and 6-bit channels of an RGB565 frame
// are widened to 8 bits by repeating their top bits first). The frame lands at the
// top-left corner of the visible area; what lies outside the visible area or
// past fbSize is clipped, screen pixels the frame does not cover are left as
// they are. The layout must have passed checkFramebufferLayout. Rows are
// converted with vector instructions where the compiler offers them (SSE2,
// NEON); a layout that holds the frame's channel bits where they already
// are is a (masked) row copy, an RGB565 frame into an RGB565 framebuffer a
// plain one.
void copyFrameToFramebuffer(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight,
                            FrameChannelOrder order, const FramebufferLayout& layout, unsigned char* fb,
                            size_t fbSize);
// The same for a FRAME_RGBA frame.
void copyFrameToFramebuffer(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight,
                            const FramebufferLayout& layout, unsigned char* fb, size_t fbSize);

// The same with the frame turned rotation degrees clockwise on the screen
// (90, 180 or 270; any other value copies it unturned): at 90 and 270 it
// covers frameHeight x frameWidth screen pixels, clipped and placed as
// above. Each screen row is gathered from the frame before it is converted,
// so it costs more than the unturned copy.
void copyTurnedFrameToFramebuffer(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight,
                                  FrameChannelOrder order, int rotation, const FramebufferLayout& layout,
                                  unsigned char* fb, size_t fbSize);

// Whether copyFrameToFramebuffer of a frame in this order into the checked
// layout is a row copy: no channel moves, the rows are copied (masked where
// the layout has channels of fewer bits).
bool isRowCopy(const FramebufferLayout& layout, FrameChannelOrder order);

namespace FramebufferCopyDetail {
// The scalar conversion every path must agree with, exposed for the tests.
void copyFrameScalar(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight, FrameChannelOrder order,
                     const FramebufferLayout& layout, unsigned char* fb, size_t fbSize);
} // namespace FramebufferCopyDetail

} // namespace QELImpl

#endif
