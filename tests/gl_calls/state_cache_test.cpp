/*
 * Checks which GL calls the graphics context issues for draws, state changes, uniform lookups and
 * uploads, by comparing the link-time call log with expected sequences. StateCacheTest sets up a
 * program, a two-element declaration with positions in stream 0 and colours in stream 1, and their
 * buffers. It then clears the log, so each test sees only its own calls. Between steps, take()
 * reads and empties the log. The helpers applied() and drawn() build the sequence one draw is
 * expected to produce: enable, bind and pointer for each element in declaration order, followed by
 * the draw call. UploadCallsTest checks buffer and texture uploads the same way.
 */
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

// This is the same widening the wrappers use, so the expected arguments compare equal to the
// recorded ones.
#define U(x) ((uintptr_t)(x))

// Builds GLCall values of the exact shape the wrappers record, so whole vectors can be compared
// with operator==.
GLCall enable(GLint location) { return {"glEnableVertexAttribArray", {U(location)}}; }
GLCall disable(GLint location) { return {"glDisableVertexAttribArray", {U(location)}}; }
GLCall bind(GLenum target, GLuint handle) { return {"glBindBuffer", {U(target), U(handle)}}; }
// The stride comes from the buffer's stride, not from the declaration. For example, colours was
// created with a stride of 16, so its pointer call carries 16 and the element's offset of 8.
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
        // Clearing here keeps the program's build, the buffers' creation and the initial binds out
        // of every expectation.
        glCallLog().clear();
    }
    void TearDown() override {
        // Each object created in SetUp gives up its reference before the fixture's context is torn
        // down.
        for (Object* o : std::initializer_list<Object*>{program, declaration, positions, colours, otherColours})
            o->release();
        GLFixture::TearDown();
    }
    // The calls one draw with the fixture's state makes for its elements.
    std::vector<GLCall> applied(Buffer* colourBuffer) {
        // For each element the order is enable, bind, pointer, and positions come before colours
        // because that is the declaration's order.
        return {enable(position),
                bind(GL_ARRAY_BUFFER, positions->getHandle()),
                pointer(position, 2, GL_FLOAT, false, 12, 0),
                enable(colour),
                bind(GL_ARRAY_BUFFER, colourBuffer->getHandle()),
                pointer(colour, 4, GL_UNSIGNED_BYTE, true, 16, 8)};
    }
    // The count passed here is the vertex count GL receives, which is not always the count the
    // test passed to the context.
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
    // These stay at -1 until SetUp asks the program for them. Tests assert that both are found
    // before relying on them.
    GLint position = -1, colour = -1;
};

TEST_F(StateCacheTest, UnchangedStateDisablesNothingBetweenDraws) {
    ASSERT_GE(position, 0);
    ASSERT_GE(colour, 0);
    // A count of 1 with GL_TRIANGLES reaches GL as 3 vertices, while first is passed through
    // unchanged.
    context->drawArrays(GL_TRIANGLES, 0, 1);
    EXPECT_EQ(take(), drawn(applied(colours), GL_TRIANGLES, 0, 3)) << "nothing to undo before the first draw";
    // Here first is 3 and two triangles become 6 vertices.
    context->drawArrays(GL_TRIANGLES, 3, 2);
    EXPECT_EQ(take(), drawn(applied(colours), GL_TRIANGLES, 3, 6));

    // Setting the same buffer again is no change.
    context->setVertexBuffer(1, colours);
    // Setting the same buffer and declaration objects again produces no disable, and the sequence
    // stays the full one.
    context->setVertexDeclaration(declaration);
    // With GL_POINTS the count passes through unchanged, so 1 stays 1.
    context->drawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(take(), drawn(applied(colours), GL_POINTS, 0, 1));
}

// A disable that the same draw's enable undoes is skipped: a change of
// buffers, of declaration or of program disables only the arrays the next
// draw leaves off, before it enables its own.
TEST_F(StateCacheTest, AChangeDisablesOnlyTheArraysTheNextDrawLeavesOff) {
    context->drawArrays(GL_TRIANGLES, 0, 1);
    // The first draw sets which arrays are enabled. Its calls are discarded so that each later
    // step is compared alone.
    take();
    auto after = [&](std::vector<GLCall> first, std::vector<GLCall> then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };

    // A buffer change still enables both arrays again but disables neither, because the next draw
    // uses the same locations.
    context->setVertexBuffer(1, otherColours);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    EXPECT_EQ(take(), drawn(applied(otherColours), GL_TRIANGLES, 0, 3)) << "a buffer changed: the same arrays";

    // This is a distinct declaration object with identical elements, so the context counts it as a
    // change even though the resulting calls do not differ.
    Managed<VertexDeclaration> same(context->createVertexDeclaration(
        std::vector<VertexElement>{declaration->getElement(0), declaration->getElement(1)}.data(), 2));
    context->setVertexDeclaration(same);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    EXPECT_EQ(take(), drawn(applied(otherColours), GL_TRIANGLES, 0, 3)) << "the declaration changed: the same arrays";

    Managed<Program> other(makeProgram(context, glsl::COLOR_VS, glsl::COLOR_FS));
    // The expectations reuse position and colour, so the new program must place both attributes at
    // the same locations.
    ASSERT_EQ(other->getAttribLocation(POSITION), position);
    ASSERT_EQ(other->getAttribLocation(COLOR), colour);
    take(); // the program's compilation
    context->setProgram(other);
    // glUseProgram is issued by setProgram itself rather than being deferred to the next draw.
    EXPECT_EQ(take(), (std::vector<GLCall>{{"glUseProgram", {U(other->getHandle())}}})) << "bound at once";
    context->drawArrays(GL_TRIANGLES, 0, 1);
    EXPECT_EQ(take(), drawn(applied(otherColours), GL_TRIANGLES, 0, 3)) << "the program changed: the same arrays";

    VertexElement positionOnly = declaration->getElement(0);
    Managed<VertexDeclaration> fewer(context->createVertexDeclaration(&positionOnly, 1));
    context->setVertexDeclaration(fewer);
    context->drawArrays(GL_POINTS, 0, 1);
    std::vector<GLCall> positions = {enable(position), bind(GL_ARRAY_BUFFER, this->positions->getHandle()),
                                     pointer(position, 2, GL_FLOAT, false, 12, 0)};
    // Only the colour array, which this draw leaves off, is disabled, and that happens before the
    // positions are set.
    EXPECT_EQ(take(), after({disable(colour)}, drawn(positions, GL_POINTS, 0, 1))) << "the colours are left off";

    context->setVertexDeclaration(declaration);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    // Returning to the two-element declaration turns the colour array back on without disabling
    // anything.
    EXPECT_EQ(take(), drawn(applied(otherColours), GL_TRIANGLES, 0, 3)) << "more arrays: nothing to disable";

    // setProgram reaches the GL on every call, even for the same program.
    context->setProgram(other);
    EXPECT_EQ(take(), (std::vector<GLCall>{{"glUseProgram", {U(other->getHandle())}}}));
}

// Attributes that share a buffer bind it once per draw, the first time.
TEST_F(StateCacheTest, AttributesInOneBufferBindItOnce) {
    // Both elements read stream 0. The colour pointer therefore uses the positions buffer's stride
    // of 12, and no second glBindBuffer appears.
    VertexElement interleaved[2] = {{POSITION, GL_FLOAT, 2, 0, 0, false}, {COLOR, GL_UNSIGNED_BYTE, 4, 8, 0, true}};
    Managed<VertexDeclaration> shared(context->createVertexDeclaration(interleaved, 2));
    context->setVertexDeclaration(shared);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    std::vector<GLCall> once = {enable(position), bind(GL_ARRAY_BUFFER, positions->getHandle()),
                                pointer(position, 2, GL_FLOAT, false, 12, 0), enable(colour),
                                pointer(colour, 4, GL_UNSIGNED_BYTE, true, 12, 8)};
    // Each draw repeats the full sequence, so the expected log is the same sequence twice.
    std::vector<GLCall> expected = drawn(once, GL_TRIANGLES, 0, 3);
    for (const GLCall& c : drawn(once, GL_TRIANGLES, 0, 3))
        expected.push_back(c);
    EXPECT_EQ(take(), expected);
}

TEST_F(StateCacheTest, ElementsTheProgramLacksMakeNoCall) {
    // TEXCOORD3 and ATTR5 are not in the program; their stream 7 holds no buffer.
    VertexElement elements[4] = {{TEXCOORD3, GL_FLOAT, 2, 0, 7, false},
                                 {POSITION, GL_FLOAT, 2, 0, 0, false},
                                 {ATTR5, GL_SHORT, 4, 4, 7, false},
                                 {COLOR, GL_UNSIGNED_BYTE, 4, 8, 1, true}};
    Managed<VertexDeclaration> wide(context->createVertexDeclaration(elements, 4));
    context->setVertexDeclaration(wide);
    // The positions and colours are set, while TEXCOORD3 and ATTR5 make no call. Their stream 7
    // has no buffer, and the draw is still accepted. GL_LINE_LOOP passes its count of 5 through
    // unchanged.
    context->drawArrays(GL_LINE_LOOP, 2, 5);
    EXPECT_EQ(take(), drawn(applied(colours), GL_LINE_LOOP, 2, 5));
    // Undoing skips them as well: of the four, only the colour array was on.
    VertexElement positionOnly = {POSITION, GL_FLOAT, 2, 0, 0, false};
    Managed<VertexDeclaration> fewer(context->createVertexDeclaration(&positionOnly, 1));
    context->setVertexDeclaration(fewer);
    context->drawArrays(GL_TRIANGLE_STRIP, 0, 2);
    std::vector<GLCall> expected = {disable(colour), enable(position), bind(GL_ARRAY_BUFFER, positions->getHandle()),
                                    pointer(position, 2, GL_FLOAT, false, 12, 0)};
    // Two triangles in a strip become 4 vertices.
    EXPECT_EQ(take(), drawn(expected, GL_TRIANGLE_STRIP, 0, 4));
}

TEST_F(StateCacheTest, DrawElementsPassesIndexTypeAndByteOffset) {
    Managed<Buffer> shorts(context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, 24, 2));
    Managed<Buffer> bytes(context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, 12, 1));
    take();
    // A start of 6 indices times the buffer's 2-byte stride gives a byte offset of 12. The stride
    // of 2 selects GL_UNSIGNED_SHORT, and 1 triangle becomes 3 indices.
    context->drawElements(GL_TRIANGLES, 6, 1, shorts);
    std::vector<GLCall> expected = applied(colours);
    expected.push_back(bind(GL_ELEMENT_ARRAY_BUFFER, shorts->getHandle()));
    expected.push_back({"glDrawElements", {U(GL_TRIANGLES), 3, U(GL_UNSIGNED_SHORT), 12}});
    // The index buffer is bound just for the draw and is unbound to 0 afterwards.
    expected.push_back(bind(GL_ELEMENT_ARRAY_BUFFER, 0));
    EXPECT_EQ(take(), expected);

    // With 1-byte indices the offset is 6 × 1 = 6, and two triangles in a fan become 4 indices.
    context->drawElements(GL_TRIANGLE_FAN, 6, 2, bytes);
    EXPECT_EQ(callsNamed("glDrawElements"),
              (std::vector<GLCall>{{"glDrawElements", {U(GL_TRIANGLE_FAN), 4, U(GL_UNSIGNED_BYTE), 6}}}));
    // The declaration has not changed since the previous draw, so no array is disabled.
    EXPECT_TRUE(callsNamed("glDisableVertexAttribArray").empty());
}

TEST_F(StateCacheTest, RefusedDrawsMakeNoCallAndKeepThePendingChange) {
    context->drawArrays(GL_TRIANGLES, 0, 1);
    context->setVertexBuffer(1, otherColours);
    // The buffer change made here stays pending through all the refused draws below.
    take();
    Managed<Buffer> indices(context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, 12, 2));
    // Creating the index buffer issues its own calls, so they are discarded before any refused
    // draw is checked.
    take();
    // Each refused draw must throw before any GL call is made, so the log stays empty.
    auto refused = [&](const std::function<void()>& draw) {
        EXPECT_THROW(draw(), Exception);
        EXPECT_EQ(take(), std::vector<GLCall>{});
    };
    // The context refuses mode 0x9 for drawArrays and drawElements alike.
    refused([&] { context->drawArrays(0x9, 0, 1); });
    refused([&] { context->drawElements(0x9, 0, 1, indices); });
    // otherColours was created as a GL_ARRAY_BUFFER, and passing it as the index buffer is
    // refused.
    refused([&] { context->drawElements(GL_TRIANGLES, 0, 1, otherColours); });
    // COLOR is in the program, but stream 9 holds no buffer, so both kinds of draw are refused.
    VertexElement element = {COLOR, GL_FLOAT, 4, 0, 9, false};
    Managed<VertexDeclaration> unfed(context->createVertexDeclaration(&element, 1));
    context->setVertexDeclaration(unfed);
    refused([&] { context->drawArrays(GL_TRIANGLES, 0, 1); });
    refused([&] { context->drawElements(GL_TRIANGLES, 0, 1, indices); });

    // The buffer change is still pending: the next draw points the colours
    // at the new buffer, and the arrays of the last draw are all on again.
    context->setVertexDeclaration(declaration);
    context->drawArrays(GL_TRIANGLES, 0, 1);
    // All the refused draws together left the cached state as it was after the last accepted draw.
    EXPECT_EQ(take(), drawn(applied(otherColours), GL_TRIANGLES, 0, 3));
}

// A uniform name is looked up once per program: the same String again,
// another String of the same text, and a name the program lacks all cost no
// second glGetUniformLocation; another program asks for itself.
TEST_F(StateCacheTest, UniformLocationsAreAskedOncePerProgramAndName) {
    const char* fs = "precision mediump float;\n"
                     "uniform vec4 tint;\n"
                     "uniform mat4 spin;\n"
                     "void main() { gl_FragColor = spin * tint; }\n";
    Managed<Program> tinted(makeProgram(context, glsl::COLOR_VS, fs));
    Managed<Program> again(makeProgram(context, glsl::COLOR_VS, fs));
    const String tint("tint");
    mat4 identity;
    identity.identity();
    context->setProgram(tinted);
    glCallLog().clear();
    // Running the same four setters over three frames shows that the lookups happen on the first
    // frame only.
    for (int frame = 0; frame < 3; frame++) {
        context->setUniform(tint, vec4(1, 0, 0, 1));
        context->setUniform(String("tint"), vec4(0, 1, 0, 1));
        context->setUniformMatrix("spin", identity);
        // A name the program lacks is still looked up once, and its result of -1 is remembered.
        context->setUniform("missing", 2.0f);
        // The const char* and String forms of the lookup must return the same location.
        EXPECT_EQ(tinted->getUniformLocation("tint"), tinted->getUniformLocation(tint));
    }
    EXPECT_EQ(callsNamed("glGetUniformLocation").size(), 3u) << "tint, spin and missing, once each";
    EXPECT_EQ(tinted->getUniformLocation("missing"), -1);

    glCallLog().clear();
    context->setProgram(again);
    context->setUniform(tint, vec4(1, 1, 1, 1));
    context->setUniform(tint, vec4(1, 1, 1, 1));
    // The recorded call carries only the program handle, which is enough to show that the second
    // program asked for itself.
    EXPECT_EQ(callsNamed("glGetUniformLocation"), (std::vector<GLCall>{{"glGetUniformLocation", {U(again->getHandle())}}}));
    context->setProgram(tinted);
    context->setUniform(tint, vec4(1, 1, 1, 1));
    // Switching back to the first program does not trigger a lookup, so the count stays at the one
    // call made for the second program.
    EXPECT_EQ(callsNamed("glGetUniformLocation").size(), 1u) << "the first program still knows its names";
}

class UploadCallsTest : public GLFixture {};

TEST_F(UploadCallsTest, BufferSetDataReplacesTheStoreOnlyWhenWhole) {
    Managed<Buffer> buffer(context->createBuffer(GL_ARRAY_BUFFER, 64, 16));
    // Creating a buffer allocates its whole store without data (the recorded 0) and with
    // GL_STATIC_DRAW.
    EXPECT_EQ(callsNamed("glBufferData"),
              (std::vector<GLCall>{{"glBufferData", {U(GL_ARRAY_BUFFER), 64, 0, U(GL_STATIC_DRAW)}}}));
    glCallLog().clear();
    const char data[64] = {};
    // Only a write covering all 64 bytes from offset 0 replaces the store with glBufferData. The
    // two partial writes use glBufferSubData with their offset and size, and each write binds the
    // buffer first.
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

TEST_F(UploadCallsTest, AFilledBufferIsOneUploadOfItsBytes) {
    const unsigned char data[24] = {1, 2, 3};
    glCallLog().clear();
    Managed<Buffer> buffer(context->createFilledBuffer(GL_ELEMENT_ARRAY_BUFFER, 24, 2, data));
    // A filled buffer is one bind followed by one glBufferData that carries its data.
    EXPECT_EQ(glCallLog(), (std::vector<GLCall>{bind(GL_ELEMENT_ARRAY_BUFFER, buffer->getHandle()),
                                                {"glBufferData", {U(GL_ELEMENT_ARRAY_BUFFER), 24, 1, U(GL_STATIC_DRAW)}}}))
        << "no empty store first, which the driver would clear";
    EXPECT_EQ(buffer->getSizeInBytes(), 24u);
    EXPECT_EQ(buffer->getStride(), 2u);
    // Refusals keep their order: the buffer's own checks, then the bytes.
    auto thrown = [&](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const Exception& e) {
            return e.getMessage().getCharString();
        }
        return "<nothing thrown>";
    };
    // A stride of 0 is refused before the null data is looked at. A zero size is refused even when
    // data is given.
    EXPECT_EQ(thrown([&] { context->createFilledBuffer(GL_ARRAY_BUFFER, 24, 0, nullptr); }), "Stride can not be 0");
    EXPECT_EQ(thrown([&] { context->createFilledBuffer(GL_ARRAY_BUFFER, 24, 4, nullptr); }), "data was NULL");
    EXPECT_EQ(thrown([&] { context->createFilledBuffer(GL_ARRAY_BUFFER, 0, 4, data); }),
              "Can not create a buffer of size 0");
}

TEST_F(UploadCallsTest, BuildMipmapsUploadsEveryLevelOnce) {
    auto levels = [](GLenum target, GLenum format, std::vector<std::array<unsigned, 3>> sizes) {
        std::vector<GLCall> calls;
        for (const auto& s : sizes)
            calls.push_back({"glTexImage2D", {U(target), s[0], s[1], s[2], U(format), U(GL_UNSIGNED_BYTE)}, {}});
        return calls;
    };
    std::vector<unsigned char> pixels(8 * 8 * 4, 77);
    Managed<Texture2D> texture(context->createTexture2D());
    Managed<TextureCube> cube(context->createTextureCube());

    glCallLog().clear();
    // Sizes halve down to 1×1, so a 4×4 image uploads levels 0, 1 and 2.
    texture->buildMipmaps(0, 4, 4, GL_RGBA, pixels.data());
    EXPECT_EQ(callsNamed("glTexImage2D"), levels(GL_TEXTURE_2D, GL_RGBA, {{0, 4, 4}, {1, 2, 2}, {2, 1, 1}}));

    glCallLog().clear();
    // A 1×1 image starting at level 3 is a single upload.
    texture->buildMipmaps(3, 1, 1, GL_RGB, pixels.data());
    EXPECT_EQ(callsNamed("glTexImage2D"), levels(GL_TEXTURE_2D, GL_RGB, {{3, 1, 1}}));

    glCallLog().clear();
    EXPECT_THROW(texture->buildMipmaps(0, 4, 4, GL_LUMINANCE, pixels.data()), Exception);
    // The expected log holds only the level 0 upload before the exception.
    EXPECT_EQ(callsNamed("glTexImage2D"), levels(GL_TEXTURE_2D, GL_LUMINANCE, {{0, 4, 4}}));

    glCallLog().clear();
    cube->buildMipmaps(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 2, 8, 8, GL_RGB, pixels.data());
    // An 8×8 face starting at level 2 uploads levels 2 through 5.
    EXPECT_EQ(callsNamed("glTexImage2D"),
              levels(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_RGB, {{2, 8, 8}, {3, 4, 4}, {4, 2, 2}, {5, 1, 1}}));
}

} // namespace
