#include "graphics/opengl2.0/gl_check.h"

#include <cstdio>

#include "qel/exceptions/gl_exception.h"
#include "qel/graphics/gl.h"

namespace QELImpl {

void checkGLError(const char* function, const char* file, int line) {
    GLenum code = glGetError();
    if (code != GL_NO_ERROR)
        throw QEL::GLException(code, function, file, line);
}

void reportGLError(const char* function, const char* file, int line) {
    try {
        checkGLError(function, file, line);
    } catch (const QEL::GLException& e) {
        std::fprintf(stderr, "%s\n", e.getMessage().getCharString());
    }
}

} // namespace QELImpl
