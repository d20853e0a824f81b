#ifndef QEL_EXCEPTIONS_GL_EXCEPTION_H
#define QEL_EXCEPTIONS_GL_EXCEPTION_H

#include "qel/exceptions/exception.h"

namespace QEL {

// An OpenGL ES error code with the operation, file text and line that
// found it. The code is a GLenum.
class GLException : public Exception {
public:
    GLException(unsigned int code, String function, String file, int line);

    unsigned int getGLError() const;
    String getGLErrorString() const;
    String getMessage() const override;

private:
    unsigned int errorCode;
};

} // namespace QEL

#endif
