#ifndef QELIMPL_OPENGL20_CONTEXT_H
#define QELIMPL_OPENGL20_CONTEXT_H

#include "system/display_core/platform_context.h"

namespace QELImpl {

class OpenGL20Buffer;
class OpenGL20VertexDeclaration;
class OpenGL20Program;

// The rendering context over OpenGL ES 2.0. Program, declaration and vertex
// buffers are recorded as the next state and applied by the draw calls, so
// attribute arrays are disabled only when something changed, and only those
// the next draw does not enable again. Uniform locations by name come from
// the program's table of names, not from the GL on every set.
class OpenGL20Context : public PlatformContext {
public:
    OpenGL20Context(unsigned width, unsigned height, unsigned bufferDepth, QEL::System* system);
    ~OpenGL20Context() override;

    QEL::String getClassName() const override;

    QEL::Buffer* createBuffer(GLenum target, unsigned sizeInBytes, unsigned stride) override;
    // One glBufferData with the bytes: a store allocated empty first would
    // be cleared by the driver only to be overwritten.
    QEL::Buffer* createFilledBuffer(GLenum target, unsigned sizeInBytes, unsigned stride, const void* data) override;
    QEL::VertexDeclaration* createVertexDeclaration(QEL::VertexElement* elements, unsigned count) override;
    QEL::Texture2D* createTexture2D() override;
    QEL::TextureCube* createTextureCube() override;
    QEL::Shader* createShader(GLenum type, QEL::String source) override;
    QEL::Program* createProgram(QEL::Shader* vertexShader, QEL::Shader* fragmentShader) override;

    void setVertexDeclaration(QEL::VertexDeclaration* declaration) override;
    void setVertexBuffer(unsigned stream, QEL::Buffer* buffer) override;
    void setProgram(QEL::Program* program) override;

    void setUniform(QEL::String name, int vecSize, int elementCount, const float* value) override;
    void setUniform(QEL::String name, float value) override;
    void setUniform(QEL::String name, int value) override;
    void setUniform(QEL::String name, int count, const float* values) override;
    void setUniform(QEL::String name, const QEL::vec2& value) override;
    void setUniform(QEL::String name, int count, const QEL::vec2* values) override;
    void setUniform(QEL::String name, const QEL::vec3& value) override;
    void setUniform(QEL::String name, int count, const QEL::vec3* values) override;
    void setUniform(QEL::String name, const QEL::vec4& value) override;
    void setUniform(QEL::String name, int count, const QEL::vec4* values) override;
    void setUniform(int location, int vecSize, int elementCount, const float* value) override;
    void setUniform(int location, int count, const float* values) override;
    void setUniform(int location, const QEL::vec2& value) override;
    void setUniform(int location, int count, const QEL::vec2* values) override;
    void setUniform(int location, const QEL::vec3& value) override;
    void setUniform(int location, int count, const QEL::vec3* values) override;
    void setUniform(int location, const QEL::vec4& value) override;
    void setUniform(int location, int count, const QEL::vec4* values) override;
    void setUniformMatrix(QEL::String name, int matSize, int elementCount, const float* value) override;
    void setUniformMatrix(QEL::String name, const QEL::mat2& value) override;
    void setUniformMatrix(QEL::String name, int count, const QEL::mat2* values) override;
    void setUniformMatrix(QEL::String name, const QEL::mat3& value) override;
    void setUniformMatrix(QEL::String name, int count, const QEL::mat3* values) override;
    void setUniformMatrix(QEL::String name, const QEL::mat4& value) override;
    void setUniformMatrix(QEL::String name, int count, const QEL::mat4* values) override;
    void setUniformMatrix(int location, int matSize, int elementCount, const float* value) override;
    void setUniformMatrix(int location, const QEL::mat2& value) override;
    void setUniformMatrix(int location, int count, const QEL::mat2* values) override;
    void setUniformMatrix(int location, const QEL::mat3& value) override;
    void setUniformMatrix(int location, int count, const QEL::mat3* values) override;
    void setUniformMatrix(int location, const QEL::mat4& value) override;
    void setUniformMatrix(int location, int count, const QEL::mat4* values) override;
    void setUniformSampler(QEL::String name, QEL::Texture* texture) override;
    void setUniformSampler(int location, QEL::Texture* texture) override;
    void setUniformSampler(QEL::String name, GLenum target, GLuint textureHandle) override;
    void setUniformSampler(int location, GLenum target, GLuint textureHandle);

    void drawElements(GLenum primitiveType, unsigned firstIndex, unsigned primitiveCount,
                      QEL::Buffer* indexBuffer) override;
    void drawArrays(GLenum primitiveType, unsigned firstVertex, unsigned primitiveCount) override;

private:
    static const unsigned MAX_STREAMS = 16;

    // One attribute a draw with the current declaration and program feeds:
    // an element whose semantic the program reads.
    struct AttributeBinding {
        GLuint location;
        unsigned stream;
        GLint components;
        GLenum type;
        GLboolean normalize;
        const void* offset;
    };
    // What the held buffer of a stream gives the GL; fixed for a buffer's life.
    struct StreamBuffer {
        GLuint handle;
        GLsizei stride;
    };

    void applyNextState();
    unsigned bindingsOf(QEL::VertexDeclaration* declaration, QEL::Program* program, AttributeBinding* out) const;
    bool streamsComplete() const;
    GLint uniformLocationOf(const QEL::String& name);

    // Held as Buffer: geometry hands the context buffers that wrap GL buffers.
    QEL::Buffer* vertexBuffers[MAX_STREAMS];
    StreamBuffer streamBuffers[MAX_STREAMS];
    QEL::VertexDeclaration* currentVertexDeclaration;
    QEL::VertexDeclaration* nextVertexDeclaration;
    QEL::Program* currentProgram;
    QEL::Program* nextProgram;
    // nextProgram as the GL program it is, for its table of uniform names;
    // null for a program of another kind.
    OpenGL20Program* nextGLProgram;
    // The bindings of the current declaration and program, made when either
    // changes; both are held, so neither can be replaced at the same address.
    AttributeBinding bindings[MAX_STREAMS];
    unsigned bindingCount;
};

} // namespace QELImpl

#endif
