#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gl_call_recorder.h"
#include "gl_fixture.h"
#include "gl_fixture_programs.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace {

#define U(x) ((uintptr_t)(x))

GLCall enable(GLint location) { return {"glEnableVertexAttribArray", {U(location)}}; }
GLCall disable(GLint location) { return {"glDisableVertexAttribArray", {U(location)}}; }
GLCall bind(GLenum target, GLuint handle) { return {"glBindBuffer", {U(target), U(handle)}}; }
GLCall pointer(GLint location, unsigned size, GLenum type, bool normalized, unsigned stride, unsigned offset) {
    return {"glVertexAttribPointer", {U(location), U(size), U(type), U(normalized), U(stride), U(offset)}};
}

// Interleaved x, y, r, g, b floats.
class StateCacheTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        program = makeProgram(context, glsl::COLOR_VS, glsl::COLOR_FS);
        position = program->getAttribLocation(POSITION);
        colour = program->getAttribLocation(COLOR);
        VertexElement elements[2] = {{POSITION, GL_FLOAT, 2, 0, 0, false}, {COLOR, GL_UNSIGNED_BYTE, 4, 8, 1, true}};
        declaration = context->createVertexDeclaration(elements, 2);
        positions = context->createBuffer(GL_ARRAY_BUFFER, 256, 12);
        colours = context->createBuffer(GL_ARRAY_BUFFER, 256, 16);
        otherColours = context->createBuffer(GL_ARRAY_BUFFER, 256, 16);
        context->setProgram(program);
        context->setVertexDeclaration(declaration);
        context->setVertexBuffer(0, positions);
        context->setVertexBuffer(1, colours);
        glCallLog().clear();
    }
    void TearDown() override {
        for (Object* o : std::initializer_list<Object*>{program, declaration, positions, colours, otherColours})
            o->release();
        GLFixture::TearDown();
    }
    // The calls one draw with the fixture's state makes for its elements.
    std::vector<GLCall> applied(Buffer* colourBuffer) {
        return {enable(position),
                bind(GL_ARRAY_BUFFER, positions->getHandle()),
                pointer(position, 2, GL_FLOAT, false, 12, 0),
                enable(colour),
                bind(GL_ARRAY_BUFFER, colourBuffer->getHandle()),
                pointer(colour, 4, GL_UNSIGNED_BYTE, true, 16, 8)};
    }
    std::vector<GLCall> drawn(std::vector<GLCall> calls, GLenum mode, GLint first, GLsizei count) {
        calls.push_back({"glDrawArrays", {U(mode), U(first), U(count)}});
        return calls;
    }
    std::vector<GLCall> take() {
        std::vector<GLCall> calls = glCallLog();
        glCallLog().clear();
        return calls;
    }

    Program* program = nullptr;
    VertexDeclaration* declaration = nullptr;
    Buffer *positions = nullptr, *colours = nullptr, *otherColours = nullptr;
    GLint position = -1, colour = -1;
};

TEST_F(StateCacheTest, UnchangedStateDisablesNothingBetweenDraws) {
    ASSERT_GE(position, 0);
    ASSERT_GE(colour, 0);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    EXPECT_EQ(take(), drawn(applied(colours), GL_TRIANGLES, 0, 3)) << "nothing to undo before the first draw";
    context->drawArrays(GL_TRIANGLES, 3, 2);
    EXPECT_EQ(take(), drawn(applied(colours), GL_TRIANGLES, 3, 6));

    // Setting the same buffer again is no change.
    context->setVertexBuffer(1, colours);
    context->setVertexDeclaration(declaration);
    context->drawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(take(), drawn(applied(colours), GL_POINTS, 0, 1));
}

TEST_F(StateCacheTest, AnyChangeDisablesTheLastAttributesFirst) {
    context->drawArrays(GL_TRIANGLES, 0, 1);
    take();
    std::vector<GLCall> undo = {disable(position), disable(colour)};
    auto after = [&](std::vector<GLCall> first, std::vector<GLCall> then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };

    context->setVertexBuffer(1, otherColours);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    EXPECT_EQ(take(), after(undo, drawn(applied(otherColours), GL_TRIANGLES, 0, 3))) << "a buffer changed";

    Managed<VertexDeclaration> same(context->createVertexDeclaration(
        std::vector<VertexElement>{declaration->getElement(0), declaration->getElement(1)}.data(), 2));
    context->setVertexDeclaration(same);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    EXPECT_EQ(take(), after(undo, drawn(applied(otherColours), GL_TRIANGLES, 0, 3))) << "the declaration changed";

    Managed<Program> other(makeProgram(context, glsl::COLOR_VS, glsl::COLOR_FS));
    ASSERT_EQ(other->getAttribLocation(POSITION), position);
    ASSERT_EQ(other->getAttribLocation(COLOR), colour);
    take(); // the program's compilation
    context->setProgram(other);
    EXPECT_EQ(take(), (std::vector<GLCall>{{"glUseProgram", {U(other->getHandle())}}})) << "bound at once";
    context->drawArrays(GL_TRIANGLES, 0, 1);
    EXPECT_EQ(take(), after(undo, drawn(applied(otherColours), GL_TRIANGLES, 0, 3))) << "the program changed";

    // setProgram reaches the GL on every call, even for the same program.
    context->setProgram(other);
    EXPECT_EQ(take(), (std::vector<GLCall>{{"glUseProgram", {U(other->getHandle())}}}));
}

TEST_F(StateCacheTest, ElementsTheProgramLacksMakeNoCall) {
    // TEXCOORD3 and ATTR5 are not in the program; their stream 7 holds no buffer.
    VertexElement elements[4] = {{TEXCOORD3, GL_FLOAT, 2, 0, 7, false},
                                 {POSITION, GL_FLOAT, 2, 0, 0, false},
                                 {ATTR5, GL_SHORT, 4, 4, 7, false},
                                 {COLOR, GL_UNSIGNED_BYTE, 4, 8, 1, true}};
    Managed<VertexDeclaration> wide(context->createVertexDeclaration(elements, 4));
    context->setVertexDeclaration(wide);
    context->drawArrays(GL_LINE_LOOP, 2, 5);
    EXPECT_EQ(take(), drawn(applied(colours), GL_LINE_LOOP, 2, 5));
    // Undoing skips them as well.
    context->setVertexDeclaration(declaration);
    context->drawArrays(GL_TRIANGLE_STRIP, 0, 2);
    std::vector<GLCall> expected = {disable(position), disable(colour)};
    for (const GLCall& c : drawn(applied(colours), GL_TRIANGLE_STRIP, 0, 4))
        expected.push_back(c);
    EXPECT_EQ(take(), expected);
}

TEST_F(StateCacheTest, DrawElementsPassesIndexTypeAndByteOffset) {
    Managed<Buffer> shorts(context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, 24, 2));
    Managed<Buffer> bytes(context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, 12, 1));
    take();
    context->drawElements(GL_TRIANGLES, 6, 1, shorts);
    std::vector<GLCall> expected = applied(colours);
    expected.push_back(bind(GL_ELEMENT_ARRAY_BUFFER, shorts->getHandle()));
    expected.push_back({"glDrawElements", {U(GL_TRIANGLES), 3, U(GL_UNSIGNED_SHORT), 12}});
    expected.push_back(bind(GL_ELEMENT_ARRAY_BUFFER, 0));
    EXPECT_EQ(take(), expected);

    context->drawElements(GL_TRIANGLE_FAN, 6, 2, bytes);
    EXPECT_EQ(callsNamed("glDrawElements"),
              (std::vector<GLCall>{{"glDrawElements", {U(GL_TRIANGLE_FAN), 4, U(GL_UNSIGNED_BYTE), 6}}}));
    EXPECT_TRUE(callsNamed("glDisableVertexAttribArray").empty());
}

TEST_F(StateCacheTest, RefusedDrawsMakeNoCallAndKeepThePendingChange) {
    context->drawArrays(GL_TRIANGLES, 0, 1);
    context->setVertexBuffer(1, otherColours);
    take();
    Managed<Buffer> indices(context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, 12, 2));
    take();
    auto refused = [&](const std::function<void()>& draw) {
        EXPECT_THROW(draw(), Exception);
        EXPECT_EQ(take(), std::vector<GLCall>{});
    };
    refused([&] { context->drawArrays(0x9, 0, 1); });
    refused([&] { context->drawElements(0x9, 0, 1, indices); });
    refused([&] { context->drawElements(GL_TRIANGLES, 0, 1, otherColours); });
    VertexElement element = {COLOR, GL_FLOAT, 4, 0, 9, false};
    Managed<VertexDeclaration> unfed(context->createVertexDeclaration(&element, 1));
    context->setVertexDeclaration(unfed);
    refused([&] { context->drawArrays(GL_TRIANGLES, 0, 1); });
    refused([&] { context->drawElements(GL_TRIANGLES, 0, 1, indices); });

    // The buffer change is still pending: the next draw undoes the last one.
    context->setVertexDeclaration(declaration);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    std::vector<GLCall> expected = {disable(position), disable(colour)};
    for (const GLCall& c : drawn(applied(otherColours), GL_TRIANGLES, 0, 3))
        expected.push_back(c);
    EXPECT_EQ(take(), expected);
}

class UploadCallsTest : public GLFixture {};

TEST_F(UploadCallsTest, BufferSetDataReplacesTheStoreOnlyWhenWhole) {
    Managed<Buffer> buffer(context->createBuffer(GL_ARRAY_BUFFER, 64, 16));
    EXPECT_EQ(callsNamed("glBufferData"),
              (std::vector<GLCall>{{"glBufferData", {U(GL_ARRAY_BUFFER), 64, 0, U(GL_STATIC_DRAW)}}}));
    glCallLog().clear();
    const char data[64] = {};
    buffer->setData(0, 64, data);
    buffer->setData(4, 60, data);
    buffer->setData(0, 32, data);
    EXPECT_EQ(glCallLog(), (std::vector<GLCall>{bind(GL_ARRAY_BUFFER, buffer->getHandle()),
                                                {"glBufferData", {U(GL_ARRAY_BUFFER), 64, 1, U(GL_STATIC_DRAW)}},
                                                bind(GL_ARRAY_BUFFER, buffer->getHandle()),
                                                {"glBufferSubData", {U(GL_ARRAY_BUFFER), 4, 60}},
                                                bind(GL_ARRAY_BUFFER, buffer->getHandle()),
                                                {"glBufferSubData", {U(GL_ARRAY_BUFFER), 0, 32}}}));
}

TEST_F(UploadCallsTest, BuildMipmapsUploadsEveryLevelOnce) {
    auto levels = [](GLenum target, GLenum format, std::vector<std::array<unsigned, 3>> sizes) {
        std::vector<GLCall> calls;
        for (const auto& s : sizes)
            calls.push_back({"glTexImage2D", {U(target), s[0], s[1], s[2], U(format)}, {}});
        return calls;
    };
    std::vector<unsigned char> pixels(8 * 8 * 4, 77);
    Managed<Texture2D> texture(context->createTexture2D());
    Managed<TextureCube> cube(context->createTextureCube());

    glCallLog().clear();
    texture->buildMipmaps(0, 4, 4, GL_RGBA, pixels.data());
    EXPECT_EQ(callsNamed("glTexImage2D"), levels(GL_TEXTURE_2D, GL_RGBA, {{0, 4, 4}, {1, 2, 2}, {2, 1, 1}}));

    glCallLog().clear();
    texture->buildMipmaps(3, 1, 1, GL_RGB, pixels.data());
    EXPECT_EQ(callsNamed("glTexImage2D"), levels(GL_TEXTURE_2D, GL_RGB, {{3, 1, 1}}));

    glCallLog().clear();
    EXPECT_THROW(texture->buildMipmaps(0, 4, 4, GL_LUMINANCE, pixels.data()), Exception);
    EXPECT_EQ(callsNamed("glTexImage2D"), levels(GL_TEXTURE_2D, GL_LUMINANCE, {{0, 4, 4}}));

    glCallLog().clear();
    cube->buildMipmaps(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 2, 8, 8, GL_RGB, pixels.data());
    EXPECT_EQ(callsNamed("glTexImage2D"),
              levels(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_RGB, {{2, 8, 8}, {3, 4, 4}, {4, 2, 2}, {5, 1, 1}}));
}

} // namespace
