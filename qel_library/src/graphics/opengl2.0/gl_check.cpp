/*
 * Turns the GL error flag into exceptions or stderr messages, and reads shader and program info
 * logs into a String.
 */
#include "graphics/opengl2.0/gl_check.h"

#include <cstdio>
#include <new>

#include "qel/exceptions/exception.h"
#include "qel/exceptions/gl_exception.h"
#include "qel/graphics/gl.h"

namespace QEL {

void checkGLError(const char* function, const char* file, int line) {
    // glGetError returns and clears one recorded error per call, so one check raises at most one
    // error.
    GLenum code = glGetError();
    if (code != GL_NO_ERROR)
        throw QEL::GLException(code, function, file, line);
}

void reportGLError(const char* function, const char* file, int line) {
    // Prints instead of throwing, for callers such as destructors that must not throw.
    try {
        checkGLError(function, file, line);
    } catch (const QEL::GLException& e) {
        std::fprintf(stderr, "%s\n", e.getMessage().getCharString());
    }
}

} // namespace QEL

namespace QELImpl {

QEL::String readInfoLog(GLuint handle, void (*getParameter)(GLuint, GLenum, GLint*),
                        void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*), const char* outOfMemory) {
    GLint logLength = 0;
    getParameter(handle, GL_INFO_LOG_LENGTH, &logLength);
    // A length of 0, as for an object with no log, returns an empty String without allocating.
    if (logLength <= 0)
        return QEL::String();
    // One byte more than the reported length, so the terminator fits even when the driver fills
    // the whole buffer.
    char* log = new (std::nothrow) char[(size_t)logLength + 1];
    if (!log)
        throw QEL::Exception(outOfMemory);
    GLsizei written = 0;
    getLog(handle, logLength, &written, log);
    // A driver may count the terminator or not; the text ends at either.
    log[written >= 0 && written < logLength ? written : logLength] = 0;
    QEL::String text(log);
    delete[] log;
    return text;
}

} // namespace QELImpl
