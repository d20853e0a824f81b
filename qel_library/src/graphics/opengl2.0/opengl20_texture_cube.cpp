/*
 * Wraps one GL cube-map texture. Faces are uploaded one at a time: the cube target is bound, but
 * each upload names a face target, and buildMipmaps does the same for a whole chain of one face.
 * The constructor sets linear filters and edge clamping, and deletes the name again if that fails.
 */
#include "graphics/opengl2.0/opengl20_texture_cube.h"

#include "graphics/common/build_mipmaps.h"
#include "graphics/opengl2.0/gl_check.h"

using namespace QEL;

namespace QELImpl {

static const char* const FILE_TEXT = "qel_library/src/graphics/opengl2.0/opengl20_texture_cube";

OpenGL20TextureCube::OpenGL20TextureCube() : target(GL_TEXTURE_CUBE_MAP), handle(0) {
    glGenTextures(1, &handle);
    try {
        // A non-mipmap minification filter lets the cube sample once each face has level 0. The GL
        // still needs all six faces square and of the same size and format.
        setFilterMode(GL_LINEAR, GL_LINEAR);
        setWrapMode(GL_CLAMP_TO_EDGE);
        checkGLError("OpenGL20TextureCube", FILE_TEXT, 22);
    } catch (...) {
        glDeleteTextures(1, &handle);
        throw;
    }
}

OpenGL20TextureCube::~OpenGL20TextureCube() {
    glDeleteTextures(1, &handle);
    reportGLError("~OpenGL20TextureCube", FILE_TEXT, 28);
}

String OpenGL20TextureCube::getClassName() const { return "TextureCube (OpenGL20TextureCube)"; }

GLenum OpenGL20TextureCube::getTarget() const { return target; }

GLuint OpenGL20TextureCube::getHandle() const { return handle; }

void OpenGL20TextureCube::setData(GLenum cubeFace, unsigned mipLevel, unsigned width, unsigned height,
                                  GLenum pixelFormat, const void* data) {
    glBindTexture(target, handle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // cubeFace must be one of the six face targets; GL_TEXTURE_CUBE_MAP itself is not accepted
    // here. The internal format equals the pixel format, as ES 2.0 requires, and rows are read
    // with one-byte alignment.
    glTexImage2D(cubeFace, (GLint)mipLevel, (GLint)pixelFormat, (GLsizei)width, (GLsizei)height, 0, pixelFormat,
                 GL_UNSIGNED_BYTE, data);
    checkGLError("setData", FILE_TEXT, 46);
}

void OpenGL20TextureCube::setFilterMode(GLenum magFilter, GLenum minFilter) {
    glBindTexture(target, handle);
    checkGLError("setFilterMode", FILE_TEXT, 68);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, (GLint)magFilter);
    checkGLError("setFilterMode", FILE_TEXT, 69);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, (GLint)minFilter);
    checkGLError("setFilterMode", FILE_TEXT, 70);
    checkGLError("setFilterMode", FILE_TEXT, 71);
}

void OpenGL20TextureCube::setWrapMode(GLenum wrapMode) {
    glBindTexture(target, handle);
    // Only S and T can be set, because ES 2.0 has no R wrap coordinate.
    glTexParameteri(target, GL_TEXTURE_WRAP_S, (GLint)wrapMode);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, (GLint)wrapMode);
    glBindTexture(target, 0);
    checkGLError("setWrapMode", FILE_TEXT, 81);
}

void OpenGL20TextureCube::buildMipmaps(GLenum cubeFace, unsigned mipLevel, unsigned width, unsigned height,
                                       GLenum pixelFormat, const void* data) {
    // This fills the levels of one face only, so a complete mipmapped cube takes six calls, one
    // per face.
    upload_mipmap_chain(mipLevel, width, height, pixelFormat, data,
                        [this, cubeFace, pixelFormat](unsigned level, unsigned w, unsigned h, const void* pixels) {
                            setData(cubeFace, level, w, h, pixelFormat, pixels);
                        });
}

} // namespace QELImpl
