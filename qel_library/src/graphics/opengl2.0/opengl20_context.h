#ifndef QELIMPL_OPENGL20_CONTEXT_H
#define QELIMPL_OPENGL20_CONTEXT_H

#include "system/olk-linux/platform_context.h"

namespace QELImpl {

class OpenGL20Buffer;
class OpenGL20VertexDeclaration;
class OpenGL20Program;

// The rendering context over OpenGL ES 2.0. Program, declaration and vertex
// buffers are recorded as the next state and applied by the draw calls, so
// attribute arrays are disabled only when something changed.
class OpenGL20Context : public PlatformContext {
public:
    OpenGL20Context(unsigned width, unsigned height, unsigned bufferDepth, QEL::System* system);
    ~OpenGL20Context() override;

    QEL::String getClassName() const override;

    QEL::Buffer* createBuffer(GLenum target, unsigned sizeInBytes, unsigned stride) override;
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
    void applyNextState();
    void unApplyLastState();

    // Held as Buffer: geometry hands the context buffers that wrap GL buffers.
    QEL::Buffer* vertexBuffers[16];
    bool vertexBuffersChanged;
    QEL::VertexDeclaration* currentVertexDeclaration;
    QEL::VertexDeclaration* nextVertexDeclaration;
    QEL::Program* currentProgram;
    QEL::Program* nextProgram;
};

} // namespace QELImpl

#endif
