#ifndef QELIMPL_FRAME_READBACK_H
#define QELIMPL_FRAME_READBACK_H

#include "qel/graphics/gl.h"
#include "system/linux_compatible/framebuffer_copy.h"

namespace QELImpl {

// How to read frames back for a framebuffer: the glReadPixels format and
// type, the order to hand copyFrameToFramebuffer, and whether that copy is
// a row copy (no channel moves) for this layout. GL_RGBA with
// GL_UNSIGNED_BYTE reads FRAME_RGBA, GL_BGRA_EXT with GL_UNSIGNED_BYTE
// FRAME_BGRA, GL_RGB with GL_UNSIGNED_SHORT_5_6_5 at a pack alignment of 2
// or 1 FRAME_RGB565.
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

} // namespace QELImpl

#endif
