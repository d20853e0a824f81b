/*
 * Wraps one GL 2D texture. Each method binds the texture itself, so callers need not bind it
 * first. Uploads take unsigned bytes with rows packed without padding, and buildMipmaps passes
 * every level that the chain helper produces back through setData.
 */
#include "graphics/opengl2.0/opengl20_texture2d.h"

#include "graphics/common/build_mipmaps.h"
#include "graphics/opengl2.0/gl_check.h"

using namespace QEL;

namespace QELImpl {

static const char* const FILE_TEXT = "qel_library/src/graphics/opengl2.0/opengl20_texture2d";

OpenGL20Texture2D::OpenGL20Texture2D() : target(GL_TEXTURE_2D), handle(0) {
    glGenTextures(1, &handle);
    try {
        setFilterMode(GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
        checkGLError("OpenGL20Texture2D", FILE_TEXT, 21);
    } catch (...) {
        // The name just generated is deleted here, so a failed filter setup leaves no texture
        // object.
        glDeleteTextures(1, &handle);
        throw;
    }
}

OpenGL20Texture2D::~OpenGL20Texture2D() {
    glDeleteTextures(1, &handle);
    reportGLError("~OpenGL20Texture2D", FILE_TEXT, 26);
}

String OpenGL20Texture2D::getClassName() const { return "Texture2D (OpenGL20Texture2D)"; }

GLenum OpenGL20Texture2D::getTarget() const { return target; }

GLuint OpenGL20Texture2D::getHandle() const { return handle; }

void OpenGL20Texture2D::setData(unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat,
                                const void* data) {
    glBindTexture(target, handle);
    // Alignment 1 lets rows of any byte length be read unpadded. For example, RGB at width 3 gives
    // 9-byte rows, which the default alignment of 4 would read as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The internal format is passed as the pixel format because ES 2.0 requires the two to match.
    // The data type is always GL_UNSIGNED_BYTE.
    glTexImage2D(target, (GLint)mipLevel, (GLint)pixelFormat, (GLsizei)width, (GLsizei)height, 0, pixelFormat,
                 GL_UNSIGNED_BYTE, data);
    checkGLError("setData", FILE_TEXT, 43);
}

void OpenGL20Texture2D::setCompressedData(int mipLevel, unsigned width, unsigned height, GLenum internalFormat,
                                          unsigned dataSize, const void* data) {
    glBindTexture(target, handle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // dataSize must be the exact byte count the compressed format needs for width by height;
    // otherwise the GL raises an error that checkGLError then reports.
    glCompressedTexImage2D(target, mipLevel, internalFormat, (GLsizei)width, (GLsizei)height, 0,
                           (GLsizei)dataSize, data);
    checkGLError("setCompressedData", FILE_TEXT, 52);
}

void OpenGL20Texture2D::setFilterMode(GLenum magFilter, GLenum minFilter) {
    glBindTexture(target, handle);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, (GLint)magFilter);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, (GLint)minFilter);
    glBindTexture(target, 0);
    checkGLError("setFilterMode", FILE_TEXT, 60);
}

void OpenGL20Texture2D::setWrapMode(GLenum wrapMode) {
    glBindTexture(target, handle);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, (GLint)wrapMode);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, (GLint)wrapMode);
    glBindTexture(target, 0);
    checkGLError("setWrapMode", FILE_TEXT, 68);
}

void OpenGL20Texture2D::buildMipmaps(unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat,
                                     const void* data) {
    // The lambda uploads each level the helper hands back with the same pixel format, just as a
    // single setData call would.
    upload_mipmap_chain(mipLevel, width, height, pixelFormat, data,
                        [this, pixelFormat](unsigned level, unsigned w, unsigned h, const void* pixels) {
                            setData(level, w, h, pixelFormat, pixels);
                        });
}

} // namespace QELImpl
