// A picture turned on its screen by the engine: the turn pass of
// RotatedTarget on a real context, and a whole context of a system whose
// display is turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "gl_fixture_programs.h"
#include "qel/graphics/presented_frame.h"
#include "qel/templates/managed.h"
#include "system/display_core/rotated_target.h"
#include "system/headless/headless_system.h"
#include "test_support.h"

using namespace QEL;
using QELImpl::RotatedTarget;
using QELImpl::SurfaceSize;

namespace {

// The screen is 12 x 8 pixels; the picture is turned on it.
const SurfaceSize kScreen{12, 8};

// Which picture pixel each screen pixel shows (both counted from the top
// left): turned a quarter clockwise, the picture's top row runs down the
// screen's right-hand side.
struct Turn {
    // Degrees, used both for RotatedTarget and as the display rotation of TurnedHeadlessSystem.
    int rotation;
    // Maps a screen pixel (x, y) to the picture pixel it must show, as {column, row}.
    std::function<std::array<unsigned, 2>(unsigned x, unsigned y)> shows;
};
// At 90 the picture is 8 wide and 12 tall, and screen (x, y) shows picture (y, 11 - x). Screen
// (11, 3) shows picture (3, 0), so the picture's top row is the screen's right column. At 270,
// screen (0, 0) shows picture (7, 0), the picture's top-right pixel.
const Turn kTurns[] = {
    {90, [](unsigned x, unsigned y) { return std::array<unsigned, 2>{y, kScreen.width - 1 - x}; }},
    {180, [](unsigned x, unsigned y) { return std::array<unsigned, 2>{kScreen.width - 1 - x, kScreen.height - 1 - y}; }},
    {270, [](unsigned x, unsigned y) { return std::array<unsigned, 2>{kScreen.height - 1 - y, x}; }},
};

// Every picture pixel gets a colour of its own: red counts columns, green
// rows from the top.
std::array<int, 4> colourOf(unsigned x, unsigned y) { return {(int)(10 * x + 5), (int)(10 * y + 5), 200, 255}; }

// Paints the bound framebuffer, size pixels, pixel by pixel.
void paintPicture(SurfaceSize size) {
    // The scissor box narrows each glClear to one pixel, so every pixel gets its own colour.
    glEnable(GL_SCISSOR_TEST);
    for (unsigned y = 0; y < size.height; y++)
        for (unsigned x = 0; x < size.width; x++) {
            std::array<int, 4> c = colourOf(x, y);
            // GL counts rows from the bottom, so picture row y is GL row height - 1 - y. With
            // height 12, row 0 becomes 11.
            glScissor((GLint)x, (GLint)(size.height - 1 - y), 1, 1);
            // Components are colourOf's byte values divided by 255, so an 8-bit read gives back
            // the same bytes exactly.
            glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    glDisable(GL_SCISSOR_TEST);
}

// Framebuffer 0 top row first; the binding is put back.
std::vector<unsigned char> readScreen(SurfaceSize size) {
    // The bound framebuffer is saved so reading the screen leaves a target's binding as it was.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // Framebuffer 0 is the screen the target draws onto.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<unsigned char> rgba((size_t)size.width * size.height * 4);
    QELImpl::readPixelsTopFirst(size, rgba.data());
    // Restores the saved binding.
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)bound);
    return rgba;
}

std::array<int, 4> at(const std::vector<unsigned char>& rgba, SurfaceSize size, unsigned x, unsigned y) {
    // Four bytes per pixel, rows top first. Pixel (2, 1) of a 12-wide image starts at byte (1 * 12
    // + 2) * 4 = 56.
    const unsigned char* p = &rgba[((size_t)y * size.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Whether the screen shows, at every pixel, the picture pixel turn says.
::testing::AssertionResult showsTurned(const std::vector<unsigned char>& screen, const Turn& turn) {
    // Stops at the first wrong pixel so a failure names one pixel and what it should have shown.
    for (unsigned y = 0; y < kScreen.height; y++)
        for (unsigned x = 0; x < kScreen.width; x++) {
            std::array<unsigned, 2> from = turn.shows(x, y);
            if (at(screen, kScreen, x, y) != colourOf(from[0], from[1])) {
                std::array<int, 4> p = at(screen, kScreen, x, y);
                return ::testing::AssertionFailure() << "screen pixel " << x << "," << y << " is (" << p[0] << ", "
                                                     << p[1] << ", " << p[2] << ") instead of picture pixel "
                                                     << from[0] << "," << from[1];
            }
        }
    return ::testing::AssertionSuccess();
}

// Whether the frame read back is the picture as painted.
::testing::AssertionResult isThePicture(const std::vector<unsigned char>& frame, SurfaceSize size) {
    // Compares against colourOf directly, since an upright read must match the painting pixel for
    // pixel.
    for (unsigned y = 0; y < size.height; y++)
        for (unsigned x = 0; x < size.width; x++)
            if (at(frame, size, x, y) != colourOf(x, y))
                return ::testing::AssertionFailure() << "picture pixel " << x << "," << y << " read back wrong";
    return ::testing::AssertionSuccess();
}

// A headless context of the screen's size carries each target.
class RotatedTargetTest : public ::testing::Test {
protected:
    // Checks no GL error was left pending, then releases the context before the system it came
    // from, then requires every object to be gone.
    void TearDown() override {
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        context->release();
        system->release();
        EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
    }
    // Members initialise in declaration order, so the system exists before the context is made
    // from it.
    System* system = create_system_backend();
    Context* context = system->createContext(kScreen.width, kScreen.height, 0);
};

TEST_F(RotatedTargetTest, ThePassShowsThePictureTurnedAndReadsItBackUpright) {
    for (const Turn& turn : kTurns) {
        SCOPED_TRACE(testing::Message() << turn.rotation << " degrees");
        // The target is sized by the screen and works out the picture size itself.
        RotatedTarget target(turn.rotation, kScreen);
        const SurfaceSize size = target.getSize();
        // At 90 and 270 the sides swap (8 x 12); at 180 the picture keeps the screen's 12 x 8.
        EXPECT_EQ(size.width, turn.rotation == 180 ? kScreen.width : kScreen.height);
        EXPECT_EQ(size.height, turn.rotation == 180 ? kScreen.height : kScreen.width);
        // Constructing the target binds its own framebuffer, so the painting below goes into the
        // picture, not the screen.
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_NE(bound, 0) << "the program does not draw into the target";
        paintPicture(size);
        // Draws the picture turned onto framebuffer 0.
        target.draw();
        EXPECT_TRUE(showsTurned(readScreen(kScreen), turn));
        std::vector<unsigned char> frame((size_t)size.width * size.height * 4);
        // readFrame gives the picture upright, whatever the turn.
        target.readFrame(frame.data());
        EXPECT_TRUE(isThePicture(frame, size));
        GLint after = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &after);
        EXPECT_EQ(after, bound) << "the target is bound again for the next frame";
    }
}

// Whatever the program left set stays so after a pass, and the pass draws
// in spite of it (scissor, masks, blending, culling).
TEST_F(RotatedTargetTest, ThePassPutsBackTheStateItTouches) {
    RotatedTarget target(90, kScreen);
    Managed<Program> program(makeProgram(context, glsl::COLOR_VS, glsl::COLOR_FS));
    // Two of each, so restored bindings can be told apart from both the defaults and each other.
    GLuint buffers[2], textures[2];
    glGenBuffers(2, buffers);
    glGenTextures(2, textures);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    // Both attributes point into buffers[0] at offsets 4 and 5. The current array binding then
    // moves to buffers[1], so the pass must restore the per-attribute buffer and the current
    // binding separately.
    for (GLuint location : {0u, 1u}) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, 3, GL_UNSIGNED_BYTE, GL_TRUE, 12, (const void*)(uintptr_t)(4 + location));
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    // Textures on units 0 and 3, with unit 3 left active.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glUseProgram(program->getHandle());
    glViewport(1, 2, 3, 4);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    // Each enabled capability, together with culling both faces, a 1-pixel scissor and a zero
    // blend, would stop a pass that did not override it from drawing anything visible.
    const GLenum enables[] = {GL_BLEND,        GL_DEPTH_TEST,      GL_CULL_FACE,
                              GL_SCISSOR_TEST, GL_STENCIL_TEST,    GL_SAMPLE_ALPHA_TO_COVERAGE,
                              GL_SAMPLE_COVERAGE};
    for (GLenum capability : enables)
        glEnable(capability);
    glCullFace(GL_FRONT_AND_BACK);
    glScissor(0, 0, 1, 1);
    glBlendFunc(GL_ZERO, GL_ZERO);

    // The picture is one colour, painted before the state was set.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);

    target.draw();

    // Every setting made above is read back and must be unchanged by the pass.
    GLint value = 0, viewport[4] = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ((GLuint)value, program->getHandle());
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE}));
    for (GLenum capability : enables)
        EXPECT_TRUE(glIsEnabled(capability)) << "capability 0x" << std::hex << capability;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ((GLuint)value, textures[1]);
    // Switching to unit 0 is needed to read that unit's binding.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ((GLuint)value, textures[0]);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ((GLuint)value, buffers[1]);
    for (GLuint location : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "attribute " << location);
        GLint enabled = 0, buffer = 0, size = 0, type = 0, normalized = 0, stride = 0;
        void* pointer = nullptr;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ((GLuint)buffer, buffers[0]);
        EXPECT_EQ(size, 3);
        EXPECT_EQ(type, GL_UNSIGNED_BYTE);
        EXPECT_EQ(normalized, GL_TRUE);
        EXPECT_EQ(stride, 12);
        EXPECT_EQ(pointer, (void*)(uintptr_t)(4 + location));
    }
    // A disabled array stays disabled.
    glDisableVertexAttribArray(0);
    // A second pass, with attribute 0 disabled, must not enable it again.
    target.draw();
    GLint enabled = 1;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);

    std::vector<unsigned char> screen = readScreen(kScreen);
    // Steps of height - 1 = 7 and width - 1 = 11 visit just the four corners: x in {0, 11}, y in
    // {0, 7}.
    for (unsigned y = 0; y < kScreen.height; y += kScreen.height - 1)
        for (unsigned x = 0; x < kScreen.width; x += kScreen.width - 1)
            EXPECT_TRUE(near(at(screen, kScreen, x, y), {51, 102, 153, 255}, 1)) << "screen corner " << x << "," << y;

    // Undoes every setting so TearDown and later tests start from the defaults.
    glDeleteBuffers(2, buffers);
    glDeleteTextures(2, textures);
    glDisableVertexAttribArray(1);
    for (GLenum capability : enables)
        glDisable(capability);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(0);
}

// Past the GL's sizes the target says so instead of drawing nothing.
TEST_F(RotatedTargetTest, AFramebufferTheGLCannotMakeIsRefusedClearly) {
    // The framebuffer needs both a texture and a renderbuffer, so the smaller of the two maximum
    // sizes is the real limit.
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    GLint renderbufferLimit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferLimit);
    limit = std::min(limit, renderbufferLimit);
    // A 1 x (limit + 1) screen turned 90 degrees becomes a picture limit + 1 wide and 1 tall,
    // hence the "(limit+1)x1" in the message. With a limit of 4096 it reads "4097x1".
    const std::string message = messageOf([&] { RotatedTarget target(90, SurfaceSize{1, (unsigned)limit + 1}); });
    EXPECT_EQ(message, "Unable to make the " + std::to_string(limit + 1) +
                           "x1 framebuffer that the picture is drawn into before it is turned 90 degrees "
                           "(QEL_DISPLAY_ROTATION): this GL makes them at most " +
                           std::to_string(limit) + " pixels a side");
    // After the refusal the screen framebuffer is bound.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// ---------------------------------------------------------------------------
// A whole context on a turned display

class TurnedHeadlessSystem : public QELImpl::HeadlessSystem {
public:
    // A headless system that reports the given display rotation.
    explicit TurnedHeadlessSystem(int rotation) : rotation(rotation) {}
    int getDisplayRotation() override { return rotation; }

private:
    int rotation;
};

// The program asks for and gets its own orientation; its frames reach the
// surface turned and read back upright, frame after frame, with the program
// it set still in use.
TEST(TurnedContextTest, TheProgramSeesItsOwnOrientationAndTheSurfaceTheTurn) {
    for (const Turn& turn : kTurns) {
        SCOPED_TRACE(testing::Message() << turn.rotation << " degrees");
        // The size the program asks for: the screen with its sides swapped at 90 and 270.
        const SurfaceSize picture = QELImpl::turnSize(kScreen, turn.rotation);
        {
            Managed<System> system(new TurnedHeadlessSystem(turn.rotation));
            // The context is asked for the picture size and must report that size, not the
            // screen's.
            Managed<Context> context(system->createContext(picture.width, picture.height, 0));
            ASSERT_EQ(context->getWidth(), picture.width);
            ASSERT_EQ(context->getHeight(), picture.height);
            GLint bound = 0;
            // The context draws into its own framebuffer, not the screen.
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            EXPECT_NE(bound, 0);
            // A program that sets no viewport draws over its whole picture.
            GLint viewport[4] = {}, scissor[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport);
            glGetIntegerv(GL_SCISSOR_BOX, scissor);
            const std::vector<GLint> whole = {0, 0, (GLint)picture.width, (GLint)picture.height};
            EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), whole);
            EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), whole);
            // Only the turning copy reaches the surface, so it has no samples.
            EXPECT_EQ(context->getDisplayInfo().samples, 0) << "no samples for a surface that only gets a copy";
            // Two frames show the target is rebound and reused after each update.
            for (int frame = 0; frame < 2; frame++) {
                paintPicture(picture);
                ASSERT_TRUE(context->update());
                EXPECT_TRUE(showsTurned(readScreen(kScreen), turn)) << "frame " << frame;
                std::vector<unsigned char> read((size_t)picture.width * picture.height * 4);
                // Reads the last presented frame upright, to compare with the painting.
                readPresentedFrame(context, read.data());
                EXPECT_TRUE(isThePicture(read, picture)) << "frame " << frame;
            }

            // The engine's own drawing: a red triangle over the picture's
            // bottom-left half, then a green one with the same program.
            Managed<Program> program(makeProgram(context, glsl::COLOR_VS, glsl::COLOR_FS));
            // Position is 2 floats at offset 0 and colour 3 floats at offset 8, both in stream 0.
            // One vertex is 5 floats, the stride of 20 bytes.
            VertexElement elements[2] = {{POSITION, GL_FLOAT, 2, 0, 0, false}, {COLOR, GL_FLOAT, 3, 8, 0, false}};
            Managed<VertexDeclaration> declaration(context->createVertexDeclaration(elements, 2));
            // Vertices (-1,-1), (1,-1), (-1,1): the bottom-left half of the picture in GL
            // coordinates.
            const float red[15] = {-1, -1, 1, 0, 0, 1, -1, 1, 0, 0, -1, 1, 1, 0, 0};
            const float green[15] = {-1, -1, 0, 1, 0, 1, -1, 0, 1, 0, -1, 1, 0, 1, 0};
            // sizeof red is 60 bytes, so with a 20-byte stride the buffer holds three vertices.
            Managed<Buffer> reds(context->createFilledBuffer(GL_ARRAY_BUFFER, sizeof red, 20, red));
            Managed<Buffer> greens(context->createFilledBuffer(GL_ARRAY_BUFFER, sizeof green, 20, green));
            context->setProgram(program);
            context->setVertexDeclaration(declaration);
            for (Buffer* triangle : {(Buffer*)reds, (Buffer*)greens}) {
                // Clears to black first, so only the triangle lights pixels.
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                context->setVertexBuffer(0, triangle);
                // A count of 1 draws one triangle.
                context->drawArrays(GL_TRIANGLES, 0, 1);
                context->update();
                std::vector<unsigned char> read((size_t)picture.width * picture.height * 4);
                readPresentedFrame(context, read.data());
                // Index of the channel that the triangle's colour sets to 255: 0 for red, 1 for
                // green.
                const int lit = triangle == reds ? 0 : 1;
                // The picture's bottom-left pixel lies inside the triangle; its top-right pixel,
                // checked next, lies outside it and stays black.
                std::array<int, 4> bottomLeft = at(read, picture, 0, picture.height - 1);
                EXPECT_EQ(bottomLeft[lit], 255) << "the picture's bottom-left corner";
                EXPECT_EQ(at(read, picture, picture.width - 1, 0), (std::array<int, 4>{0, 0, 0, 255}));
            }
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
        EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
    }
}

// A request of 0 takes the screen's side, turned: the headless screen is
// 1280 x 720.
TEST(TurnedContextTest, AnEmptyRequestTakesTheScreenTurned) {
    // With 270 degrees, a request of 0 x 0 gives the 1280 x 720 screen with its sides swapped.
    Managed<System> system(new TurnedHeadlessSystem(270));
    Managed<Context> context(system->createContext(0, 0, 0));
    EXPECT_EQ(context->getWidth(), 720u);
    EXPECT_EQ(context->getHeight(), 1280u);
}

} // namespace
