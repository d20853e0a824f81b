#ifndef QELIMPL_OPENGL20_TEXTURE_CUBE_H
#define QELIMPL_OPENGL20_TEXTURE_CUBE_H

#include "qel/graphics/texture.h"

namespace QELImpl {

// A GL_TEXTURE_CUBE_MAP object; starts with linear filters and
// GL_CLAMP_TO_EDGE wrapping. setData and setFilterMode leave it bound,
// setWrapMode binds 0 again.
class OpenGL20TextureCube : public QEL::TextureCube {
public:
    OpenGL20TextureCube();
    ~OpenGL20TextureCube() override;

    QEL::String getClassName() const override;
    GLenum getTarget() const override;
    GLuint getHandle() const override;
    void setFilterMode(GLenum magFilter, GLenum minFilter) override;
    void setWrapMode(GLenum wrapMode) override;
    void setData(GLenum cubeFace, unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat,
                 const void* data) override;
    void buildMipmaps(GLenum cubeFace, unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat,
                      const void* data) override;

private:
    GLenum target;
    GLuint handle;
};

} // namespace QELImpl

#endif
