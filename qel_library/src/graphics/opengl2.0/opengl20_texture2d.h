#ifndef QELIMPL_OPENGL20_TEXTURE2D_H
#define QELIMPL_OPENGL20_TEXTURE2D_H

#include "qel/graphics/texture.h"

namespace QELImpl {

// A GL_TEXTURE_2D object; starts with linear magnification and trilinear
// minification, so it samples as incomplete until every level exists or a
// non-mipmap minification filter is set. setData and setCompressedData
// leave it bound; the filter and wrap setters bind 0 again.
class OpenGL20Texture2D : public QEL::Texture2D {
public:
    OpenGL20Texture2D();
    ~OpenGL20Texture2D() override;

    QEL::String getClassName() const override;
    GLenum getTarget() const override;
    GLuint getHandle() const override;
    void setFilterMode(GLenum magFilter, GLenum minFilter) override;
    void setWrapMode(GLenum wrapMode) override;
    void setData(unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat, const void* data) override;
    void setCompressedData(int mipLevel, unsigned width, unsigned height, GLenum internalFormat, unsigned dataSize,
                           const void* data) override;
    void buildMipmaps(unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat,
                      const void* data) override;

private:
    GLenum target;
    GLuint handle;
};

} // namespace QELImpl

#endif
