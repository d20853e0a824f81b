/*
 * Stands in for the graphics context in tests that run without a GL driver. MemoryBuffer keeps a
 * buffer's contents in a byte vector and counts uploads. MemoryDeclaration copies the vertex
 * elements it is given. MemoryContext creates both and appends each draw, stream binding and
 * declaration binding to public vectors that a test inspects afterwards. Creating a texture,
 * shader or program throws, while window, program and uniform calls do nothing. lastBuffer lets a
 * test reach the most recent buffer.
 */
#ifndef QEL_TEST_MEMORY_CONTEXT_H
#define QEL_TEST_MEMORY_CONTEXT_H

// A Context whose buffers and declarations live in main memory and whose
// draws are recorded, for the asset tests that run without a GL driver.
// Everything else is a no-op.

#include <string>
#include <vector>

#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"

namespace QELTest {

using namespace QEL;

class MemoryBuffer : public Buffer {
public:
    // The vector is zero-filled to the requested size here and is never resized, so setData can
    // only overwrite bytes inside it.
    MemoryBuffer(GLenum t, unsigned size, unsigned s) : bytes(size), stride(s), target(t) {}
    String getClassName() const override { return "Buffer (MemoryBuffer)"; }
    // Every buffer reports handle 1, so handles do not tell buffers apart.
    GLuint getHandle() const override { return 1; }
    void setData(unsigned firstByte, unsigned byteCount, const void* data) override {
        // The sum is widened to unsigned long long so a firstByte near the unsigned maximum cannot
        // wrap around and slip past the check. On a 12-byte buffer, firstByte 10 with byteCount 4
        // gives 14 > 12 and throws, while 8 + 4 = 12 is accepted.
        if ((unsigned long long)firstByte + byteCount > bytes.size())
            throw Exception("Buffer::setData: range outside the buffer");
        const unsigned char* p = static_cast<const unsigned char*>(data);
        std::copy(p, p + byteCount, bytes.begin() + firstByte);
        uploads++;
    }
    unsigned getStride() const override { return stride; }
    unsigned getSizeInBytes() const override { return (unsigned)bytes.size(); }
    GLenum getTarget() const override { return target; }

    std::vector<unsigned char> bytes;
    unsigned stride;
    GLenum target;
    // Counts setData calls that passed the range check; a rejected range throws before the
    // increment.
    int uploads = 0;
};

class MemoryDeclaration : public VertexDeclaration {
public:
    // Copies the n elements, so the caller's array need not outlive the declaration.
    MemoryDeclaration(const VertexElement* e, unsigned n) : elements(e, e + n) {}
    String getClassName() const override { return "VertexDeclaration (MemoryDeclaration)"; }
    unsigned getElementCount() const override { return (unsigned)elements.size(); }
    // at() throws std::out_of_range past the copied elements; a negative index converts to a huge
    // size_t and throws too.
    VertexElement& getElement(int index) override { return elements.at((size_t)index); }
    std::vector<VertexElement> elements;
};

class MemoryContext : public Context {
public:
    // One recorded draw; indexed tells drawElements from drawArrays, and indexBuffer is null for
    // drawArrays.
    struct Draw {
        bool indexed;
        GLenum primitiveType;
        unsigned first;
        unsigned count;
        Buffer* indexBuffer;
    };

    String getClassName() const override { return "Context (MemoryContext)"; }
    void makeCurrent() override {}
    void* getDisplay() override { return nullptr; }
    void* getWindow() override { return nullptr; }
    unsigned getWidth() const override { return 64; }
    unsigned getHeight() const override { return 64; }
    bool update() override { return true; }

    Buffer* createBuffer(GLenum target, unsigned sizeInBytes, unsigned stride) override {
        // An empty buffer is refused before anything is allocated.
        if (sizeInBytes == 0)
            throw Exception("Context::createBuffer: size was 0");
        // Each call replaces lastBuffer, so only the most recent buffer stays reachable from the
        // context.
        lastBuffer = new MemoryBuffer(target, sizeInBytes, stride);
        return lastBuffer;
    }
    VertexDeclaration* createVertexDeclaration(VertexElement* elements, unsigned count) override {
        return new MemoryDeclaration(elements, count);
    }
    Texture2D* createTexture2D() override { throw Exception("MemoryContext has no textures"); }
    TextureCube* createTextureCube() override { throw Exception("MemoryContext has no textures"); }
    Shader* createShader(GLenum, String) override { throw Exception("MemoryContext has no shaders"); }
    Program* createProgram(Shader*, Shader*) override { throw Exception("MemoryContext has no programs"); }

    // Appends rather than replaces, so every binding is kept in call order, repeats included.
    void setVertexDeclaration(VertexDeclaration* d) override { declarationSet.push_back(d); }
    // Logged as a stream and buffer pair; the pointer is stored as given, with no reference taken
    // here.
    void setVertexBuffer(unsigned stream, Buffer* b) override { streamsSet.push_back({stream, b}); }
    void setProgram(Program*) override {}

    void setUniform(String, int, int, const float*) override {}
    void setUniform(String, float) override {}
    void setUniform(String, int) override {}
    void setUniform(String, int, const float*) override {}
    void setUniform(String, const vec2&) override {}
    void setUniform(String, int, const vec2*) override {}
    void setUniform(String, const vec3&) override {}
    void setUniform(String, int, const vec3*) override {}
    void setUniform(String, const vec4&) override {}
    void setUniform(String, int, const vec4*) override {}
    void setUniform(int, int, int, const float*) override {}
    void setUniform(int, int, const float*) override {}
    void setUniform(int, const vec2&) override {}
    void setUniform(int, int, const vec2*) override {}
    void setUniform(int, const vec3&) override {}
    void setUniform(int, int, const vec3*) override {}
    void setUniform(int, const vec4&) override {}
    void setUniform(int, int, const vec4*) override {}
    void setUniformMatrix(String, int, int, const float*) override {}
    void setUniformMatrix(String, const mat2&) override {}
    void setUniformMatrix(String, int, const mat2*) override {}
    void setUniformMatrix(String, const mat3&) override {}
    void setUniformMatrix(String, int, const mat3*) override {}
    void setUniformMatrix(String, const mat4&) override {}
    void setUniformMatrix(String, int, const mat4*) override {}
    void setUniformMatrix(int, int, int, const float*) override {}
    void setUniformMatrix(int, const mat2&) override {}
    void setUniformMatrix(int, int, const mat2*) override {}
    void setUniformMatrix(int, const mat3&) override {}
    void setUniformMatrix(int, int, const mat3*) override {}
    void setUniformMatrix(int, const mat4&) override {}
    void setUniformMatrix(int, int, const mat4*) override {}
    void setUniformSampler(String, Texture*) override {}
    void setUniformSampler(int, Texture*) override {}
    void setUniformSampler(String, GLenum, GLuint) override {}

    // Only the arguments are recorded; no buffer contents are read.
    void drawElements(GLenum type, unsigned first, unsigned count, Buffer* ib) override {
        draws.push_back({true, type, first, count, ib});
    }
    void drawArrays(GLenum type, unsigned first, unsigned count) override {
        draws.push_back({false, type, first, count, nullptr});
    }
    void setWindowStyle(bool, bool) override {}

    std::vector<Draw> draws;
    // The buffer made last, borrowed: valid while its owner holds it.
    MemoryBuffer* lastBuffer = nullptr;
    // Stream index and buffer pairs, in the order setVertexBuffer was called.
    std::vector<std::pair<unsigned, Buffer*>> streamsSet;
    std::vector<VertexDeclaration*> declarationSet;
};

} // namespace QELTest

#endif
