/*
 * Draws through the Context with a pass-through colour program and a two-element vertex
 * declaration, then checks pixels read back from GL and from the presented frame. The fixture
 * builds the program and the declaration before each test and releases them before the base
 * fixture tears down the context. Buffers are reference-counted: each test releases what it
 * creates, either directly or through `Managed`. The tests cover `drawArrays`, indexed
 * `drawElements` with 16-bit and 8-bit indices, and buffers of another Buffer class that only
 * forward to a GL buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gl_fixture.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"
#include "qel/graphics/presented_frame.h"

using namespace QEL;

namespace {

const char* const COLOR_VS = "attribute vec4 POSITION;\n"
                             "attribute vec4 COLOR;\n"
                             "varying vec4 color;\n"
                             "void main() { gl_Position = POSITION; color = COLOR; }\n";
const char* const COLOR_FS = "precision mediump float;\n"
                             "varying vec4 color;\n"
                             "void main() { gl_FragColor = color; }\n";

// x, y, r, g, b per vertex, interleaved in one stream.
struct Vertex {
    // 20 bytes per vertex; the colour starts at byte 8, right after x and y.
    float x, y, r, g, b;
};

// A buffer that is no OpenGL20Buffer, as geometry hands them to the context.
class WrappingBuffer : public Buffer {
public:
    explicit WrappingBuffer(Buffer* inner_) : inner(inner_) { inner->addRef(); }
    ~WrappingBuffer() override { inner->release(); }
    String getClassName() const override { return "WrappingBuffer"; }
    GLuint getHandle() const override { return inner->getHandle(); }
    void setData(unsigned first, unsigned count, const void* data) override { inner->setData(first, count, data); }
    unsigned getStride() const override { return inner->getStride(); }
    unsigned getSizeInBytes() const override { return inner->getSizeInBytes(); }
    GLenum getTarget() const override { return inner->getTarget(); }

private:
    Buffer* inner;
};

class DrawTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        Shader* vs = context->createShader(GL_VERTEX_SHADER, COLOR_VS);
        Shader* fs = context->createShader(GL_FRAGMENT_SHADER, COLOR_FS);
        program = context->createProgram(vs, fs);
        // The shaders are released once the program has been created from them.
        vs->release();
        fs->release();
        // POSITION takes two floats from the start of each vertex and COLOR three floats from byte
        // 8, matching `Vertex`.
        VertexElement elements[2] = {{POSITION, GL_FLOAT, 2, 0, 0, false}, {COLOR, GL_FLOAT, 3, 8, 0, false}};
        declaration = context->createVertexDeclaration(elements, 2);
    }
    void TearDown() override {
        program->release();
        declaration->release();
        GLFixture::TearDown();
    }

    Buffer* vertexBuffer(const std::vector<Vertex>& vertices) {
        // The size is in bytes: three vertices make 3 * 20 = 60. `setData` is given the same byte
        // count.
        unsigned size = (unsigned)(vertices.size() * sizeof(Vertex));
        Buffer* buffer = context->createBuffer(GL_ARRAY_BUFFER, size, sizeof(Vertex));
        buffer->setData(0, size, vertices.data());
        return buffer;
    }

    Program* program = nullptr;
    VertexDeclaration* declaration = nullptr;
};

TEST_F(DrawTest, TriangleThroughDrawArraysCoversItsHalfOfTheFrame) {
    Buffer* buffer = vertexBuffer({{-1, -1, 1, 0, 0}, {1, -1, 1, 0, 0}, {-1, 1, 1, 0, 0}});
    context->setProgram(program);
    context->setVertexDeclaration(declaration);
    context->setVertexBuffer(0, buffer);
    // The last argument counts primitives: one triangle from the three vertices.
    context->drawArrays(GL_TRIANGLES, 0, 1);
    // `pixel` uses GL's bottom-left origin, so (4, 4) lies inside the lower-left half-triangle and
    // the opposite corner stays clear.
    EXPECT_TRUE(near(pixel(4, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(SIZE - 4, SIZE - 4), {0, 0, 0, 255}));

    // The presented frame reads back top row first.
    context->update();
    std::vector<unsigned char> frame(SIZE * SIZE * 4);
    QEL::readPresentedFrame(context, frame.data());
    // The presented frame's row SIZE-5 is the fifth row from the bottom, so this is the same spot
    // as `pixel(4, 4)`. Row 4 is near the top, where the frame stays clear.
    const unsigned char* bottomLeft = &frame[((SIZE - 5) * SIZE + 4) * 4];
    const unsigned char* topRight = &frame[(4 * SIZE + SIZE - 5) * 4];
    EXPECT_TRUE(near({bottomLeft[0], bottomLeft[1], bottomLeft[2], bottomLeft[3]}, {255, 0, 0, 255}));
    EXPECT_TRUE(near({topRight[0], topRight[1], topRight[2], topRight[3]}, {0, 0, 0, 255}));
    buffer->release();
}

TEST_F(DrawTest, IndexedQuadThroughDrawElementsFillsTheFrame) {
    // Four corners in different colours; two triangles from six 16-bit indices.
    Buffer* buffer = vertexBuffer({{-1, -1, 1, 0, 0}, {1, -1, 0, 1, 0}, {1, 1, 0, 0, 1}, {-1, 1, 1, 1, 1}});
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // 12 bytes with a stride of 2, one per 16-bit index.
    Buffer* indexBuffer = context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), 2);
    indexBuffer->setData(0, sizeof(indices), indices);
    context->setProgram(program);
    context->setVertexDeclaration(declaration);
    context->setVertexBuffer(0, buffer);
    context->drawElements(GL_TRIANGLES, 0, 2, indexBuffer);
    // Corners take their vertex colour; the centre is their blend.
    EXPECT_TRUE(near(pixel(0, 0), {247, 4, 4, 255}, 12));
    EXPECT_TRUE(near(pixel(SIZE - 1, 0), {4, 247, 4, 255}, 12));
    EXPECT_TRUE(near(pixel(SIZE - 1, SIZE - 1), {4, 4, 247, 255}, 12));
    EXPECT_TRUE(near(pixel(0, SIZE - 1), {247, 247, 247, 255}, 12));
    indexBuffer->release();
    buffer->release();
}

TEST_F(DrawTest, BuffersOfOtherImplementationsDrawAsWell) {
    Buffer* inner = vertexBuffer({{-1, -1, 0, 1, 0}, {1, -1, 0, 1, 0}, {-1, 1, 0, 1, 0}, {1, 1, 0, 1, 0}});
    Managed<Buffer> vertices(new WrappingBuffer(inner));
    inner->release();
    const uint8_t indices[4] = {0, 1, 2, 3};
    Managed<Buffer> indexBuffer(context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, 4, 1));
    // Writing through the wrapper fills the GL index buffer; the stride of 1 marks 8-bit indices.
    Managed<Buffer> wrappedIndices(new WrappingBuffer(indexBuffer));
    wrappedIndices->setData(0, 4, indices);
    context->setProgram(program);
    context->setVertexDeclaration(declaration);
    context->setVertexBuffer(2, vertices);
    context->setVertexBuffer(0, vertices);
    // A strip of four indices gives two triangles covering the whole frame, so the centre and the
    // far corner are both green.
    context->drawElements(GL_TRIANGLE_STRIP, 0, 2, wrappedIndices);
    EXPECT_TRUE(near(pixel(SIZE / 2, SIZE / 2), {0, 255, 0, 255}));
    EXPECT_TRUE(near(pixel(SIZE - 1, SIZE - 1), {0, 255, 0, 255}));
}

} // namespace
