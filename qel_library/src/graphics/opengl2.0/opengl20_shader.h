#ifndef QELIMPL_OPENGL20_SHADER_H
#define QELIMPL_OPENGL20_SHADER_H

#include "qel/graphics/shader.h"

namespace QELImpl {

// A compiled GL shader. Construction refuses a type other than
// GL_VERTEX_SHADER / GL_FRAGMENT_SHADER and an empty source; a failed
// compile throws "Shader compile error: \n" followed by the compiler's log.
class OpenGL20Shader : public QEL::Shader {
public:
    OpenGL20Shader(GLenum type, QEL::String source);
    ~OpenGL20Shader() override;

    QEL::String getClassName() const override;
    GLuint getHandle() const override;
    GLenum getType() const override;
    QEL::String getInfoLog() const override;

private:
    GLuint handle;
    GLenum type;
    QEL::String infoLog;
};

} // namespace QELImpl

#endif
