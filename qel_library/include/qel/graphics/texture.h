#ifndef QEL_GRAPHICS_TEXTURE_H
#define QEL_GRAPHICS_TEXTURE_H

#include "qel/graphics/gl.h"
#include "qel/system/object.h"

namespace QEL {

class Texture : public Object {
public:
    virtual GLenum getTarget() const = 0;
    virtual GLuint getHandle() const = 0;
    virtual void setFilterMode(GLenum magFilter, GLenum minFilter) = 0;
    virtual void setWrapMode(GLenum wrapMode) = 0;
};

// Pixel data is tightly packed unsigned bytes, top row first as given; the
// caller keeps ownership of every buffer passed in.
class Texture2D : public Texture {
public:
    virtual void setData(unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat,
                         const void* data) = 0;
    virtual void setCompressedData(int mipLevel, unsigned width, unsigned height, GLenum internalFormat,
                                   unsigned dataSize, const void* data) = 0;
    // Uploads the level and generates every smaller one (GL_RGB, GL_RGBA).
    virtual void buildMipmaps(unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat,
                              const void* data) = 0;
};

class TextureCube : public Texture {
public:
    virtual void setData(GLenum cubeFace, unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat,
                         const void* data) = 0;
    virtual void buildMipmaps(GLenum cubeFace, unsigned mipLevel, unsigned width, unsigned height,
                              GLenum pixelFormat, const void* data) = 0;
};

} // namespace QEL

#endif
