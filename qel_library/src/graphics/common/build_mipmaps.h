#ifndef QELIMPL_BUILD_MIPMAPS_H
#define QELIMPL_BUILD_MIPMAPS_H

#include <functional>

#include "qel/graphics/gl.h"

namespace QELImpl {

// Bytes per pixel of the formats mipmaps can be built for (GL_RGB 3,
// GL_RGBA 4); 0 for any other format.
unsigned mipmapBytesPerPixel(GLenum pixelFormat);

// One 2x2 box-filter step on tightly packed GL_RGB or GL_RGBA bytes: width
// and height become the next level's size (halved, at least 1) and data a
// new[]-allocated buffer of that level, which the caller frees with
// delete[]; the source buffer is left alone. Each destination byte is the
// sum of that byte over four source pixels shifted right by 2. The second
// source column is read only when the source is wider than 1, the second
// row only when it is taller than 1, so odd sizes drop their last column or
// row and a 1-pixel dimension never reads past its row. Any other format,
// or an empty image, throws before anything is allocated.
void build_mipmap(unsigned& width, unsigned& height, GLenum pixelFormat, void*& data);

// Uploads the image as level mipLevel and every smaller level down to 1x1
// through upload(level, width, height, data), holding at most two generated
// levels at once. The caller's buffer is never freed; generated ones are
// freed also when an upload throws.
void upload_mipmap_chain(unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat,
                         const void* data,
                         const std::function<void(unsigned, unsigned, unsigned, const void*)>& upload);

} // namespace QELImpl

#endif
