/*
 * Chooses the glReadPixels format and type for copying frames into a framebuffer. It weighs the
 * implementation's preferred read pair against the channel order that makes the copy a plain row
 * copy.
 */
#include "system/display_modules/fbdev/frame_readback.h"

#include "system/display_core/egl_objects.h"

namespace QELImpl {

bool offersBGRARead(const char* extensions, GLint implementationFormat, GLint implementationType) {
    // The implementation's own pair is always readable, whatever the extension string lists.
    if (implementationFormat == GL_BGRA_EXT && implementationType == GL_UNSIGNED_BYTE)
        return true;
    return hasExtension(extensions, "GL_EXT_read_format_bgra");
}

FrameReadback chooseFrameReadback(const FramebufferLayout& layout, bool bgraOffered, GLint implementationFormat,
                                  GLint implementationType) {
    const bool rgbaInPlace = isRowCopy(layout, FRAME_RGBA);
    const bool bgraInPlace = isRowCopy(layout, FRAME_BGRA);
    // 565 is taken only where the framebuffer layout is itself a 565 row copy, so this choice is
    // always a row copy.
    if (implementationFormat == GL_RGB && implementationType == GL_UNSIGNED_SHORT_5_6_5 &&
        isRowCopy(layout, FRAME_RGB565))
        return FrameReadback{GL_RGB, GL_UNSIGNED_SHORT_5_6_5, FRAME_RGB565, true};
    if (implementationType == GL_UNSIGNED_BYTE && implementationFormat == GL_RGBA)
        return FrameReadback{GL_RGBA, GL_UNSIGNED_BYTE, FRAME_RGBA, rgbaInPlace};
    if (bgraOffered && implementationType == GL_UNSIGNED_BYTE && implementationFormat == GL_BGRA_EXT)
        return FrameReadback{GL_BGRA_EXT, GL_UNSIGNED_BYTE, FRAME_BGRA, bgraInPlace};
    // Reached when neither byte pair is the implementation's own. BGRA is taken only where it
    // alone gives a row copy; where both or neither do, RGBA is kept.
    if (bgraOffered && bgraInPlace && !rgbaInPlace)
        return FrameReadback{GL_BGRA_EXT, GL_UNSIGNED_BYTE, FRAME_BGRA, true};
    return FrameReadback{GL_RGBA, GL_UNSIGNED_BYTE, FRAME_RGBA, rgbaInPlace};
}

} // namespace QELImpl
