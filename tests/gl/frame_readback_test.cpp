/*
 * Checks, on real contexts of the headless driver, that the read-back format and type chosen for
 * each framebuffer layout lead to the same framebuffer bytes as a plain GL_RGBA unsigned-byte
 * read. For each case the test creates a context of the given surface depth and draws colour
 * stripes. It then asks GL for its preferred read format and type, decides whether BGRA reads are
 * offered, and lets `chooseFrameReadback` pick. `presented` reads the frame in the given way and
 * converts it with `copyFrameToFramebuffer` into a buffer shaped by the layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/graphics/context.h"
#include "qel/system/object_monitor.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "system/linux_compatible/framebuffer_copy.h"

using namespace QELImpl;

namespace {

const unsigned W = 37, H = 5; // odd: rows of 565 pixels end off a 4-byte boundary

// Each field is given as offset then width, as in RGB565, where red is {11, 5} and green {5, 6}.
FramebufferLayout layoutOf(unsigned bpp, PixelField red, PixelField green, PixelField blue) {
    FramebufferLayout layout{};
    layout.bitsPerPixel = bpp;
    layout.visibleWidth = W;
    layout.visibleHeight = H;
    // Rows are padded by 3 bytes, so the copy must step by `lineLength` and not by the packed row
    // size; at 16 bits that is 74 + 3 = 77.
    layout.lineLength = W * bpp / 8 + 3;
    layout.red = red;
    layout.green = green;
    layout.blue = blue;
    return layout;
}

// Stripes of colours whose channels are not multiples of 8, so that every
// bit the surface keeps matters.
void drawStripes() {
    glEnable(GL_SCISSOR_TEST);
    for (unsigned x = 0; x < W; x++) {
        // The scissor limits each clear to a one-pixel column.
        glScissor((GLint)x, 0, 1, H);
        glClearColor((float)((x * 37) % 256) / 255, (float)((x * 71 + 13) % 256) / 255,
                     (float)((x * 113 + 101) % 256) / 255, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // GL's row 0 is the bottom row; clearing it white marks which row is bottom in the converted
    // output.
    glScissor(0, 0, W, 1);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

std::vector<unsigned char> presented(const FramebufferLayout& layout, GLenum format, GLenum type,
                                     FrameChannelOrder order) {
    std::vector<unsigned char> frame((size_t)W * H * 4);
    // With alignment 1, rows of 2-byte pixels (37 * 2 = 74 bytes) are packed without padding into
    // `frame`.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, format, type, frame.data());
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "glReadPixels(0x" << std::hex << format << ", 0x" << type << ")";
    // Pre-filling with 0xAA makes the bytes the copy leaves untouched equal in both runs, so the
    // comparison covers the padding too.
    std::vector<unsigned char> fb((size_t)layout.lineLength * H, 0xAA);
    copyFrameToFramebuffer(frame.data(), W, H, order, layout, fb.data(), fb.size());
    return fb;
}

// On real surfaces of the headless driver, the read-back chosen for a
// framebuffer gives the same screen bytes as the GL_RGBA one every driver
// accepts.
TEST(FrameReadback, TheChosenReadBackShowsWhatAnRGBAReadBackShows) {
    struct Case {
        const char* name;
        unsigned surfaceDepth;
        FramebufferLayout layout;
    } cases[] = {
        {"RGB565 on a 565 surface", 16, layoutOf(16, {11, 5}, {5, 6}, {0, 5})},
        {"BGR565 on a 565 surface", 16, layoutOf(16, {0, 5}, {5, 6}, {11, 5})},
        {"XRGB8888 on an 8-bit surface", 24, layoutOf(32, {16, 8}, {8, 8}, {0, 8})},
        {"XBGR8888 on an 8-bit surface", 24, layoutOf(32, {0, 8}, {8, 8}, {16, 8})},
        {"RGB888 on an 8-bit surface", 24, layoutOf(24, {16, 8}, {8, 8}, {0, 8})},
        {"RGB565 on an 8-bit surface", 24, layoutOf(16, {11, 5}, {5, 6}, {0, 5})},
    };
    QEL::Managed<QEL::System> system(QEL::create_system_backend());
    for (const Case& c : cases) {
        // A 16-bit surface and a 24-bit one can give GL different preferred read formats.
        QEL::Managed<QEL::Context> context(system->createContext(W, H, c.surfaceDepth));
        drawStripes();
        GLint format = 0, type = 0;
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
        bool bgra = offersBGRARead((const char*)glGetString(GL_EXTENSIONS), format, type);
        FrameReadback chosen = chooseFrameReadback(c.layout, bgra, format, type);
        EXPECT_EQ(presented(c.layout, chosen.format, chosen.type, chosen.order),
                  presented(c.layout, GL_RGBA, GL_UNSIGNED_BYTE, FRAME_RGBA))
            << c.name << ": read back as 0x" << std::hex << chosen.format << ", 0x" << chosen.type;
        // When BGRA is offered, that path is compared as well, whether or not it was the one
        // chosen.
        if (bgra) {
            EXPECT_EQ(presented(c.layout, GL_BGRA_EXT, GL_UNSIGNED_BYTE, FRAME_BGRA),
                      presented(c.layout, GL_RGBA, GL_UNSIGNED_BYTE, FRAME_RGBA))
                << c.name << ": read back as GL_BGRA_EXT";
        }
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

} // namespace
