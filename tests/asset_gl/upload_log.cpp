/*
 * Counts texture uploads and shader compiles through the linker's symbol wrapping: each __wrap_
 * function records the call, then forwards it unchanged to the __real_ one. The logs are
 * function-local statics, so they exist on first use from any test. They are never cleared here.
 */
#include "upload_log.h"

#include "qel/graphics/gl.h"

std::vector<Upload>& uploads() {
    static std::vector<Upload> log;
    return log;
}

int& compileCount() {
    static int count = 0;
    return count;
}

extern "C" {
// Declared extern "C" so the names match the plain C symbols that the linker redirects.
void __real_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels);
void __real_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei imageSize, const void* data);
void __real_glCompileShader(GLuint shader);

void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
    uploads().push_back({"glTexImage2D", level, width, height, format});
    __real_glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}

void __wrap_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei imageSize, const void* data) {
    // Compressed uploads have no separate format argument, so the internal format is recorded in
    // its place.
    uploads().push_back({"glCompressedTexImage2D", level, width, height, internalformat});
    __real_glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
}

void __wrap_glCompileShader(GLuint shader) {
    compileCount()++;
    __real_glCompileShader(shader);
}
}
