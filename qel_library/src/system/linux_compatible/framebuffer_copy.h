#ifndef QELIMPL_FRAMEBUFFER_COPY_H
#define QELIMPL_FRAMEBUFFER_COPY_H

#include <cstddef>

#include "qel/graphics/gl.h"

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

// How glReadPixels wrote a frame's pixels: GL_RGBA with GL_UNSIGNED_BYTE
// gives the bytes R, G, B, A; GL_BGRA_EXT gives B, G, R, A; GL_RGB with
// GL_UNSIGNED_SHORT_5_6_5 gives 16-bit words in the machine's byte order,
// red in the top 5 bits, rows tightly packed (GL_PACK_ALIGNMENT 2 or 1).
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
// The same for a frame read back as GL_RGBA.
void copyFrameToFramebuffer(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight,
                            const FramebufferLayout& layout, unsigned char* fb, size_t fbSize);

// How to read frames back for a framebuffer: the glReadPixels format and
// type, the order to hand copyFrameToFramebuffer, and whether that copy is
// a row copy (no channel moves) for this layout.
struct FrameReadback {
    GLenum format;
    GLenum type;
    FrameChannelOrder order;
    bool rowCopy;
};

// True when glReadPixels may be given GL_BGRA_EXT with GL_UNSIGNED_BYTE:
// the extension string lists GL_EXT_read_format_bgra, or the context's
// implementation read format and type (GL_IMPLEMENTATION_COLOR_READ_FORMAT
// and _TYPE) are that pair. A null extension string offers nothing.
bool offersBGRARead(const char* extensions, GLint implementationFormat, GLint implementationType);

// Picks the read-back for a checked layout. GL_RGBA with GL_UNSIGNED_BYTE
// is always accepted by OpenGL ES 2.0, and so is the implementation's own
// read format and type; GL_BGRA_EXT only where bgraOffered (offersBGRARead).
// The implementation's own pair wins where the copy can take it (RGBA,
// BGRA, or RGB565 into an RGB565 framebuffer): the driver then reads its
// pixels back without converting them, which costs more than any
// conversion here (llvmpipe reads an 8-bit surface as GL_RGBA in 0.5 ms at
// 1280 x 720 and as GL_BGRA_EXT in 0.8 ms; a 565 surface as 565 in 0.04 ms
// and as GL_RGBA in 1 ms). Otherwise the order that makes the copy a row
// copy, and GL_RGBA where neither does.
FrameReadback chooseFrameReadback(const FramebufferLayout& layout, bool bgraOffered, GLint implementationFormat,
                                  GLint implementationType);

namespace FramebufferCopyDetail {
// The scalar conversion every path must agree with, exposed for the tests.
void copyFrameScalar(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight, FrameChannelOrder order,
                     const FramebufferLayout& layout, unsigned char* fb, size_t fbSize);
} // namespace FramebufferCopyDetail

} // namespace QELImpl

#endif
