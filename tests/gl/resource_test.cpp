/*
 * Checks, on the fixture's context, that creating buffers and vertex declarations, setting draw
 * state and drawing each refuse bad input with one fixed exception message. It also checks that
 * destructors report a pending GL error on standard error without throwing. Each failing call runs
 * inside messageOf, which yields the thrown message. The lambdas call release() on whatever the
 * call returns, so a call that wrongly succeeds still leaves no object alive. Several expected
 * messages embed library source paths and line numbers, so they change whenever those sources
 * move.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "gl_fixture_programs.h"
#include "qel/exceptions/gl_exception.h"
#include "qel/templates/managed.h"
#include "test_support.h"

using namespace QEL;

namespace {

// Adds nothing to GLFixture; it only names the suite whose tests use the fixture's context.
class ResourceTest : public GLFixture {};

// The table order shows which check wins when several fail. A zero stride is reported first, even
// with a zero size. A bad target comes before a zero size ({GL_TEXTURE_2D, 0, 4}). Element-array
// strides other than 1 or 2 are refused even with a valid size.
TEST_F(ResourceTest, BufferConstructionRefusesBadArgumentsInOrder) {
    struct Case {
        GLenum target;
        unsigned size, stride;
        const char* message;
    } cases[] = {
        {GL_ARRAY_BUFFER, 0, 0, "Stride can not be 0"},
        {GL_ARRAY_BUFFER, 12, 0, "Stride can not be 0"},
        {GL_TEXTURE_2D, 0, 4, "Invalid target"},
        {GL_ARRAY_BUFFER, 0, 12, "Can not create a buffer of size 0"},
        {GL_ELEMENT_ARRAY_BUFFER, 12, 4, "Invalid stride for GL_ELEMENT_ARRAY_BUFFER. Must be 1, 2."},
        {GL_ELEMENT_ARRAY_BUFFER, 12, 3, "Invalid stride for GL_ELEMENT_ARRAY_BUFFER. Must be 1, 2."},
    };
    for (const Case& c : cases) {
        // Objects alive before the attempt; the check after it shows that a refused buffer is not
        // left registered with ObjectMonitor.
        unsigned alive = ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount();
        // Streaming size and stride labels which table row failed.
        EXPECT_EQ(messageOf([&] { context->createBuffer(c.target, c.size, c.stride)->release(); }), c.message)
            << c.size << " " << c.stride;
        EXPECT_EQ(ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount(), alive);
    }
    // These are the two strides the element-array message allows; both must construct and report
    // back exactly what was asked.
    for (unsigned stride : {1u, 2u}) {
        Managed<Buffer> indices(context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, 12, stride));
        EXPECT_EQ(indices->getTarget(), (GLenum)GL_ELEMENT_ARRAY_BUFFER);
        EXPECT_EQ(indices->getStride(), stride);
        EXPECT_EQ(indices->getSizeInBytes(), 12u);
        EXPECT_EQ(String(indices->getClassName()), String("Buffer (OpenGL20Buffer)"));
        GLint bound = 0;
        // createBuffer leaves the new buffer bound to its target, so the GL binding equals its
        // handle.
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ((GLuint)bound, indices->getHandle()) << "a new buffer stays bound";
    }
}

TEST_F(ResourceTest, BufferSetDataReportsErrorsWithItsPosition) {
    // 16 bytes with stride 4, so valid ranges end at offset plus length 16.
    Managed<Buffer> buffer(context->createBuffer(GL_ARRAY_BUFFER, 16, 4));
    const char bytes[32] = {};
    // A null data pointer is refused by the library itself, before any GL call.
    EXPECT_EQ(messageOf([&] { buffer->setData(0, 16, nullptr); }), "data was NULL");
    // Offset 12 plus 8 bytes is 20, past the 16-byte buffer, so the GL raises GL_INVALID_VALUE
    // (1281). The report names the upload line.
    EXPECT_EQ(messageOf([&] { buffer->setData(12, 8, bytes); }),
              "GL error: GL_INVALID_VALUE\nGL-error occured: 1281: function 'setData' in file "
              "'qel_library/src/graphics/opengl2.0/opengl20_buffer' at line '126'");
    // 0x1234 is not a capability glEnable accepts, so a GL_INVALID_ENUM stays pending for the next
    // GL check to find.
    glEnable(0x1234); // leaves GL_INVALID_ENUM pending
    // The pending error is caught at an earlier line of setData than the upload's own error, so
    // setData checks for a leftover error before uploading.
    EXPECT_EQ(messageOf([&] { buffer->setData(0, 16, bytes); }),
              "GL error: GL_INVALID_ENUM\nGL-error occured: 1280: function 'setData' in file "
              "'qel_library/src/graphics/opengl2.0/opengl20_buffer' at line '115'");
    // Ranges ending exactly at 16 bytes (0+16, 4+12) succeed. This also shows that the earlier
    // report took the pending error off the GL.
    buffer->setData(0, 16, bytes);
    buffer->setData(4, 12, bytes);
}

TEST_F(ResourceTest, VertexDeclarationValidatesEveryElement) {
    // Field order, as the later test reads it back: semantic, type, components, offset, stream,
    // normalize.
    const VertexElement good = {POSITION, GL_FLOAT, 3, 0, 0, false};
    struct Case {
        VertexElement element;
        const char* message;
    } cases[] = {
        {{(Semantic)32, GL_FLOAT, 3, 0, 0, false}, "Wrong semantic."},
        {{POSITION, GL_UNSIGNED_SHORT, 3, 0, 0, false}, "Invalid data type in vertex declaration element"},
        {{POSITION, GL_INT, 3, 0, 0, false}, "Invalid data type in vertex declaration element"},
        {{POSITION, GL_FLOAT, 5, 0, 0, false}, "A vertex element can not have more than 4 components"},
        {{POSITION, GL_FLOAT, 3, 0, 16, false}, "Stream index out of bounds in vertex element"},
        // Checks of one element run in order: the semantic wins over the type.
        {{(Semantic)40, GL_UNSIGNED_SHORT, 9, 0, 99, false}, "Wrong semantic."},
        {{POSITION, GL_UNSIGNED_SHORT, 9, 0, 99, false}, "Invalid data type in vertex declaration element"},
    };
    for (const Case& c : cases) {
        // The bad element sits second: the first failing element stops construction.
        VertexElement elements[2] = {good, c.element};
        // The rows cover a semantic of 32 (16 to 31 pass in the next test), two refused types, 5
        // components and stream 16.
        EXPECT_EQ(messageOf([&] { context->createVertexDeclaration(elements, 2)->release(); }), c.message);
    }
    // The accepted types, each paired with the upper ends that still pass: semantic 15, 4
    // components, stream 15, normalize on.
    for (GLenum type : {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_FLOAT, GL_FIXED}) {
        VertexElement element = {(Semantic)15, type, 4, 0, 15, true};
        Managed<VertexDeclaration> declaration(context->createVertexDeclaration(&element, 1));
        EXPECT_EQ(declaration->getElementCount(), 1u);
    }
}

TEST_F(ResourceTest, VertexDeclarationCountsAndCopies) {
    std::vector<VertexElement> elements(17, VertexElement{NORMAL, GL_FLOAT, 3, 0, 0, false});
    const char* countMessage = "Too many or too few elements (min 1, max 16";
    // Counts run from 1 to 16, so 17 is refused with the count message, which is compared as the
    // library writes it.
    EXPECT_EQ(messageOf([&] { context->createVertexDeclaration(elements.data(), 17)->release(); }), countMessage);
    // A count of 0 has its own message, separate from the too-many case.
    EXPECT_EQ(messageOf([&] { context->createVertexDeclaration(elements.data(), 0)->release(); }),
              "Context::createVertexDeclaration(): count was 0");
    EXPECT_EQ(messageOf([&] { context->createVertexDeclaration(nullptr, 3)->release(); }),
              "Context::createVertexDeclaration(): Elements was NULL");

    // Every field differs per element: semantics 16..31, offsets 0, 4, …, 60, streams 0..15,
    // normalize on even i.
    for (unsigned i = 0; i < 16; i++)
        elements[i] = {(Semantic)(16 + i), GL_SHORT, 2, i * 4, i, i % 2 == 0};
    Managed<VertexDeclaration> declaration(context->createVertexDeclaration(elements.data(), 16));
    // Overwriting the source array after creation must not change the declaration, which shows it
    // kept its own copy of the elements.
    for (VertexElement& e : elements)
        e = {POSITION, GL_BYTE, 1, 99, 7, false};
    ASSERT_EQ(declaration->getElementCount(), 16u);
    for (unsigned i = 0; i < 16; i++) {
        const VertexElement& e = declaration->getElement((int)i);
        EXPECT_EQ(e.semantic, (Semantic)(16 + i));
        EXPECT_EQ(e.type, (GLenum)GL_SHORT);
        EXPECT_EQ(e.components, 2u);
        EXPECT_EQ(e.offset, i * 4);
        EXPECT_EQ(e.stream, i);
        EXPECT_EQ(e.normalize, i % 2 == 0);
    }
    EXPECT_EQ(String(declaration->getClassName()), String("VertexDeclaration (OpenGL20VertexDeclaration)"));
}

TEST_F(ResourceTest, ContextPreconditionsThrowTheirMessages) {
    // 64 bytes with stride 8 as stream data, and a 12-byte, 2-byte-stride index buffer.
    Managed<Buffer> vertices(context->createBuffer(GL_ARRAY_BUFFER, 64, 8));
    Managed<Buffer> indices(context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, 12, 2));
    Managed<Program> program(makeProgram(context, glsl::COLOR_VS, glsl::COLOR_FS));
    VertexElement element = {POSITION, GL_FLOAT, 2, 0, 0, false};
    Managed<VertexDeclaration> declaration(context->createVertexDeclaration(&element, 1));
    Managed<Shader> vs(context->createShader(GL_VERTEX_SHADER, glsl::COLOR_VS));

    EXPECT_EQ(String(context->getClassName()), String("Context (OpenGL20Context)"));
    // Draw checks run in a fixed order: program, then vertex declaration, then a buffer for each
    // declared stream. Each step below satisfies one check to reach the next.
    EXPECT_EQ(messageOf([&] { context->drawArrays(GL_TRIANGLES, 0, 1); }), "Context::drawArrays(): No program set");
    EXPECT_EQ(messageOf([&] { context->drawElements(GL_TRIANGLES, 0, 1, indices); }),
              "Context::drawElements(): No program set");
    context->setProgram(program);
    EXPECT_EQ(messageOf([&] { context->drawArrays(GL_TRIANGLES, 0, 1); }),
              "Context::drawArrays(): No vertex declaration set");
    EXPECT_EQ(messageOf([&] { context->drawElements(GL_TRIANGLES, 0, 1, indices); }),
              "Context::drawElements(): No vertex declaration set");
    context->setVertexDeclaration(declaration);
    // The declaration uses stream 0, which has no buffer yet.
    EXPECT_EQ(messageOf([&] { context->drawArrays(GL_TRIANGLES, 0, 1); }),
              "Context::drawArrays(): No vertex buffer set for a stream of the vertex declaration");

    // These run with program and declaration set, so each message comes from the specific argument
    // check of the call.
    struct Case {
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {[&] { context->setVertexBuffer(16, vertices); }, "Context::setVertexBuffer(): Invalid stream index"},
        {[&] { context->setVertexBuffer(0, nullptr); }, "Context::setVertexBuffer(): Vertex buffer was NULL"},
        {[&] { context->setVertexBuffer(0, indices); },
         "Context::setVertexBuffer(): Vertex buffer is not a valid vertex buffer"},
        {[&] { context->setProgram(nullptr); }, "Context::setProgram(): Program was NULL"},
        {[&] { context->setVertexDeclaration(nullptr); },
         "Context::setVertexDeclaration(): Vertex declaration was NULL"},
        {[&] { context->createProgram(nullptr, vs); }, "Context::createProgram(): Vertex shader was NULL"},
        {[&] { context->createProgram(vs, nullptr); }, "Context::CreateProgram(): Fragment shader was NULL"},
        {[&] { context->drawElements(GL_TRIANGLES, 0, 1, nullptr); }, "Context::drawElements(): Index buffer was NULL"},
        {[&] { context->drawElements(GL_TRIANGLES, 0, 1, vertices); },
         "Context::drawElements(): Invalid index buffer type"},
        {[&] { context->drawElements(0x7, 0, 1, indices); }, "Context::drawElements(): Invalid primitive type"},
        {[&] { context->drawArrays(0x7, 0, 1); }, "Context::drawArrays(): Invalid primitive type"},
        {[&] { context->drawArrays(GL_TRIANGLES, 0, 0x80000000u); },
         "Context::drawArrays(): Too many primitives for one draw"},
        {[&] { context->drawElements(GL_LINES, 0, 0x40000000u, indices); },
         "Context::drawElements(): Too many primitives for one draw"},
    };
    // Each action must throw; messageOf yields its message for comparison.
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(c.action), c.message);

    // Stream 15 is accepted, and the same buffer twice holds one reference.
    context->setVertexBuffer(15, vertices);
    context->setVertexBuffer(15, vertices);
    // One reference belongs to the Managed holder and one to the context's stream-15 slot; setting
    // the same buffer again added none.
    EXPECT_EQ(vertices->getRefCount(), 2u);
    // With stream 0 bound, every precondition holds and both draw calls must succeed.
    context->setVertexBuffer(0, vertices);
    context->drawElements(GL_TRIANGLES, 0, 1, indices);
    context->drawArrays(GL_TRIANGLES, 0, 1);
}

// Destructors report a pending GL error on standard error and go on.
TEST_F(ResourceTest, DestructorsReportPendingErrorsInsteadOfThrowing) {
    struct Case {
        // Raw Object pointers so each case can release by hand while standard error is captured.
        std::function<Object*()> make;
        const char* report;
    } cases[] = {
        {[&] { return context->createBuffer(GL_ARRAY_BUFFER, 4, 4); },
         "function '~OpenGL20Buffer' in file 'qel_library/src/graphics/opengl2.0/opengl20_buffer' at line '95'"},
        {[&] { return context->createTexture2D(); },
         "function '~OpenGL20Texture2D' in file 'qel_library/src/graphics/opengl2.0/opengl20_texture2d' at line "
         "'26'"},
        {[&] { return context->createTextureCube(); },
         "function '~OpenGL20TextureCube' in file 'qel_library/src/graphics/opengl2.0/opengl20_texture_cube' at "
         "line '28'"},
        {[&] { return context->createShader(GL_VERTEX_SHADER, glsl::COLOR_VS); }, "function '~OpenGL20Shader'"},
        {[&] { return makeProgram(context, glsl::COLOR_VS, glsl::COLOR_FS); }, "function '~OpenGL20Program'"},
    };
    for (const Case& c : cases) {
        Object* object = c.make();
        // An error is left pending just before destruction so the destructor's GL check finds it.
        glEnable(0x1234);
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(object->release());
        std::string err = testing::internal::GetCapturedStderr();
        // 1280 is the code of GL_INVALID_ENUM; the report repeats it after the name.
        EXPECT_NE(err.find("GL error: GL_INVALID_ENUM\nGL-error occured: 1280: "), std::string::npos) << err;
        // Shader and program rows match only the destructor name, not the file and line.
        EXPECT_NE(err.find(c.report), std::string::npos) << err;
        // Reading the error in the destructor clears it, so the next case starts with no pending
        // error.
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

// Runs without the fixture so the context itself can be destroyed with an error pending.
TEST(ContextLifetime, DestructorReportsAPendingErrorAndReleasesEverything) {
    System* system = create_system_backend();
    Context* context = system->createContext(8, 8, 0);
    Buffer* vertices = context->createBuffer(GL_ARRAY_BUFFER, 64, 8);
    Program* program = makeProgram(context, glsl::COLOR_VS, glsl::COLOR_FS);
    VertexElement element = {POSITION, GL_FLOAT, 2, 0, 0, false};
    VertexDeclaration* declaration = context->createVertexDeclaration(&element, 1);
    context->setProgram(program);
    context->setVertexDeclaration(declaration);
    // Two streams hold the same buffer, so the context keeps references to it in two slots.
    context->setVertexBuffer(3, vertices);
    context->setVertexBuffer(0, vertices);
    context->drawArrays(GL_POINTS, 0, 1);
    // The test's own references go here while the context still holds the program, declaration and
    // buffer. The final anyAlive check shows that releasing the context drops all of them.
    vertices->release();
    program->release();
    declaration->release();

    // Pending error for the context destructor to report.
    glEnable(0x1234);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(context->release());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("GL error: GL_INVALID_ENUM\nGL-error occured: 1280: function '~OpenGL20Context'"),
              std::string::npos)
        << err;
    // The system goes last, after the context made from it.
    system->release();
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}

} // namespace
