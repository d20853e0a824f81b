#ifndef QEL_GRAPHICS_GL_CHECK_H
#define QEL_GRAPHICS_GL_CHECK_H

namespace QEL {

// Reads glGetError() once; a non-zero code is thrown as a GLException with
// the given function text, file text and line.
void checkGLError(const char* function, const char* file, int line);

// The destructor form: a GLException is printed on standard error with its
// full message instead of being thrown, so releasing can go on.
void reportGLError(const char* function, const char* file, int line);

} // namespace QEL

#endif
