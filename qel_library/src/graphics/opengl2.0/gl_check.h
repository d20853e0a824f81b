#ifndef QELIMPL_GL_CHECK_H
#define QELIMPL_GL_CHECK_H

#include "qel/graphics/gl.h"
#include "qel/graphics/gl_check.h"
#include "qel/templates/string.h"

namespace QELImpl {

using QEL::checkGLError;
using QEL::reportGLError;

// The info log of a shader or a program, read through the getters of its
// kind (glGetShaderiv and glGetShaderInfoLog, or the program's pair); empty
// when there is none. Throws Exception outOfMemory when the log cannot be
// held.
QEL::String readInfoLog(GLuint handle, void (*getParameter)(GLuint, GLenum, GLint*),
                        void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*), const char* outOfMemory);

} // namespace QELImpl

#endif
