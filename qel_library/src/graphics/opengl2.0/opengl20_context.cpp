/*
 * Implements the rendering context on OpenGL 2.0. Factory methods create the GL-backed objects;
 * setters record the next vertex declaration, program and per-stream vertex buffers; each draw
 * validates these and then applies them to GL through applyNextState. hold keeps one reference on
 * each recorded object until it is replaced or the context is destroyed. Attribute bindings are
 * cached and recomputed only when the declaration or program changes. Uniform and sampler setters
 * act on GL at once against the next program, which setProgram has already made current, so they
 * must follow setProgram.
 */
#include "graphics/opengl2.0/opengl20_context.h"

#include <algorithm>
#include <cstdint>

#include "graphics/opengl2.0/gl_check.h"
#include "graphics/opengl2.0/gl_enums.h"
#include "graphics/opengl2.0/opengl20_buffer.h"
#include "graphics/opengl2.0/opengl20_program.h"
#include "graphics/opengl2.0/opengl20_shader.h"
#include "graphics/opengl2.0/opengl20_texture2d.h"
#include "graphics/opengl2.0/opengl20_texture_cube.h"
#include "graphics/opengl2.0/opengl20_vertex_declaration.h"
#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

static const char* const FILE_TEXT = "qel_library/src/graphics/opengl2.0/opengl20_context";
static const char* const HEADER_FILE_TEXT = "qel_library/src/graphics/opengl2.0/opengl20_context.h";
// Swaps the held pointer for value, keeping one reference on what is held.
template <class T> static void hold(T*& held, T* value) {
    // The same pointer changes nothing, so no reference is taken or dropped.
    if (held == value)
        return;
    // The new object is referenced before the old one is released; a null value only drops the
    // held reference.
    if (value)
        value->addRef();
    if (held)
        held->release();
    held = value;
}

OpenGL20Context::OpenGL20Context(unsigned width, unsigned height, unsigned bufferDepth, System* system)
    : PlatformContext(width, height, bufferDepth, system), currentVertexDeclaration(nullptr), nextVertexDeclaration(nullptr), currentProgram(nullptr),
      nextProgram(nullptr), nextGLProgram(nullptr), bindingCount(0) {
    // Every stream starts empty; streamsComplete treats a null vertexBuffers entry as a missing
    // stream.
    for (unsigned i = 0; i < MAX_STREAMS; i++) {
        vertexBuffers[i] = nullptr;
        streamBuffers[i] = StreamBuffer{0, 0};
    }
}

OpenGL20Context::~OpenGL20Context() {
    // A pending GL error is printed rather than thrown, since the destructor must not throw.
    reportGLError("~OpenGL20Context", FILE_TEXT, __LINE__);
    // Unbinds the program in GL before the context drops its program references.
    glUseProgram(0);
    hold(nextVertexDeclaration, (VertexDeclaration*)nullptr);
    hold(currentVertexDeclaration, (VertexDeclaration*)nullptr);
    hold(currentProgram, (Program*)nullptr);
    hold(nextProgram, (Program*)nullptr);
    // nextGLProgram only aliases nextProgram and holds no reference of its own, so it is just
    // cleared.
    nextGLProgram = nullptr;
    for (Buffer*& buffer : vertexBuffers)
        hold(buffer, (Buffer*)nullptr);
}

String OpenGL20Context::getClassName() const { return "Context (OpenGL20Context)"; }

// ---------------------------------------------------------------- factories

Buffer* OpenGL20Context::createBuffer(GLenum target, unsigned sizeInBytes, unsigned stride) {
    return new OpenGL20Buffer(target, sizeInBytes, stride);
}

Buffer* OpenGL20Context::createFilledBuffer(GLenum target, unsigned sizeInBytes, unsigned stride, const void* data) {
    // Without bytes, the two steps refuse it in their own order.
    if (!data)
        return Context::createFilledBuffer(target, sizeInBytes, stride, data);
    // data becomes the buffer's initial store, uploaded by the constructor's glBufferData.
    return new OpenGL20Buffer(target, sizeInBytes, stride, data);
}

VertexDeclaration* OpenGL20Context::createVertexDeclaration(VertexElement* elements, unsigned count) {
    if (!elements)
        throw Exception("Context::createVertexDeclaration(): Elements was NULL");
    if (count == 0)
        throw Exception("Context::createVertexDeclaration(): count was 0");
    return new OpenGL20VertexDeclaration(elements, count);
}

Texture2D* OpenGL20Context::createTexture2D() { return new OpenGL20Texture2D(); }

TextureCube* OpenGL20Context::createTextureCube() { return new OpenGL20TextureCube(); }

Shader* OpenGL20Context::createShader(GLenum type, String source) { return new OpenGL20Shader(type, source); }

Program* OpenGL20Context::createProgram(Shader* vertexShader, Shader* fragmentShader) {
    if (!vertexShader)
        throw Exception("Context::createProgram(): Vertex shader was NULL");
    if (!fragmentShader)
        throw Exception("Context::CreateProgram(): Fragment shader was NULL");
    return new OpenGL20Program(vertexShader, fragmentShader);
}

// ------------------------------------------------------------- next state

void OpenGL20Context::setVertexDeclaration(VertexDeclaration* declaration) {
    if (!declaration)
        throw Exception("Context::setVertexDeclaration(): Vertex declaration was NULL");
    // The declaration takes effect at the next draw, not here.
    hold(nextVertexDeclaration, declaration);
}

void OpenGL20Context::setVertexBuffer(unsigned stream, Buffer* buffer) {
    if (stream >= MAX_STREAMS)
        throw Exception("Context::setVertexBuffer(): Invalid stream index");
    if (!buffer)
        throw Exception("Context::setVertexBuffer(): Vertex buffer was NULL");
    // Only array buffers can feed attributes; index buffers are passed to drawElements instead.
    if (buffer->getTarget() != GL_ARRAY_BUFFER)
        throw Exception("Context::setVertexBuffer(): Vertex buffer is not a valid vertex buffer");
    if (buffer == vertexBuffers[stream])
        return;
    hold(vertexBuffers[stream], buffer);
    // The handle and stride are copied now, at set time, so applyNextState reads them without
    // calling through the Buffer interface.
    streamBuffers[stream] = StreamBuffer{buffer->getHandle(), (GLsizei)buffer->getStride()};
}

void OpenGL20Context::setProgram(Program* program) {
    if (!program)
        throw Exception("Context::setProgram(): Program was NULL");
    // The program is made current in GL at once, not at the next draw, so uniform and sampler
    // calls that follow reach it.
    glUseProgram(program->getHandle());
    // The downcast is recomputed only for a new pointer. For a Program that is not an
    // OpenGL20Program it is null, and uniform lookups fall back to glGetUniformLocation.
    if (program != nextProgram)
        nextGLProgram = dynamic_cast<OpenGL20Program*>(program);
    hold(nextProgram, program);
}

// ------------------------------------------------------------------ drawing

unsigned OpenGL20Context::bindingsOf(VertexDeclaration* declaration, Program* program, AttributeBinding* out) const {
    unsigned count = 0;
    // Elements whose semantic the program has no attribute for (location -1) are skipped, so the
    // count can be lower than the declaration's element count.
    for (unsigned i = 0; i < declaration->getElementCount(); i++) {
        const VertexElement& element = declaration->getElement((int)i);
        GLint location = program->getAttribLocation(element.semantic);
        if (location == -1)
            continue;
        // The element's byte offset is passed as a pointer because, with an array buffer bound,
        // glVertexAttribPointer reads it as an offset into that buffer.
        out[count++] = AttributeBinding{(GLuint)location, element.stream, (GLint)element.components, element.type,
                                        element.normalize ? (GLboolean)GL_TRUE : (GLboolean)GL_FALSE,
                                        reinterpret_cast<const void*>((uintptr_t)element.offset)};
    }
    return count;
}

// Every element the next program reads needs a buffer on its stream; found
// before any GL call so a missing one changes nothing.
bool OpenGL20Context::streamsComplete() const {
    AttributeBinding next[MAX_STREAMS];
    const AttributeBinding* list = bindings;
    unsigned count = bindingCount;
    // When neither object changed, the bindings cached by the last draw still apply and are
    // reused.
    if (nextVertexDeclaration != currentVertexDeclaration || nextProgram != currentProgram) {
        count = bindingsOf(nextVertexDeclaration, nextProgram, next);
        list = next;
    }
    for (unsigned i = 0; i < count; i++)
        if (list[i].stream >= MAX_STREAMS || !vertexBuffers[list[i].stream])
            return false;
    return true;
}

// When the declaration or the program changed, disables the arrays of the
// last draw that this one does not enable again (a disable followed by an
// enable of the same array changes nothing; a change of buffers alone
// enables the same arrays); then enables and points the arrays of this draw. The pointers are set on every
// draw, so code that goes around the context between draws finds them
// again; an array buffer is bound once for consecutive attributes in it.
void OpenGL20Context::applyNextState() {
    const bool pairChanged = currentVertexDeclaration != nextVertexDeclaration || currentProgram != nextProgram;
    if (pairChanged) {
        AttributeBinding next[MAX_STREAMS];
        // Example: if the last draw enabled locations 0, 1 and 2 and this draw uses 0 and 2, only
        // location 1 is disabled.
        const unsigned nextCount = bindingsOf(nextVertexDeclaration, nextProgram, next);
        for (unsigned i = 0; i < bindingCount; i++) {
            bool enabledAgain = false;
            for (unsigned k = 0; k < nextCount && !enabledAgain; k++)
                enabledAgain = next[k].location == bindings[i].location;
            if (!enabledAgain)
                glDisableVertexAttribArray(bindings[i].location);
        }
        // The new pair becomes current only here, so streamsComplete and the next draw compare
        // against it.
        hold(currentVertexDeclaration, nextVertexDeclaration);
        hold(currentProgram, nextProgram);
        std::copy(next, next + nextCount, bindings);
        bindingCount = nextCount;
    }
    GLuint bound = 0;
    bool anyBound = false;
    for (unsigned i = 0; i < bindingCount; i++) {
        const AttributeBinding& binding = bindings[i];
        const StreamBuffer& buffer = streamBuffers[binding.stream];
        glEnableVertexAttribArray(binding.location);
        // Example: attributes on streams whose buffers are A, A, B bind A once and then B once.
        if (!anyBound || buffer.handle != bound) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer.handle);
            bound = buffer.handle;
            anyBound = true;
        }
        // The stride comes from the stream's buffer; the format and offset come from the
        // declaration element.
        glVertexAttribPointer(binding.location, binding.components, binding.type, binding.normalize, buffer.stride,
                              binding.offset);
    }
}

void OpenGL20Context::drawArrays(GLenum primitiveType, unsigned firstVertex, unsigned primitiveCount) {
    if (!nextProgram)
        throw Exception("Context::drawArrays(): No program set");
    if (!nextVertexDeclaration)
        throw Exception("Context::drawArrays(): No vertex declaration set");
    GLsizei count = 0;
    // A count of 0 is tested first, so an unknown type and an oversized count give different
    // messages.
    if (!vertexCountOf(primitiveType, 0, count))
        throw Exception("Context::drawArrays(): Invalid primitive type");
    if (!vertexCountOf(primitiveType, primitiveCount, count))
        throw Exception("Context::drawArrays(): Too many primitives for one draw");
    // Checked before applyNextState, so a draw refused here leaves GL state untouched.
    if (!streamsComplete())
        throw Exception("Context::drawArrays(): No vertex buffer set for a stream of the vertex declaration");
    applyNextState();
    glDrawArrays(primitiveType, (GLint)firstVertex, count);
    checkGLError("drawArrays", FILE_TEXT, __LINE__);
}

void OpenGL20Context::drawElements(GLenum primitiveType, unsigned firstIndex, unsigned primitiveCount,
                                   Buffer* indexBuffer) {
    if (!nextProgram)
        throw Exception("Context::drawElements(): No program set");
    if (!nextVertexDeclaration)
        throw Exception("Context::drawElements(): No vertex declaration set");
    if (!indexBuffer)
        throw Exception("Context::drawElements(): Index buffer was NULL");
    if (indexBuffer->getTarget() != GL_ELEMENT_ARRAY_BUFFER)
        throw Exception("Context::drawElements(): Invalid index buffer type");
    GLsizei count = 0;
    if (!vertexCountOf(primitiveType, 0, count))
        throw Exception("Context::drawElements(): Invalid primitive type");
    if (!vertexCountOf(primitiveType, primitiveCount, count))
        throw Exception("Context::drawElements(): Too many primitives for one draw");
    if (!streamsComplete())
        throw Exception("Context::drawElements(): No vertex buffer set for a stream of the vertex declaration");
    // An error still pending from earlier calls is raised here, before this draw changes any
    // state.
    checkGLError("drawElements", FILE_TEXT, __LINE__);
    applyNextState();
    checkGLError("drawElements", FILE_TEXT, __LINE__);
    GLenum target = indexBuffer->getTarget();
    glBindBuffer(target, indexBuffer->getHandle());
    checkGLError("drawElements", FILE_TEXT, __LINE__);
    unsigned stride = indexBuffer->getStride();
    // The offset is in bytes into the index buffer: stride 2 and firstIndex 30 give 60.
    uintptr_t offset = (uintptr_t)stride * firstIndex;
    // The index type follows the stride: 2 bytes give GL_UNSIGNED_SHORT, and 1 byte gives
    // GL_UNSIGNED_BYTE.
    glDrawElements(primitiveType, count, indexTypeOfStride(stride), reinterpret_cast<const void*>(offset));
    checkGLError("drawElements", FILE_TEXT, __LINE__);
    // The index buffer is unbound after the draw, so later calls on that target do not act on it.
    glBindBuffer(target, 0);
    checkGLError("drawElements", FILE_TEXT, __LINE__);
}

// ------------------------------------------------------- generic uniforms

GLint OpenGL20Context::uniformLocationOf(const String& name) {
    // Callers check nextProgram first. An OpenGL20Program uses its own lookup; any other program
    // asks GL by name.
    return nextGLProgram ? nextGLProgram->findUniformLocation(name)
                         : glGetUniformLocation(nextProgram->getHandle(), name.getCharString());
}

void OpenGL20Context::setUniform(String name, int vecSize, int elementCount, const float* value) {
    if (!nextProgram)
        throw Exception("Attempting to set a uniform before a program is set active.");
    // The size is checked before the lookup, so a bad size throws even for a uniform the program
    // lacks.
    if (vecSize < 1 || vecSize > 4)
        throw Exception("Wrong vector size (min 1, max 4)");
    setUniform(uniformLocationOf(name), vecSize, elementCount, value);
}

void OpenGL20Context::setUniform(int location, int vecSize, int elementCount, const float* value) {
    // A lookup gives -1 for a name that is not an active uniform of the program; such a call is
    // skipped without error.
    if (location == -1)
        return;
    switch (vecSize) {
    case 1:
        // GL reads elementCount * vecSize floats starting at value.
        glUniform1fv(location, elementCount, value);
        break;
    case 2:
        glUniform2fv(location, elementCount, value);
        break;
    case 3:
        glUniform3fv(location, elementCount, value);
        break;
    case 4:
        glUniform4fv(location, elementCount, value);
        break;
    default:
        throw Exception("Invalid vector size");
    }
    checkGLError("setUniform", HEADER_FILE_TEXT, 161);
}

void OpenGL20Context::setUniformMatrix(String name, int matSize, int elementCount, const float* value) {
    if (!nextProgram)
        throw Exception("Attempting to set a uniform before a program is set active.");
    if (matSize < 2 || matSize > 4)
        throw Exception("Wrong matrix size (min 2, max 4)");
    setUniformMatrix(uniformLocationOf(name), matSize, elementCount,
                     value);
}

void OpenGL20Context::setUniformMatrix(int location, int matSize, int elementCount, const float* value) {
    // An error pending from earlier calls is raised before any upload.
    checkGLError("setUniformMatrix", HEADER_FILE_TEXT, 172);
    if (location == -1)
        return;
    // The mat types are column-major already.
    switch (matSize) {
    case 2:
        glUniformMatrix2fv(location, elementCount, GL_FALSE, value);
        break;
    case 3:
        glUniformMatrix3fv(location, elementCount, GL_FALSE, value);
        break;
    case 4:
        glUniformMatrix4fv(location, elementCount, GL_FALSE, value);
        break;
    default:
        throw Exception("invalid matrix size");
    }
    checkGLError("setUniformMatrix", HEADER_FILE_TEXT, 189);
}

void OpenGL20Context::setUniform(String name, int value) {
    if (!nextProgram)
        throw Exception("Attempting to get a uniform location before a program is set active.");
    GLint location = uniformLocationOf(name);
    // A missing uniform skips the upload, but the error check below still runs.
    if (location != -1)
        glUniform1i(location, value);
    checkGLError("setUniform", HEADER_FILE_TEXT, 201);
}

// --------------------------------------------------------- typed uniforms

void OpenGL20Context::setUniform(String name, float value) { setUniform(name, 1, 1, &value); }
// The vector overloads pass the address of the first component as a float array, and GL reads
// count times the component count of floats from there.
void OpenGL20Context::setUniform(String name, int count, const float* values) { setUniform(name, 1, count, values); }
void OpenGL20Context::setUniform(String name, const vec2& value) { setUniform(name, 2, 1, &value.x); }
void OpenGL20Context::setUniform(String name, int count, const vec2* values) {
    setUniform(name, 2, count, &values->x);
}
void OpenGL20Context::setUniform(String name, const vec3& value) { setUniform(name, 3, 1, &value.x); }
void OpenGL20Context::setUniform(String name, int count, const vec3* values) {
    setUniform(name, 3, count, &values->x);
}
void OpenGL20Context::setUniform(String name, const vec4& value) { setUniform(name, 4, 1, &value.x); }
void OpenGL20Context::setUniform(String name, int count, const vec4* values) {
    setUniform(name, 4, count, &values->x);
}

void OpenGL20Context::setUniform(int location, int count, const float* values) {
    setUniform(location, 1, count, values);
}
void OpenGL20Context::setUniform(int location, const vec2& value) { setUniform(location, 2, 1, &value.x); }
void OpenGL20Context::setUniform(int location, int count, const vec2* values) {
    setUniform(location, 2, count, &values->x);
}
void OpenGL20Context::setUniform(int location, const vec3& value) { setUniform(location, 3, 1, &value.x); }
void OpenGL20Context::setUniform(int location, int count, const vec3* values) {
    setUniform(location, 3, count, &values->x);
}
void OpenGL20Context::setUniform(int location, const vec4& value) { setUniform(location, 4, 1, &value.x); }
void OpenGL20Context::setUniform(int location, int count, const vec4* values) {
    setUniform(location, 4, count, &values->x);
}

void OpenGL20Context::setUniformMatrix(String name, const mat2& value) { setUniformMatrix(name, 2, 1, value.m); }
// The matrix overloads pass the first matrix's m, and GL reads count times 4, 9 or 16 floats from
// it.
void OpenGL20Context::setUniformMatrix(String name, int count, const mat2* values) {
    setUniformMatrix(name, 2, count, values->m);
}
void OpenGL20Context::setUniformMatrix(String name, const mat3& value) { setUniformMatrix(name, 3, 1, value.m); }
void OpenGL20Context::setUniformMatrix(String name, int count, const mat3* values) {
    setUniformMatrix(name, 3, count, values->m);
}
void OpenGL20Context::setUniformMatrix(String name, const mat4& value) { setUniformMatrix(name, 4, 1, value.m); }
void OpenGL20Context::setUniformMatrix(String name, int count, const mat4* values) {
    setUniformMatrix(name, 4, count, values->m);
}

void OpenGL20Context::setUniformMatrix(int location, const mat2& value) {
    setUniformMatrix(location, 2, 1, value.m);
}
void OpenGL20Context::setUniformMatrix(int location, int count, const mat2* values) {
    setUniformMatrix(location, 2, count, values->m);
}
void OpenGL20Context::setUniformMatrix(int location, const mat3& value) {
    setUniformMatrix(location, 3, 1, value.m);
}
void OpenGL20Context::setUniformMatrix(int location, int count, const mat3* values) {
    setUniformMatrix(location, 3, count, values->m);
}
void OpenGL20Context::setUniformMatrix(int location, const mat4& value) {
    setUniformMatrix(location, 4, 1, value.m);
}
void OpenGL20Context::setUniformMatrix(int location, int count, const mat4* values) {
    setUniformMatrix(location, 4, count, values->m);
}

// ----------------------------------------------------------------- samplers

void OpenGL20Context::setUniformSampler(String name, Texture* texture) {
    if (!nextProgram)
        throw Exception("Attempting to set a uniform before a program is set active.");
    setUniformSampler(uniformLocationOf(name), texture);
}

void OpenGL20Context::setUniformSampler(int location, Texture* texture) {
    if (!nextProgram)
        throw Exception("Attempting to set a uniform before a program is set active.");
    // A null texture is refused even when the location is -1.
    if (!texture)
        throw Exception("Context::setUniformSampler(): Texture was NULL");
    if (location == -1)
        return;
    // The unit is the sampler's place in the program's table, whatever the call order.
    for (unsigned unit = 0; unit < nextProgram->getSamplerCount(); unit++) {
        if (nextProgram->getSamplerLocation(unit) != location)
            continue;
        // Example: a location found at index 2 of the program's sampler table binds the texture on
        // GL_TEXTURE2 and sets the uniform to 2. The active unit stays 2 afterwards.
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(texture->getTarget(), texture->getHandle());
        glUniform1i(location, (GLint)unit);
        return;
    }
    // Reached only when the location is in none of the program's sampler slots, so nothing was
    // bound.
    checkGLError("setUniformSampler", FILE_TEXT, 31);
}

void OpenGL20Context::setUniformSampler(String name, GLenum target, GLuint textureHandle) {
    if (!nextProgram)
        throw Exception("Attempting to set a uniform before a program is set active.");
    setUniformSampler(uniformLocationOf(name), target, textureHandle);
}

void OpenGL20Context::setUniformSampler(int location, GLenum target, GLuint textureHandle) {
    if (!nextProgram)
        throw Exception("Attempting to set a uniform before a program is set active.");
    if (location == -1)
        return;
    for (unsigned unit = 0; unit < nextProgram->getSamplerCount(); unit++) {
        if (nextProgram->getSamplerLocation(unit) != location)
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        // The target and handle are used as given; a handle of 0 binds the target's default
        // texture.
        glBindTexture(target, textureHandle);
        glUniform1i(location, (GLint)unit);
        return;
    }
    checkGLError("setUniformSampler", FILE_TEXT, 49);
}

} // namespace QELImpl
