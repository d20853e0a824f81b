#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qel/exceptions/exception.h"
#include "system/linux_compatible/framebuffer_copy.h"

using namespace QELImpl;

namespace {

const unsigned char SENTINEL = 0xAA;

struct RGBA {
    unsigned char r, g, b, a;
};

// A frame given top row first, stored bottom row first as glReadPixels
// returns it.
std::vector<unsigned char> bottomUp(const std::vector<std::vector<RGBA>>& topDown) {
    std::vector<unsigned char> out;
    for (size_t row = topDown.size(); row-- > 0;)
        for (const RGBA& p : topDown[row])
            out.insert(out.end(), {p.r, p.g, p.b, p.a});
    return out;
}

FramebufferLayout layoutOf(unsigned bpp, PixelField r, PixelField g, PixelField b, PixelField t, unsigned width,
                           unsigned height, unsigned lineLength = 0) {
    FramebufferLayout layout{};
    layout.bitsPerPixel = bpp;
    layout.lineLength = lineLength ? lineLength : width * bpp / 8;
    layout.visibleWidth = width;
    layout.visibleHeight = height;
    layout.red = r;
    layout.green = g;
    layout.blue = b;
    layout.transp = t;
    return layout;
}

const PixelField NONE{0, 0};

struct LayoutCase {
    const char* name;
    FramebufferLayout layout;
    std::vector<unsigned char> expected; // bytes of the pixel (0xFF, 0x80, 0x10, 0x00)
};

class PixelLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// One colour through every supported layout, byte for byte as the
// framebuffer holds it on a little-endian board.
TEST_P(PixelLayoutTest, ConvertsChannelsIntoTheFramebufferFields) {
    const LayoutCase& c = GetParam();
    std::vector<unsigned char> frame = bottomUp({{{0xFF, 0x80, 0x10, 0x00}}});
    std::vector<unsigned char> fb(c.expected.size() + 1, SENTINEL);
    ASSERT_NO_THROW(checkFramebufferLayout(c.layout));
    copyFrameToFramebuffer(frame.data(), 1, 1, c.layout, fb.data(), fb.size());
    EXPECT_EQ(std::vector<unsigned char>(fb.begin(), fb.end() - 1), c.expected);
    EXPECT_EQ(fb.back(), SENTINEL) << "wrote past the pixel";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PixelLayoutTest,
    ::testing::Values(LayoutCase{"RGB565", layoutOf(16, {11, 5}, {5, 6}, {0, 5}, NONE, 1, 1), {0x02, 0xFC}},
                      LayoutCase{"BGR565", layoutOf(16, {0, 5}, {5, 6}, {11, 5}, NONE, 1, 1), {0x1F, 0x14}},
                      LayoutCase{"RGB555", layoutOf(16, {10, 5}, {5, 5}, {0, 5}, NONE, 1, 1), {0x02, 0x7E}},
                      LayoutCase{"RGB888", layoutOf(24, {16, 8}, {8, 8}, {0, 8}, NONE, 1, 1), {0x10, 0x80, 0xFF}},
                      LayoutCase{"BGR888", layoutOf(24, {0, 8}, {8, 8}, {16, 8}, NONE, 1, 1), {0xFF, 0x80, 0x10}},
                      LayoutCase{"XRGB8888", layoutOf(32, {16, 8}, {8, 8}, {0, 8}, NONE, 1, 1),
                                 {0x10, 0x80, 0xFF, 0x00}},
                      LayoutCase{"ARGB8888", layoutOf(32, {16, 8}, {8, 8}, {0, 8}, {24, 8}, 1, 1),
                                 {0x10, 0x80, 0xFF, 0xFF}},
                      LayoutCase{"XBGR8888", layoutOf(32, {0, 8}, {8, 8}, {16, 8}, NONE, 1, 1),
                                 {0xFF, 0x80, 0x10, 0x00}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

const RGBA A{0x11, 0x22, 0x33, 0xFF}, B{0x44, 0x55, 0x66, 0xFF}, C{0x77, 0x88, 0x99, 0xFF}, D{0xAA, 0xBB, 0xCC, 0xFF};
const FramebufferLayout XRGB = layoutOf(32, {16, 8}, {8, 8}, {0, 8}, NONE, 0, 0);

// The XRGB8888 pixel at column x of row y, or -1 for bytes left untouched.
int64_t pixelAt(const std::vector<unsigned char>& fb, unsigned lineLength, unsigned x, unsigned y) {
    const unsigned char* p = &fb[(size_t)y * lineLength + x * 4];
    if (p[0] == SENTINEL && p[1] == SENTINEL && p[2] == SENTINEL && p[3] == SENTINEL)
        return -1;
    return (int64_t)p[0] | (int64_t)p[1] << 8 | (int64_t)p[2] << 16 | (int64_t)p[3] << 24;
}

int64_t xrgb(const RGBA& c) { return (int64_t)c.r << 16 | c.g << 8 | c.b; }

TEST(FramebufferCopyTest, TurnsBottomUpRowsIntoTopDownRows) {
    FramebufferLayout layout = XRGB;
    layout.visibleWidth = 2;
    layout.visibleHeight = 2;
    layout.lineLength = 8;
    std::vector<unsigned char> frame = bottomUp({{A, B}, {C, D}});
    std::vector<unsigned char> fb(16, SENTINEL);
    copyFrameToFramebuffer(frame.data(), 2, 2, layout, fb.data(), fb.size());
    EXPECT_EQ(pixelAt(fb, 8, 0, 0), xrgb(A));
    EXPECT_EQ(pixelAt(fb, 8, 1, 0), xrgb(B));
    EXPECT_EQ(pixelAt(fb, 8, 0, 1), xrgb(C));
    EXPECT_EQ(pixelAt(fb, 8, 1, 1), xrgb(D));
}

TEST(FramebufferCopyTest, LeavesThePaddingOfLongerLinesAlone) {
    FramebufferLayout layout = layoutOf(16, {11, 5}, {5, 6}, {0, 5}, NONE, 2, 2, 7);
    std::vector<unsigned char> frame = bottomUp({{A, B}, {C, D}});
    std::vector<unsigned char> fb(14, SENTINEL);
    copyFrameToFramebuffer(frame.data(), 2, 2, layout, fb.data(), fb.size());
    for (unsigned row = 0; row < 2; row++) {
        for (unsigned i = 0; i < 4; i++)
            EXPECT_NE(fb[row * 7 + i], SENTINEL) << "row " << row << " byte " << i;
        for (unsigned i = 4; i < 7; i++)
            EXPECT_EQ(fb[row * 7 + i], SENTINEL) << "row " << row << " padding byte " << i;
    }
    // The second row starts at line_length, not at the end of the first.
    uint16_t c = (uint16_t)(fb[7] | fb[8] << 8);
    EXPECT_EQ(c, (uint16_t)((C.r >> 3) << 11 | (C.g >> 2) << 5 | (C.b >> 3)));
}

TEST(FramebufferCopyTest, ClipsAFrameLargerThanTheVisibleArea) {
    // 3 x 3 frame onto a 2 x 2 screen whose rows hold 3 pixels (virtual width).
    FramebufferLayout layout = XRGB;
    layout.visibleWidth = 2;
    layout.visibleHeight = 2;
    layout.lineLength = 12;
    std::vector<unsigned char> frame = bottomUp({{A, B, C}, {D, A, B}, {C, D, A}});
    std::vector<unsigned char> fb(12 * 3, SENTINEL);
    copyFrameToFramebuffer(frame.data(), 3, 3, layout, fb.data(), fb.size());
    EXPECT_EQ(pixelAt(fb, 12, 0, 0), xrgb(A));
    EXPECT_EQ(pixelAt(fb, 12, 1, 0), xrgb(B));
    EXPECT_EQ(pixelAt(fb, 12, 0, 1), xrgb(D));
    EXPECT_EQ(pixelAt(fb, 12, 1, 1), xrgb(A));
    EXPECT_EQ(pixelAt(fb, 12, 2, 0), -1) << "column past the visible width";
    EXPECT_EQ(pixelAt(fb, 12, 2, 1), -1);
    for (unsigned x = 0; x < 3; x++)
        EXPECT_EQ(pixelAt(fb, 12, x, 2), -1) << "row past the visible height";
}

TEST(FramebufferCopyTest, PutsASmallerFrameTopLeftAndLeavesTheRest) {
    FramebufferLayout layout = XRGB;
    layout.visibleWidth = 3;
    layout.visibleHeight = 2;
    layout.lineLength = 12;
    std::vector<unsigned char> frame = bottomUp({{B}});
    std::vector<unsigned char> fb(24, SENTINEL);
    copyFrameToFramebuffer(frame.data(), 1, 1, layout, fb.data(), fb.size());
    EXPECT_EQ(pixelAt(fb, 12, 0, 0), xrgb(B));
    for (unsigned i = 4; i < fb.size(); i++)
        EXPECT_EQ(fb[i], SENTINEL) << "byte " << i;
}

TEST(FramebufferCopyTest, StartsAtThePannedOffset) {
    FramebufferLayout layout = XRGB;
    layout.visibleWidth = 1;
    layout.visibleHeight = 1;
    layout.lineLength = 8;
    layout.xOffset = 1;
    layout.yOffset = 1;
    std::vector<unsigned char> frame = bottomUp({{C}});
    std::vector<unsigned char> fb(16, SENTINEL);
    copyFrameToFramebuffer(frame.data(), 1, 1, layout, fb.data(), fb.size());
    EXPECT_EQ(pixelAt(fb, 8, 1, 1), xrgb(C));
    EXPECT_EQ(pixelAt(fb, 8, 0, 0), -1);
    EXPECT_EQ(pixelAt(fb, 8, 1, 0), -1);
    EXPECT_EQ(pixelAt(fb, 8, 0, 1), -1);
}

// Memory shorter than the screen claims (a lying driver, a truncated
// mapping) stops the copy instead of writing past it.
TEST(FramebufferCopyTest, StopsAtTheEndOfTheMappedMemory) {
    FramebufferLayout layout = XRGB;
    layout.visibleWidth = 2;
    layout.visibleHeight = 4;
    layout.lineLength = 8;
    std::vector<unsigned char> frame = bottomUp({{A, A}, {B, B}, {C, C}, {D, D}});
    std::vector<unsigned char> fb(8 * 2 + 4, SENTINEL); // two rows and half of a third
    copyFrameToFramebuffer(frame.data(), 2, 4, layout, fb.data(), 8 * 2 + 4);
    EXPECT_EQ(pixelAt(fb, 8, 0, 1), xrgb(B));
    for (unsigned i = 16; i < 20; i++)
        EXPECT_EQ(fb[i], SENTINEL) << "byte " << i << " of the partial row";
}

TEST(FramebufferCopyTest, RefusesLayoutsItCannotWrite) {
    struct Case {
        const char* why;
        FramebufferLayout layout;
        const char* message;
    } cases[] = {
        {"palette", layoutOf(8, {5, 3}, {2, 3}, {0, 2}, NONE, 4, 4), "Unsupported framebuffer depth of 8 bits per pixel"},
        {"monochrome", layoutOf(1, {0, 1}, {0, 1}, {0, 1}, NONE, 8, 1), "Unsupported framebuffer depth of 1 bits per pixel"},
        {"10-bit channels", layoutOf(32, {20, 10}, {10, 10}, {0, 10}, NONE, 2, 2), "Unsupported framebuffer pixel layout"},
        {"field outside the pixel", layoutOf(16, {12, 5}, {5, 6}, {0, 5}, NONE, 2, 2), "Unsupported framebuffer pixel layout"},
        {"overlapping fields", layoutOf(16, {11, 5}, {4, 6}, {0, 5}, NONE, 2, 2), "Unsupported framebuffer pixel layout"},
        {"short lines", layoutOf(32, {16, 8}, {8, 8}, {0, 8}, NONE, 4, 2, 12),
         "Framebuffer rows are shorter than its visible width"},
    };
    for (const Case& c : cases) {
        try {
            checkFramebufferLayout(c.layout);
            ADD_FAILURE() << c.why << " accepted";
        } catch (const QEL::Exception& e) {
            EXPECT_STREQ(e.getMessage().getCharString(), c.message) << c.why;
        }
    }
}

} // namespace
