/*
 * Checks how a rendered frame is read back from GL and copied into a framebuffer of a given pixel
 * layout. chooseFrameReadback picks the glReadPixels format, type and channel order for a layout
 * from the driver's own read format and whether BGRA reads are offered, and copyFrameToFramebuffer
 * then writes the read rows into framebuffer memory. One test renders real stripes and compares
 * the bytes a chosen read-back produces with those of a plain RGBA read. The other two check
 * offersBGRARead and chooseFrameReadback against tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel/graphics/context.h"
#include "qel/system/object_monitor.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "system/display_modules/fbdev/frame_readback.h"

using namespace QELImpl;

namespace {

const unsigned W = 37, H = 5; // odd: rows of 565 pixels end off a 4-byte boundary

FramebufferLayout layoutOf(unsigned bpp, PixelField red, PixelField green, PixelField blue) {
    // Value-initialised, so every field not set below is zero.
    FramebufferLayout layout{};
    layout.bitsPerPixel = bpp;
    layout.visibleWidth = W;
    layout.visibleHeight = H;
    // Three spare bytes end every line, so the line length is not the width times the bytes per
    // pixel: 77 bytes at 16 bits, 114 at 24 and 151 at 32. A copy that ignored lineLength would
    // shift every row after the first.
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
    // Each column gets its own clear through a one-pixel-wide scissor; column 1, for example, is
    // red 37, green 84 and blue 214 of 255.
    for (unsigned x = 0; x < W; x++) {
        glScissor((GLint)x, 0, 1, H);
        glClearColor((float)((x * 37) % 256) / 255, (float)((x * 71 + 13) % 256) / 255,
                     (float)((x * 113 + 101) % 256) / 255, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Every column is uniform from top to bottom, so this white bottom row, GL's row 0, is what
    // makes a frame copied upside down differ.
    glScissor(0, 0, W, 1);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

std::vector<unsigned char> presented(const FramebufferLayout& layout, GLenum format, GLenum type,
                                     FrameChannelOrder order) {
    // Four bytes per pixel is the most any read format here needs, so one buffer size fits every
    // format and type.
    std::vector<unsigned char> frame((size_t)W * H * 4);
    // Packs rows tightly: 37 pixels of 2 bytes make 74-byte rows, which the default alignment of 4
    // would pad to 76.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, format, type, frame.data());
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "glReadPixels(0x" << std::hex << format << ", 0x" << type << ")";
    // Bytes the copy does not write, such as the three spare bytes per line, keep 0xAA, so both
    // sides of a comparison must leave the same bytes untouched.
    std::vector<unsigned char> fb((size_t)layout.lineLength * H, 0xAA);
    copyFrameToFramebuffer(frame.data(), W, H, order, layout, fb.data(), fb.size());
    return fb;
}

// On real offscreen surfaces of this machine's driver, the read-back chosen
// for a framebuffer gives the same screen bytes as the GL_RGBA one every
// driver accepts.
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
        // Each case needs its own context because the surface depth decides which read format the
        // driver reports.
        QEL::Managed<QEL::Context> context(system->createContext(W, H, c.surfaceDepth));
        drawStripes();
        GLint format = 0, type = 0;
        // The driver's preferred read format and type for the current surface, which
        // chooseFrameReadback weighs first.
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
        // glGetString may give a null string; offersBGRARead accepts null, as the table test below
        // shows.
        bool bgra = offersBGRARead((const char*)glGetString(GL_EXTENSIONS), format, type);
        FrameReadback chosen = chooseFrameReadback(c.layout, bgra, format, type);
        EXPECT_EQ(presented(c.layout, chosen.format, chosen.type, chosen.order),
                  presented(c.layout, GL_RGBA, GL_UNSIGNED_BYTE, FRAME_RGBA))
            << c.name << ": read back as 0x" << std::hex << chosen.format << ", 0x" << chosen.type;
        // A BGRA read is also compared on its own, since chooseFrameReadback does not pick it for
        // every layout.
        if (bgra) {
            EXPECT_EQ(presented(c.layout, GL_BGRA_EXT, GL_UNSIGNED_BYTE, FRAME_BGRA),
                      presented(c.layout, GL_RGBA, GL_UNSIGNED_BYTE, FRAME_RGBA))
                << c.name << ": read back as GL_BGRA_EXT";
        }
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

TEST(FrameReadbackTest, BGRAIsOfferedByTheExtensionOrTheImplementationFormat) {
    struct Case {
        const char* extensions;
        GLint format, type;
        bool offered;
    } cases[] = {
        {"GL_EXT_read_format_bgra", GL_RGBA, GL_UNSIGNED_BYTE, true},
        {"GL_OES_a GL_EXT_read_format_bgra GL_OES_b", GL_RGBA, GL_UNSIGNED_BYTE, true},
        {"GL_OES_a GL_EXT_read_format_bgra", GL_RGBA, GL_UNSIGNED_BYTE, true},
        {"GL_EXT_read_format_bgra_more GL_XEXT_read_format_bgra", GL_RGBA, GL_UNSIGNED_BYTE, false},
        {"", GL_RGBA, GL_UNSIGNED_BYTE, false},
        {nullptr, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {nullptr, GL_BGRA_EXT, GL_UNSIGNED_BYTE, true},
        {"", GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_6_5, false},
    };
    // The extension must appear as a whole token anywhere in the space-separated list; longer or
    // prefixed names do not count. Without it, only an implementation read of GL_BGRA_EXT with
    // GL_UNSIGNED_BYTE offers BGRA.
    for (const Case& c : cases)
        EXPECT_EQ(offersBGRARead(c.extensions, c.format, c.type), c.offered)
            << (c.extensions ? c.extensions : "(null)") << " format " << c.format << " type " << c.type;
}

TEST(FrameReadbackTest, TheDriversOwnFormatFirstThenTheRowCopy) {
    const FramebufferLayout rgb565 = layoutOf(16, {11, 5}, {5, 6}, {0, 5});
    const FramebufferLayout bgr565 = layoutOf(16, {0, 5}, {5, 6}, {11, 5});
    const FramebufferLayout xrgb = layoutOf(32, {16, 8}, {8, 8}, {0, 8});
    const FramebufferLayout xbgr = layoutOf(32, {0, 8}, {8, 8}, {16, 8});
    const FramebufferLayout rgb888 = layoutOf(24, {16, 8}, {8, 8}, {0, 8});
    const GLenum UB = GL_UNSIGNED_BYTE, S565 = GL_UNSIGNED_SHORT_5_6_5, W1010102 = 0x8368;
    struct Case {
        const char* name;
        FramebufferLayout layout;
        bool bgra;
        GLint format, type;
        GLenum readFormat, readType;
        FrameChannelOrder order;
        bool rowCopy;
    } cases[] = {
        {"565 surface, 565 screen", rgb565, true, GL_RGB, (GLint)S565, GL_RGB, S565, FRAME_RGB565, true},
        {"565 surface, BGR565 screen", bgr565, false, GL_RGB, (GLint)S565, GL_RGBA, UB, FRAME_RGBA, false},
        {"565 surface, XRGB screen, BGRA offered", xrgb, true, GL_RGB, (GLint)S565, GL_BGRA_EXT, UB, FRAME_BGRA, true},
        {"RGBA surface, XRGB screen", xrgb, true, GL_RGBA, (GLint)UB, GL_RGBA, UB, FRAME_RGBA, false},
        {"RGBA surface, XBGR screen", xbgr, true, GL_RGBA, (GLint)UB, GL_RGBA, UB, FRAME_RGBA, true},
        {"BGRA surface, XRGB screen", xrgb, true, GL_BGRA_EXT, (GLint)UB, GL_BGRA_EXT, UB, FRAME_BGRA, true},
        {"BGRA surface, XBGR screen", xbgr, true, GL_BGRA_EXT, (GLint)UB, GL_BGRA_EXT, UB, FRAME_BGRA, false},
        {"10-bit surface, RGB888, BGRA offered", rgb888, true, GL_RGBA, (GLint)W1010102, GL_BGRA_EXT, UB, FRAME_BGRA,
         true},
        {"10-bit surface, RGB888, no BGRA", rgb888, false, GL_RGBA, (GLint)W1010102, GL_RGBA, UB, FRAME_RGBA, false},
        {"10-bit surface, 565 screen", rgb565, true, GL_RGBA, (GLint)W1010102, GL_RGBA, UB, FRAME_RGBA, false},
    };
    // The table expects the driver's own format when it is 8-bit RGBA or BGRA, or a 565 read for a
    // matching 565 screen; otherwise BGRA where offered and the screen takes its bytes in that
    // order, else RGBA. rowCopy is expected exactly where the read bytes already lie in the
    // screen's channel order: BGRA for XRGB8888 and RGB888, RGBA for XBGR8888, 565 for RGB565.
    for (const Case& c : cases) {
        FrameReadback r = chooseFrameReadback(c.layout, c.bgra, c.format, c.type);
        EXPECT_EQ(r.format, c.readFormat) << c.name;
        EXPECT_EQ(r.type, c.readType) << c.name;
        EXPECT_EQ(r.order, c.order) << c.name;
        EXPECT_EQ(r.rowCopy, c.rowCopy) << c.name;
    }
}

} // namespace
