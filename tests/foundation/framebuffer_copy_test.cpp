/*
 * Checks the copy of a rendered frame into a Linux framebuffer. The frame comes bottom row first,
 * in RGBA, BGRA or RGB565 order, and lands top row first in whatever bit fields a
 * FramebufferLayout describes, clipped to the visible area, shifted by the pan offset and cut off
 * where the mapped memory ends. checkFramebufferLayout must refuse depths and fields the copy
 * cannot write. The vector paths are compared byte for byte with the scalar reference in
 * FramebufferCopyDetail. Turned copies are compared with a frame turned pixel by pixel and then
 * copied unturned. Buffers start filled with a sentinel, so any byte the copy should leave alone
 * can be checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qel/exceptions/exception.h"
#include "system/linux_compatible/framebuffer_copy.h"

using namespace QELImpl;

namespace {

// Every buffer starts filled with this value; a byte still holding it is taken as untouched.
const unsigned char SENTINEL = 0xAA;

struct RGBA {
    unsigned char r, g, b, a;
};

// A frame given top row first, stored bottom row first as glReadPixels
// returns it.
std::vector<unsigned char> bottomUp(const std::vector<std::vector<RGBA>>& topDown) {
    std::vector<unsigned char> out;
    // Walks rows from last to first; the post-decrement test ends cleanly at zero with an unsigned
    // index and does nothing for an empty frame.
    for (size_t row = topDown.size(); row-- > 0;)
        for (const RGBA& p : topDown[row])
            out.insert(out.end(), {p.r, p.g, p.b, p.a});
    return out;
}

// A lineLength of 0 means rows are tightly packed: width x bpp / 8, for example 2 pixels at 16 bpp
// gives 4 bytes.
FramebufferLayout layoutOf(unsigned bpp, PixelField r, PixelField g, PixelField b, PixelField t, unsigned width,
                           unsigned height, unsigned lineLength = 0) {
    // Value-initialised, so xOffset and yOffset start at 0 unless a test sets them.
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

// Offset 0 and length 0: the channel has no field, for example no transparency bits.
const PixelField NONE{0, 0};

struct LayoutCase {
    const char* name;
    FramebufferLayout layout;
    // Worked RGB565 case: red 0xFF >> 3 = 31 at bit 11, green 0x80 >> 2 = 32 at bit 5, blue 0x10
    // >> 3 = 2, giving 0xF800 | 0x400 | 2 = 0xFC02, stored little-endian as 02 FC. In ARGB8888 the
    // transparency byte is 0xFF although the frame's alpha is 0x00, so the field is written
    // opaque.
    std::vector<unsigned char> expected; // bytes of the pixel (0xFF, 0x80, 0x10, 0x00)
};

class PixelLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// One colour through every supported layout, byte for byte as the
// framebuffer holds it on a little-endian board.
TEST_P(PixelLayoutTest, ConvertsChannelsIntoTheFramebufferFields) {
    const LayoutCase& c = GetParam();
    std::vector<unsigned char> frame = bottomUp({{{0xFF, 0x80, 0x10, 0x00}}});
    // One extra sentinel byte past the pixel catches a write that runs over.
    std::vector<unsigned char> fb(c.expected.size() + 1, SENTINEL);
    ASSERT_NO_THROW(checkFramebufferLayout(c.layout));
    copyFrameToFramebuffer(frame.data(), 1, 1, c.layout, fb.data(), fb.size());
    EXPECT_EQ(std::vector<unsigned char>(fb.begin(), fb.end() - 1), c.expected);
    EXPECT_EQ(fb.back(), SENTINEL) << "wrote past the pixel";

    // The same colour read back as GL_BGRA_EXT lands on the same bytes.
    std::vector<unsigned char> bgra = {0x10, 0x80, 0xFF, 0x00};
    std::vector<unsigned char> fromBGRA(c.expected.size() + 1, SENTINEL);
    // This overload takes the frame order explicitly; the bytes are BGRA's reversal of the RGBA
    // pixel, and the whole buffer, sentinel included, must equal the RGBA result.
    copyFrameToFramebuffer(bgra.data(), 1, 1, FRAME_BGRA, c.layout, fromBGRA.data(), fromBGRA.size());
    EXPECT_EQ(fromBGRA, fb);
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

// Four distinct opaque colours, so a misplaced pixel shows up as the wrong colour.
const RGBA A{0x11, 0x22, 0x33, 0xFF}, B{0x44, 0x55, 0x66, 0xFF}, C{0x77, 0x88, 0x99, 0xFF}, D{0xAA, 0xBB, 0xCC, 0xFF};
// Base XRGB8888 layout with no size; each test sets its own width, height and line length.
const FramebufferLayout XRGB = layoutOf(32, {16, 8}, {8, 8}, {0, 8}, NONE, 0, 0);

// The XRGB8888 pixel at column x of row y, or -1 for bytes left untouched.
int64_t pixelAt(const std::vector<unsigned char>& fb, unsigned lineLength, unsigned x, unsigned y) {
    // Reads four little-endian bytes at row y x lineLength plus x x 4; only a pixel whose four
    // bytes all still hold the sentinel counts as untouched.
    const unsigned char* p = &fb[(size_t)y * lineLength + x * 4];
    if (p[0] == SENTINEL && p[1] == SENTINEL && p[2] == SENTINEL && p[3] == SENTINEL)
        return -1;
    return (int64_t)p[0] | (int64_t)p[1] << 8 | (int64_t)p[2] << 16 | (int64_t)p[3] << 24;
}

// The value an XRGB8888 pixel holds for the colour; the X byte is expected to be 0.
int64_t xrgb(const RGBA& c) { return (int64_t)c.r << 16 | c.g << 8 | c.b; }

TEST(FramebufferCopyTest, TurnsBottomUpRowsIntoTopDownRows) {
    FramebufferLayout layout = XRGB;
    layout.visibleWidth = 2;
    layout.visibleHeight = 2;
    layout.lineLength = 8;
    std::vector<unsigned char> frame = bottomUp({{A, B}, {C, D}});
    std::vector<unsigned char> fb(16, SENTINEL);
    // The frame's second stored row is its top one, A B, and must land in screen row 0.
    copyFrameToFramebuffer(frame.data(), 2, 2, layout, fb.data(), fb.size());
    EXPECT_EQ(pixelAt(fb, 8, 0, 0), xrgb(A));
    EXPECT_EQ(pixelAt(fb, 8, 1, 0), xrgb(B));
    EXPECT_EQ(pixelAt(fb, 8, 0, 1), xrgb(C));
    EXPECT_EQ(pixelAt(fb, 8, 1, 1), xrgb(D));
}

TEST(FramebufferCopyTest, LeavesThePaddingOfLongerLinesAlone) {
    // Two RGB565 pixels take 4 bytes, and the line length of 7 leaves 3 padding bytes at the end
    // of each row.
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
    // C is 0x77, 0x88, 0x99: 14 << 11 | 34 << 5 | 19 = 0x7453, read from byte 7, where the second
    // row starts.
    EXPECT_EQ(c, (uint16_t)((C.r >> 3) << 11 | (C.g >> 2) << 5 | (C.b >> 3)));
}

TEST(FramebufferCopyTest, ClipsAFrameLargerThanTheVisibleArea) {
    // 3 x 3 frame onto a 2 x 2 screen whose rows hold 3 pixels (virtual width).
    FramebufferLayout layout = XRGB;
    layout.visibleWidth = 2;
    layout.visibleHeight = 2;
    layout.lineLength = 12;
    // Top-down rows A B C / D A B / C D A; the visible 2 x 2 takes the top-left A B / D A.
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
    // The pixel moves one row and one pixel in: byte 1 x 8 + 1 x 4 = 12.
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
    // 20 bytes hold two whole rows and 4 bytes of a third; the test expects that partial row left
    // untouched, even though one pixel would fit in it.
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

// Every vector path against the per-pixel reference: all layouts, all
// frame orders, widths that leave each remainder of the vector steps, rows
// with padding and a panned start. Bytes outside what the frame covers must
// keep their sentinel.
struct VectorCase {
    const char* name;
    FramebufferLayout layout;
};

class VectorPathTest : public ::testing::TestWithParam<VectorCase> {};

TEST_P(VectorPathTest, AgreesWithThePerPixelConversionByteForByte) {
    // A fixed seed makes each run's random frame the same, so a failure repeats.
    std::mt19937 random(11);
    const unsigned widths[] = {1, 3, 4, 5, 6, 7, 8, 15, 16, 17, 18, 19, 21, 22, 23, 31, 32, 33, 34, 47, 64, 77, 1280};
    for (FrameChannelOrder order : {FRAME_RGBA, FRAME_BGRA, FRAME_RGB565}) {
        for (unsigned width : widths) {
            // The 1280-wide case uses 4 rows; the narrow ones use 3.
            const unsigned height = width == 1280 ? 4 : 3;
            FramebufferLayout layout = GetParam().layout;
            const unsigned bytes = layout.bitsPerPixel / 8;
            layout.visibleWidth = width;
            layout.visibleHeight = height;
            layout.xOffset = 1;
            layout.yOffset = 1;
            // The extra byte makes the line length odd, so rows start unaligned; at width 5 and 4
            // bytes a pixel the line is 33 bytes.
            layout.lineLength = (width + 3) * bytes + 1; // padding, and rows that start unaligned
            std::vector<unsigned char> frame((size_t)width * height * (order == FRAME_RGB565 ? 2 : 4));
            for (unsigned char& b : frame)
                b = (unsigned char)random();
            // Two rows more than the frame: the panned-over row above and one spare below, both
            // checked for sentinels.
            const size_t size = (size_t)layout.lineLength * (height + 2);
            std::vector<unsigned char> fast(size, SENTINEL), reference(size, SENTINEL);
            copyFrameToFramebuffer(frame.data(), width, height, order, layout, fast.data(), size);
            FramebufferCopyDetail::copyFrameScalar(frame.data(), width, height, order, layout, reference.data(), size);
            ASSERT_EQ(fast, reference) << GetParam().name << " from order " << order << ", width " << width;
            for (unsigned y = 0; y < height + 2; y++)
                for (unsigned i = 0; i < layout.lineLength; i++) {
                    // With the pan of one pixel and one row, the covered bytes are rows 1 to
                    // height and bytes from one pixel in to width + 1 pixels; at width 3 and 4
                    // bytes that is bytes 4 to 15.
                    bool covered = y >= 1 && y <= height && i >= bytes && i < (width + 1) * bytes;
                    if (!covered) {
                        ASSERT_EQ(reference[(size_t)y * layout.lineLength + i], SENTINEL)
                            << GetParam().name << " width " << width << " row " << y << " byte " << i;
                    }
                }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, VectorPathTest,
    ::testing::Values(VectorCase{"RGB565", layoutOf(16, {11, 5}, {5, 6}, {0, 5}, NONE, 0, 0)},
                      VectorCase{"BGR565", layoutOf(16, {0, 5}, {5, 6}, {11, 5}, NONE, 0, 0)},
                      VectorCase{"ARGB1555", layoutOf(16, {10, 5}, {5, 5}, {0, 5}, {15, 1}, 0, 0)},
                      VectorCase{"RGB888", layoutOf(24, {16, 8}, {8, 8}, {0, 8}, NONE, 0, 0)},
                      VectorCase{"BGR888", layoutOf(24, {0, 8}, {8, 8}, {16, 8}, NONE, 0, 0)},
                      VectorCase{"RB888", layoutOf(24, {16, 8}, NONE, {0, 8}, NONE, 0, 0)},
                      VectorCase{"RGB666", layoutOf(24, {12, 6}, {6, 6}, {0, 6}, NONE, 0, 0)},
                      VectorCase{"XRGB8888", layoutOf(32, {16, 8}, {8, 8}, {0, 8}, NONE, 0, 0)},
                      VectorCase{"ARGB8888", layoutOf(32, {16, 8}, {8, 8}, {0, 8}, {24, 8}, 0, 0)},
                      VectorCase{"XBGR8888", layoutOf(32, {0, 8}, {8, 8}, {16, 8}, NONE, 0, 0)},
                      VectorCase{"RGBX8888", layoutOf(32, {24, 8}, {16, 8}, {8, 8}, NONE, 0, 0)},
                      VectorCase{"XRGB4444", layoutOf(32, {16, 4}, {8, 4}, {0, 4}, NONE, 0, 0)}),
    [](const ::testing::TestParamInfo<VectorCase>& info) { return std::string(info.param.name); });

// Packs already-reduced 5-, 6- and 5-bit values; the inputs are not range checked.
uint16_t rgb565(unsigned r, unsigned g, unsigned b) { return (uint16_t)(r << 11 | g << 5 | b); }

TEST(FramebufferCopyTest, AnRGB565FrameIsARowCopyIntoRGB565AndWidenedElsewhere) {
    // Bottom row first: (31, 63, 31), (1, 2, 3) above (0, 0, 0), (16, 32, 8).
    const uint16_t frame[4] = {rgb565(0, 0, 0), rgb565(16, 32, 8), rgb565(31, 63, 31), rgb565(1, 2, 3)};
    // The line length of 6 leaves bytes 4 and 5 of the first row as padding, checked below.
    FramebufferLayout layout = layoutOf(16, {11, 5}, {5, 6}, {0, 5}, NONE, 2, 2, 6);
    std::vector<unsigned char> fb(12, SENTINEL);
    copyFrameToFramebuffer((const unsigned char*)frame, 2, 2, FRAME_RGB565, layout, fb.data(), fb.size());
    uint16_t top[2], bottom[2];
    std::memcpy(top, &fb[0], 4);
    std::memcpy(bottom, &fb[6], 4);
    EXPECT_EQ(top[0], frame[2]);
    EXPECT_EQ(top[1], frame[3]);
    EXPECT_EQ(bottom[0], frame[0]);
    EXPECT_EQ(bottom[1], frame[1]);
    EXPECT_EQ(fb[4], SENTINEL);
    EXPECT_EQ(fb[5], SENTINEL);

    // Into XRGB8888 each channel is widened by repeating its top bits.
    FramebufferLayout xrgb = XRGB;
    xrgb.visibleWidth = 2;
    xrgb.visibleHeight = 1;
    xrgb.lineLength = 8;
    std::vector<unsigned char> wide(8, SENTINEL);
    // frame + 2 is the top row, (31, 63, 31) and (1, 2, 3), given as a one-row frame.
    copyFrameToFramebuffer((const unsigned char*)(frame + 2), 2, 1, FRAME_RGB565, xrgb, wide.data(), wide.size());
    EXPECT_EQ(pixelAt(wide, 8, 0, 0), 0xFFFFFF);
    // Widening repeats the top bits: red 1 becomes 1 << 3 | 1 >> 2 = 0x08, green 2 becomes 2 << 2
    // | 2 >> 4 = 0x08, blue 3 becomes 3 << 3 | 3 >> 2 = 0x18; all-ones channels become 0xFF.
    EXPECT_EQ(pixelAt(wide, 8, 1, 0), (int64_t)(0x08 << 16 | 0x08 << 8 | 0x18));
}

// ---------------------------------------------------------------------------
// Turned copies

// The picture's pixel at column x of row y (both counted from its top
// left) is where, on a screen it is turned on? The picture's top-left
// corner lands top right at 90, bottom right at 180, bottom left at 270.
void landing(int rotation, unsigned width, unsigned height, unsigned x, unsigned y, unsigned& screenX,
             unsigned& screenY) {
    // At 90 the picture's (x, y) goes to (height - 1 - y, x): in a 3 x 2 picture, (0, 0) lands at
    // (1, 0), the top right of the 2-wide screen. Any other rotation value leaves the pixel where
    // it is.
    switch (rotation) {
    case 90:
        screenX = height - 1 - y, screenY = x;
        break;
    case 180:
        screenX = width - 1 - x, screenY = height - 1 - y;
        break;
    case 270:
        screenX = y, screenY = width - 1 - x;
        break;
    default:
        screenX = x, screenY = y;
    }
}

// The bottom-up frame of pixelBytes a pixel turned pixel by pixel, as a
// frame of the screen's size, to be copied unturned.
std::vector<unsigned char> turnedByHand(const std::vector<unsigned char>& frame, unsigned width, unsigned height,
                                        unsigned pixelBytes, int rotation) {
    // A quarter turn either way swaps the sides, so the screen-sized result has height columns and
    // width rows.
    const bool sideways = rotation == 90 || rotation == 270;
    const unsigned screenWidth = sideways ? height : width, screenHeight = sideways ? width : height;
    std::vector<unsigned char> turned(frame.size());
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++) {
            unsigned screenX, screenY;
            landing(rotation, width, height, x, y, screenX, screenY);
            // Both buffers are bottom row first, so picture row y is stored at row height - 1 - y,
            // and screen row screenY at screenHeight - 1 - screenY.
            const unsigned char* from = &frame[((size_t)(height - 1 - y) * width + x) * pixelBytes];
            unsigned char* to = &turned[((size_t)(screenHeight - 1 - screenY) * screenWidth + screenX) * pixelBytes];
            std::memcpy(to, from, pixelBytes);
        }
    return turned;
}

// A 3 x 2 picture turned a quarter clockwise is 2 x 3 on the screen, its
// top row down the right-hand side.
TEST(TurnedFramebufferCopyTest, AQuarterTurnPutsTheTopRowDownTheRight) {
    const RGBA E{0x01, 0x02, 0x03, 0xFF}, F{0x04, 0x05, 0x06, 0xFF};
    FramebufferLayout layout = XRGB;
    layout.visibleWidth = 2;
    layout.visibleHeight = 3;
    layout.lineLength = 8;
    std::vector<unsigned char> frame = bottomUp({{A, B, C}, {D, E, F}});
    std::vector<unsigned char> fb(24, SENTINEL);
    copyTurnedFrameToFramebuffer(frame.data(), 3, 2, FRAME_RGBA, 90, layout, fb.data(), fb.size());
    // Screen row y is picture column y read from the bottom up: D, the bottom row's pixel, sits
    // left and A right.
    const int64_t expected[3][2] = {{xrgb(D), xrgb(A)}, {xrgb(E), xrgb(B)}, {xrgb(F), xrgb(C)}};
    for (unsigned y = 0; y < 3; y++)
        for (unsigned x = 0; x < 2; x++)
            EXPECT_EQ(pixelAt(fb, 8, x, y), expected[y][x]) << "screen pixel " << x << "," << y;
}

// Every turn, frame order and layout against the picture turned by hand and
// copied unturned: odd sizes, one-pixel sides, a screen that clips the
// turned frame, padded panned rows, and memory that ends inside the frame.
// Bytes outside what the frame covers keep their sentinel in both.
TEST_P(VectorPathTest, TurnedCopiesAgreeWithTheFrameTurnedByHand) {
    // Fixed seed, as above, so failures repeat.
    std::mt19937 random(5);
    struct Size {
        unsigned width, height;
    };
    const Size sizes[] = {{1, 1}, {1, 7}, {7, 1}, {5, 3}, {17, 9}, {33, 20}};
    for (FrameChannelOrder order : {FRAME_RGBA, FRAME_BGRA, FRAME_RGB565}) {
        const unsigned pixelBytes = order == FRAME_RGB565 ? 2 : 4;
        for (int rotation : {90, 180, 270}) {
            for (const Size& size : sizes) {
                for (bool clipped : {false, true}) {
                    SCOPED_TRACE(testing::Message() << GetParam().name << ", order " << order << ", " << rotation
                                                    << " degrees, " << size.width << "x" << size.height
                                                    << (clipped ? ", clipped" : ""));
                    const bool sideways = rotation == 90 || rotation == 270;
                    const unsigned screenWidth = sideways ? size.height : size.width;
                    const unsigned screenHeight = sideways ? size.width : size.height;
                    FramebufferLayout layout = GetParam().layout;
                    const unsigned bytes = layout.bitsPerPixel / 8;
                    // Unclipped, the screen has 2 more columns and 1 more row than the turned
                    // frame, leaving sentinel bytes to check; clipped, each side is halved
                    // rounding up, for example 7 becomes 4.
                    layout.visibleWidth = clipped ? (screenWidth + 1) / 2 : screenWidth + 2;
                    layout.visibleHeight = clipped ? (screenHeight + 1) / 2 : screenHeight + 1;
                    layout.xOffset = 1;
                    layout.yOffset = 1;
                    layout.lineLength = (layout.visibleWidth + 3) * bytes + 1;
                    std::vector<unsigned char> frame((size_t)size.width * size.height * pixelBytes);
                    for (unsigned char& b : frame)
                        b = (unsigned char)random();
                    // Clipped ones end two pixels into their last row.
                    const size_t memory = clipped ? (size_t)layout.lineLength * layout.visibleHeight + 2 * bytes
                                                  : (size_t)layout.lineLength * (layout.visibleHeight + 2);
                    // Unclipped buffers have two spare rows past the visible height.
                    std::vector<unsigned char> turned(memory, SENTINEL), byHand(memory, SENTINEL);
                    copyTurnedFrameToFramebuffer(frame.data(), size.width, size.height, order, rotation, layout,
                                                 turned.data(), memory);
                    std::vector<unsigned char> reference =
                        turnedByHand(frame, size.width, size.height, pixelBytes, rotation);
                    // The hand-turned frame has the screen's size and the same pixel format, and
                    // it goes through the unturned copy with the same layout and memory limit, so
                    // clipping, panning and the memory end must agree too.
                    copyFrameToFramebuffer(reference.data(), screenWidth, screenHeight, order, layout, byHand.data(),
                                           memory);
                    ASSERT_EQ(turned, byHand);
                }
            }
        }
    }
}

// Unturned, the turned copy is the plain one.
TEST(TurnedFramebufferCopyTest, NoTurnIsThePlainCopy) {
    FramebufferLayout layout = XRGB;
    layout.visibleWidth = 3;
    layout.visibleHeight = 2;
    layout.lineLength = 12;
    std::vector<unsigned char> frame = bottomUp({{A, B, C}, {D, A, B}});
    std::vector<unsigned char> plain(24, SENTINEL), turned(24, SENTINEL);
    copyFrameToFramebuffer(frame.data(), 3, 2, FRAME_RGBA, layout, plain.data(), plain.size());
    // Rotation 0 must match the plain copy byte for byte, untouched bytes included.
    copyTurnedFrameToFramebuffer(frame.data(), 3, 2, FRAME_RGBA, 0, layout, turned.data(), turned.size());
    EXPECT_EQ(turned, plain);
}

} // namespace
