#ifndef QELIMPL_OPENGL20_PROGRAM_H
#define QELIMPL_OPENGL20_PROGRAM_H

#include <vector>

#include "qel/graphics/shader.h"

namespace QELImpl {

// A linked GL program. It records the location of every attribute named
// after a semantic and the locations of its sampler uniforms, in the order
// the GL lists them; at most 16 samplers are accepted. Holds a reference to
// both shaders. A failed link throws "Program link error: " followed by the
// linker's log. Uniform locations are asked of the GL once per name: a
// linked program's locations never change.
class OpenGL20Program : public QEL::Program {
public:
    static const unsigned MAX_SAMPLERS = 16;

    OpenGL20Program(QEL::Shader* vertexShader, QEL::Shader* pixelShader);
    ~OpenGL20Program() override;

    QEL::String getClassName() const override;
    GLuint getHandle() const override;
    GLint getUniformLocation(QEL::String name) override;
    GLint getAttribLocation(QEL::Semantic semantic) const override;
    QEL::String getInfoLog() const override;
    unsigned getSamplerCount() const override;
    GLint getSamplerLocation(unsigned index) const override;

    // The location of a uniform by name, from the names asked before or else
    // from the GL; no error check (getUniformLocation adds it). A name the
    // program lacks is -1, as the GL says.
    GLint findUniformLocation(const QEL::String& name);

private:
    struct UniformName {
        QEL::String name;
        GLint location;
    };

    void extractAttribLocations();

    GLuint handle;
    GLint attribLocations[QEL::MAX_SEMANTICS];
    QEL::Shader* vertexShader;
    QEL::Shader* pixelShader;
    QEL::String infoLog;
    GLint samplerLocations[MAX_SAMPLERS];
    unsigned samplerCount;
    std::vector<UniformName> uniformNames;
};

} // namespace QELImpl

#endif
