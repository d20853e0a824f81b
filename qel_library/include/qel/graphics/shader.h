#ifndef QEL_GRAPHICS_SHADER_H
#define QEL_GRAPHICS_SHADER_H

#include "qel/graphics/gl.h"
#include "qel/graphics/vertex_declaration.h"
#include "qel/system/object.h"

namespace QEL {

class Shader : public Object {
public:
    virtual GLuint getHandle() const = 0;
    virtual GLenum getType() const = 0; // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER
    virtual String getInfoLog() const = 0;
};

class Program : public Object {
public:
    virtual GLuint getHandle() const = 0;
    // -1 for a name the program does not have.
    virtual GLint getUniformLocation(String name) = 0;
    // -1 where the program has no attribute named after the semantic.
    virtual GLint getAttribLocation(Semantic semantic) const = 0;
    virtual String getInfoLog() const = 0;
    // Sampler uniforms in the order the GL lists them; the position is the
    // texture unit the context binds that sampler to.
    virtual unsigned getSamplerCount() const = 0;
    virtual GLint getSamplerLocation(unsigned index) const = 0;
};

} // namespace QEL

#endif
