/*
 * Tests the headless backend: the class names, the refusal of input devices, a timing record for
 * each presented frame, the display info, a read-back that starts with the top row, a depth
 * buffer, memory that stays bounded over many frames, the factories of a machine without devices,
 * and the default surface size. Most tests use the system and context of `GLFixture`; the last two
 * create their own system.
 */
#include <gtest/gtest.h>

#include <vector>

#include <cstdio>

#include "gl_fixture.h"
#include "gl_fixture_programs.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"
#include "qel/graphics/presented_frame.h"
#include "qel/graphics/frame_timing.h"
#include "system/display_core/platform_context.h"
#include "test_support.h"

using namespace QEL;

namespace {

class HeadlessBackendTest : public GLFixture {};

TEST_F(HeadlessBackendTest, NamesFollowTheHouseStyle) {
    EXPECT_STREQ(system->getClassName().getCharString(), "System (HeadlessSystem)");
    EXPECT_STREQ(context->getClassName().getCharString(), "Context (OpenGL20Context)");
    // The qualified call reaches PlatformContext's own `getClassName` instead of the override, so
    // the name of each layer is checked.
    QELImpl::PlatformContext* display = static_cast<QELImpl::PlatformContext*>(context);
    EXPECT_STREQ(display->QELImpl::PlatformContext::getClassName().getCharString(),
                 "PlatformContext (Headless implementation)");
}

// Without devices every input factory says so.
TEST_F(HeadlessBackendTest, InputDevicesAreRefusedClearly) {
    EXPECT_EQ(messageOf([&] { system->createMouse(context); }), "No mouse on a headless system");
    EXPECT_EQ(messageOf([&] { system->createTouchScreen(context); }), "No touch screen on a headless system");
}

// Every presented frame leaves a record, in order, stamped when the swap
// returned.
TEST_F(HeadlessBackendTest, PresentedFramesAreRecorded) {
    const FrameTiming* timing = context->getFrameTiming();
    ASSERT_NE(timing, nullptr);
    // Counting from the current total ignores frames presented before this test.
    uint64_t before = timing->getTotal();
    for (int i = 0; i < 3; i++)
        context->update();
    ASSERT_EQ(timing->getTotal(), before + 3);
    const FrameRecord& last = timing->get(timing->getCount() - 1);
    // The newest record's frame number equals the running total, so three updates after `before`
    // give `before + 3`.
    EXPECT_EQ(last.frame, before + 3);
    EXPECT_EQ(last.clock, PresentClock::SWAP_RETURN);
    EXPECT_GE(last.cpuSeconds, 0);
    // Comparing against the record before it needs at least two records, which the three updates
    // provide.
    EXPECT_GE(last.presentedAt, timing->get(timing->getCount() - 2).presentedAt);
    DisplayInfo info = context->getDisplayInfo();
    EXPECT_STREQ(info.path.getCharString(), "offscreen");
    EXPECT_STREQ(info.swapMode.getCharString(), "swap");
}

// Top half red, bottom half blue, one green pixel at GL's (0, 0): the
// read-back frame starts with the top row.
TEST_F(HeadlessBackendTest, LastFrameIsReadTopRowFirst) {
    glEnable(GL_SCISSOR_TEST);
    // In GL coordinates y grows upward, so rows from SIZE/2 up form the top half.
    glScissor(0, SIZE / 2, SIZE, SIZE / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, SIZE, SIZE / 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, 1, 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_TRUE(context->update());

    std::vector<unsigned char> frame(SIZE * SIZE * 4, 7);
    // An alignment of 8 is set first to show that the read-back restores it. The frame is
    // pre-filled with 7 so bytes that are never written would show.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    QEL::readPresentedFrame(context, frame.data());
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 8) << "the application's pack alignment is put back";
    auto at = [&](unsigned x, unsigned y) {
        const unsigned char* p = &frame[(y * SIZE + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0), (std::array<int, 4>{255, 0, 0, 255})) << "first row is the top";
    EXPECT_EQ(at(SIZE - 1, SIZE / 2 - 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(SIZE - 1, SIZE / 2), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(1, SIZE - 1), (std::array<int, 4>{0, 0, 255, 255}));
    // GL's pixel (0, 0) comes out in the last row of the frame.
    EXPECT_EQ(at(0, SIZE - 1), (std::array<int, 4>{0, 255, 0, 255})) << "GL's origin is the last row";
}

TEST_F(HeadlessBackendTest, ContextsHaveADepthBuffer) {
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
}

long residentKiB() {
    // Takes VmRSS, in KiB, from the process status file; the result is -1 if the file or the line
    // is not there.
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (status && fgets(line, sizeof line, status))
        if (sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    if (status)
        fclose(status);
    return kib;
}

// Presenting completes a frame: the driver must not keep the commands of
// every frame since the start (it did, some 65 KiB a draw, while a swap of
// the offscreen surface was all a frame got).
TEST_F(HeadlessBackendTest, PresentedFramesDoNotPileUp) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory resident in its quarantine";
#endif
    Managed<Program> program(makeProgram(context, glsl::COLOR_VS,
                                         "precision mediump float;\n"
                                         "uniform vec4 tint;\n"
                                         "void main() { gl_FragColor = tint; }\n"));
    glUseProgram(program->getHandle());
    GLint tint = program->getUniformLocation("tint");
    const float triangle[] = {-1, -1, 1, -1, 0, 1};
    GLint position = program->getAttribLocation(POSITION);
    // With no array buffer bound, the pointer set below is read from the client-side `triangle`
    // array.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, triangle);
    auto frames = [&](int count) {
        for (int f = 0; f < count; f++) {
            for (int draw = 0; draw < 50; draw++) {
                glUniform4f(tint, draw / 50.0f, 0, 0, 1);
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
            context->update();
        }
    };
    // The 20 warm-up frames let allocations made once settle before the baseline is taken. At 65
    // KiB a draw, the 600 frames of 50 draws would add about 1.9 GiB, far over the 16 MiB limit.
    frames(20);
    long before = residentKiB();
    frames(600);
    EXPECT_LT(residentKiB() - before, 16 * 1024);
    glDisableVertexAttribArray(position);
    glUseProgram(0);
}

TEST(HeadlessSystemTest, FactoriesOfAMachineWithoutDevices) {
    Managed<System> system(create_system_backend());
    // A missing joystick gives null, while the keyboard and mouse factories throw.
    EXPECT_EQ(system->createJoystick(), nullptr);
    EXPECT_THROW(system->createKeyboard(), Exception);
    EXPECT_THROW(system->createMouse(nullptr), Exception);
    int window = 0;
    // A context for a native window is refused.
    EXPECT_THROW(system->createContext(&window), Exception);
    // A requested size of 0 x 0 takes the default 1280 x 720.
    Managed<Context> context(system->createContext(0, 0));
    EXPECT_EQ(context->getWidth(), 1280u);
    EXPECT_EQ(context->getHeight(), 720u);
    EXPECT_THROW(context->setWindowStyle(false, false), Exception);
    // None of the refused calls leaves a GL error.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// With no screen to measure, a 0 request takes 1280 x 720.
TEST(HeadlessSurfaceSize, ZeroTakesTheDefaultSize) {
    Managed<System> system(create_system_backend());
    Managed<Context> wide(system->createContext(0, 0, 0));
    EXPECT_EQ(wide->getWidth(), 1280u);
    EXPECT_EQ(wide->getHeight(), 720u);
    GLint viewport[4] = {0, 0, 0, 0};
    // The viewport already covers the full default surface right after the context is created.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1280);
    EXPECT_EQ(viewport[3], 720);
}

} // namespace
