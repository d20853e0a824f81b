#ifndef QEL_GRAPHICS_CONTEXT_H
#define QEL_GRAPHICS_CONTEXT_H

#include "qel/graphics/buffer.h"
#include "qel/graphics/gl.h"
#include "qel/graphics/shader.h"
#include "qel/graphics/texture.h"
#include "qel/graphics/vertex_declaration.h"
#include "qel/system/display_context.h"
#include "qel/vecmath/vecmath.h"

namespace QEL {

// The one interface to drawing: owns the display (its DisplayContext half),
// creates every GPU resource (each returned with one reference owned by the
// caller), holds the program, vertex declaration and vertex buffers of the
// next draw, sets uniforms of the program last given to setProgram() and
// issues draws. Where a board turns the picture on its screen
// (QEL_DISPLAY_ROTATION), the context may draw into a framebuffer object of
// its own: a program that binds framebuffers itself binds, where it would
// bind 0, the one GL_FRAMEBUFFER_BINDING reports once the context is made.
class Context : public DisplayContext {
public:
    // Factories.
    virtual Buffer* createBuffer(GLenum target, unsigned sizeInBytes, unsigned stride) = 0;
    // A buffer whose whole store holds sizeInBytes bytes of data from the
    // start: what createBuffer followed by setData(0, sizeInBytes, data)
    // gives, which an implementation may do in one upload.
    virtual Buffer* createFilledBuffer(GLenum target, unsigned sizeInBytes, unsigned stride, const void* data) {
        Buffer* buffer = createBuffer(target, sizeInBytes, stride);
        try {
            buffer->setData(0, sizeInBytes, data);
        } catch (...) {
            buffer->release();
            throw;
        }
        return buffer;
    }
    virtual VertexDeclaration* createVertexDeclaration(VertexElement* elements, unsigned count) = 0;
    virtual Texture2D* createTexture2D() = 0;
    virtual TextureCube* createTextureCube() = 0;
    virtual Shader* createShader(GLenum type, String source) = 0;
    virtual Program* createProgram(Shader* vertexShader, Shader* fragmentShader) = 0;

    // State of the next draw; applied by the draw calls.
    virtual void setVertexDeclaration(VertexDeclaration* declaration) = 0;
    virtual void setVertexBuffer(unsigned stream, Buffer* buffer) = 0;
    virtual void setProgram(Program* program) = 0;

    // Uniforms of the current program, by name or location (-1: no-op).
    virtual void setUniform(String name, int vecSize, int elementCount, const float* value) = 0;
    virtual void setUniform(String name, float value) = 0;
    virtual void setUniform(String name, int value) = 0;
    virtual void setUniform(String name, int count, const float* values) = 0;
    virtual void setUniform(String name, const vec2& value) = 0;
    virtual void setUniform(String name, int count, const vec2* values) = 0;
    virtual void setUniform(String name, const vec3& value) = 0;
    virtual void setUniform(String name, int count, const vec3* values) = 0;
    virtual void setUniform(String name, const vec4& value) = 0;
    virtual void setUniform(String name, int count, const vec4* values) = 0;
    virtual void setUniform(int location, int vecSize, int elementCount, const float* value) = 0;
    virtual void setUniform(int location, int count, const float* values) = 0;
    virtual void setUniform(int location, const vec2& value) = 0;
    virtual void setUniform(int location, int count, const vec2* values) = 0;
    virtual void setUniform(int location, const vec3& value) = 0;
    virtual void setUniform(int location, int count, const vec3* values) = 0;
    virtual void setUniform(int location, const vec4& value) = 0;
    virtual void setUniform(int location, int count, const vec4* values) = 0;
    virtual void setUniformMatrix(String name, int matSize, int elementCount, const float* value) = 0;
    virtual void setUniformMatrix(String name, const mat2& value) = 0;
    virtual void setUniformMatrix(String name, int count, const mat2* values) = 0;
    virtual void setUniformMatrix(String name, const mat3& value) = 0;
    virtual void setUniformMatrix(String name, int count, const mat3* values) = 0;
    virtual void setUniformMatrix(String name, const mat4& value) = 0;
    virtual void setUniformMatrix(String name, int count, const mat4* values) = 0;
    virtual void setUniformMatrix(int location, int matSize, int elementCount, const float* value) = 0;
    virtual void setUniformMatrix(int location, const mat2& value) = 0;
    virtual void setUniformMatrix(int location, int count, const mat2* values) = 0;
    virtual void setUniformMatrix(int location, const mat3& value) = 0;
    virtual void setUniformMatrix(int location, int count, const mat3* values) = 0;
    virtual void setUniformMatrix(int location, const mat4& value) = 0;
    virtual void setUniformMatrix(int location, int count, const mat4* values) = 0;
    // Binds the texture to the unit the program assigns to the sampler.
    virtual void setUniformSampler(String name, Texture* texture) = 0;
    virtual void setUniformSampler(int location, Texture* texture) = 0;
    virtual void setUniformSampler(String name, GLenum target, GLuint textureHandle) = 0;

    // Draws with the state set since the last draw.
    virtual void drawElements(GLenum primitiveType, unsigned firstIndex, unsigned primitiveCount,
                              Buffer* indexBuffer) = 0;
    virtual void drawArrays(GLenum primitiveType, unsigned firstVertex, unsigned primitiveCount) = 0;

    virtual void setWindowStyle(bool a, bool b) = 0;

protected:
    // The read-back behind readPresentedFrame (qel/graphics/presented_frame.h):
    // copies the frame presented last, or returns false where this context's
    // display path cannot.
    virtual bool readFrameBack(unsigned char*) { return false; }
    friend void readPresentedFrame(Context* context, unsigned char* rgba);
};

} // namespace QEL

#endif
