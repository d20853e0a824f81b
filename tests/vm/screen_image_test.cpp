/*
 * Tests the screen comparison helpers on a synthetic 640x480 scene placed at the top-left of a
 * black 1024x768 screen, the way the board path places a frame. Each screen test changes a copy of
 * that reference and judges it through passes, which runs compareImages and withinLimits with the
 * default DifferenceLimits. Renderer-like noise and a screen rounded to 16-bit depth must pass,
 * while every listed framebuffer fault must fail. Further tests round-trip PNG and PPM files,
 * check where turnImage puts corners, and check the bounding box findColour reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "screen_image.h"
#include "test_support.h"

namespace {

// A frame with what a rendered scene has: smooth shading, coloured lit
// shapes with hard edges, dark corners.
RgbImage sceneLikeFrame(unsigned width, unsigned height) {
    RgbImage frame(width, height);
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            uint8_t* p = frame.at(x, y);
            // The background is a gradient from integer division: red runs from 10 to just under
            // 70 across the row, so x=320 of 640 gives 10+19200/640=40; green and blue rise from
            // top to bottom.
            p[0] = (uint8_t)(10 + 60 * x / width);
            p[1] = (uint8_t)(12 + 40 * y / height);
            p[2] = (uint8_t)(30 + 90 * y / height);
            struct Disc {
                double cx, cy, r;
                uint8_t colour[3];
            } discs[] = {{0.3, 0.55, 0.18, {230, 120, 40}}, {0.7, 0.4, 0.22, {60, 200, 120}},
                         {0.55, 0.75, 0.1, {250, 240, 200}}};
            for (const Disc& d : discs) {
                double dx = x - d.cx * width, dy = y - d.cy * height;
                // Distance is scaled by radius times height on both axes, so discs stay round on a
                // wide frame; below 1 means inside.
                double distance = std::sqrt(dx * dx + dy * dy) / (d.r * height);
                if (distance < 1) {
                    // Light falls from 1 at the centre to 0.4 at the rim, leaving a hard edge
                    // against the background; a later disc overwrites an earlier one where they
                    // overlap.
                    double light = 1 - 0.6 * distance;
                    for (int c = 0; c < 3; c++)
                        p[c] = (uint8_t)(d.colour[c] * light);
                }
            }
        }
    }
    return frame;
}

const unsigned kScreenWidth = 1024, kScreenHeight = 768;
const unsigned kFrameWidth = 640, kFrameHeight = 480;

struct Fault {
    const char* name;
    std::function<void(RgbImage& screen)> apply;
};

bool passes(const RgbImage& screen, const RgbImage& reference, ImageDifference* out = nullptr) {
    DifferenceLimits limits;
    ImageDifference d = compareImages(screen, reference, limits.channelTolerance);
    if (out)
        *out = d;
    // The fraction limit is taken over the frame's 307200 pixels, not the screen's, so 0.002
    // allows about 614 pixels over the tolerance.
    return withinLimits(d, limits, kFrameWidth * kFrameHeight);
}

class ScreenComparison : public ::testing::Test {
protected:
    RgbImage frame = sceneLikeFrame(kFrameWidth, kFrameHeight);
    RgbImage reference = onBlackScreen(frame, kScreenWidth, kScreenHeight);
};

TEST_F(ScreenComparison, TheSameFramePasses) {
    ImageDifference d;
    EXPECT_TRUE(passes(reference, reference, &d)) << d.describe();
    EXPECT_EQ(d.maxChannel, 0u);
}

// Two renderers: off by a little everywhere, off by much on a few
// scattered edge pixels.
TEST_F(ScreenComparison, SmallAndScatteredDifferencesPass) {
    RgbImage screen = reference;
    for (unsigned y = 0; y < kFrameHeight; y++)
        for (unsigned x = 0; x < kFrameWidth; x++)
            for (int c = 0; c < 3; c++) {
                uint8_t& v = screen.at(x, y)[c];
                // Adds 0, 1 or 2 to each channel, capped at 255, far below the tolerance of 24, so
                // none of these pixels count as over.
                v = (uint8_t)std::min(255, v + (int)((x * 7 + y * 3 + c) % 3));
            }
    for (unsigned i = 0; i < 400; i++) {
        // The multipliers 97 and 61 scatter the 400 marked pixels so that no 8x8 tile collects
        // more than the tile limit; flipping the top bit moves red by 128.
        uint8_t* p = screen.at((i * 97) % kFrameWidth, (i * 61) % kFrameHeight);
        p[0] = (uint8_t)(p[0] ^ 0x80);
    }
    ImageDifference d;
    EXPECT_TRUE(passes(screen, reference, &d)) << d.describe();
    // Each flipped pixel counts once, and 400 stays under the roughly 614 that the fraction limit
    // allows.
    EXPECT_EQ(d.pixelsOver, 400u);
}

// A 16-bit screen holds 5, 6 and 5 bits per channel: compared at that
// depth it matches the reference it was made from.
TEST_F(ScreenComparison, Rgb565ScreenPassesAtItsDepth) {
    // The framebuffer keeps the rounded levels; QEMU widens them back to 8
    // bits by repeating their top bits.
    RgbImage screen = reference;
    for (size_t i = 0; i < screen.rgb.size(); i++) {
        // Index modulo 3 picks the channel: green (1) keeps 6 bits, red and blue keep 5.
        unsigned bits = i % 3 == 1 ? 6 : 5;
        unsigned top = (1u << bits) - 1;
        // Rounds to the nearest level: 200 at 5 bits gives (6200+127)/255 = 24.
        unsigned level = (screen.rgb[i] * top + 127) / 255;
        // Repeats the top bits into the low ones: level 24 at 5 bits becomes 192 | 6 = 198, and 31
        // becomes 255.
        screen.rgb[i] = (uint8_t)((level << (8 - bits)) | (level >> (2 * bits - 8)));
    }
    ImageDifference d;
    // Both sides are reduced to 5-6-5 so they compare at the levels the screen can hold, and the
    // test expects them to match exactly.
    EXPECT_TRUE(passes(reduceToDepth(screen, 5, 6, 5), reduceToDepth(reference, 5, 6, 5), &d)) << d.describe();
    EXPECT_EQ(d.maxChannel, 0u);
    // At full depth the rounding shows.
    EXPECT_GT(compareImages(screen, reference, 24).maxChannel, 0u);
}

// Each fault a board's framebuffer path can make exceeds the limits.
TEST_F(ScreenComparison, LayoutStrideFlipAndConsoleFaultsFail) {
    const Fault faults[] = {
        {"red and blue swapped",
         [](RgbImage& s) {
             // Swaps red and blue in every pixel of the screen, black border included.
             for (size_t i = 0; i < s.rgb.size(); i += 3)
                 std::swap(s.rgb[i], s.rgb[i + 2]);
         }},
        {"upside down",
         [this](RgbImage& s) {
             // Writes the frame's rows in reverse order over the screen's top-left region.
             for (unsigned y = 0; y < kFrameHeight; y++)
                 std::copy(frame.at(0, kFrameHeight - 1 - y), frame.at(0, kFrameHeight - 1 - y) + kFrameWidth * 3,
                           s.at(0, y));
         }},
        {"rows 4 pixels too long",
         [this](RgbImage& s) {
             s = RgbImage(kScreenWidth, kScreenHeight);
             // Each row starts where the previous one would have ended
             // with a wrong line length.
             for (unsigned y = 0; y < kFrameHeight; y++)
                 for (unsigned x = 0; x < kFrameWidth; x++) {
                     // Uses a row length of 1028 pixels inside the 1024-wide buffer, so row y
                     // lands 4*y pixels further along and the picture shears; positions past the
                     // buffer's end are dropped.
                     size_t at = (size_t)y * (kScreenWidth + 4) + x;
                     if (at < (size_t)kScreenWidth * kScreenHeight)
                         std::copy(frame.at(x, y), frame.at(x, y) + 3, &s.rgb[at * 3]);
                 }
         }},
        {"24-bit pixels written as 32-bit",
         [this](RgbImage& s) {
             s = RgbImage(kScreenWidth, kScreenHeight);
             // Spreads each row to 4/3 of its width, leaving black gaps; 639*4/3 = 852 stays
             // inside the 1024-pixel row.
             for (unsigned y = 0; y < kFrameHeight; y++)
                 for (unsigned x = 0; x < kFrameWidth && x * 4 / 3 < kScreenWidth; x++)
                     std::copy(frame.at(x, y), frame.at(x, y) + 3, s.at(x * 4 / 3, y));
         }},
        {"frame centred instead of at the corner",
         [this](RgbImage& s) {
             s = RgbImage(kScreenWidth, kScreenHeight);
             for (unsigned y = 0; y < kFrameHeight; y++)
                 std::copy(frame.at(0, y), frame.at(0, y) + kFrameWidth * 3, s.at(192, y + 144));
         }},
        {"console cursor (8x2 underline)",
         [](RgbImage& s) {
             // Only 16 pixels, well below the fraction limit, but all of them fall in the tile
             // whose corner is (0, 8), so only the per-tile limit of 8 rejects this fault.
             for (unsigned y = 14; y < 16; y++)
                 for (unsigned x = 0; x < 8; x++)
                     std::fill(s.at(x, y), s.at(x, y) + 3, 0xAA);
         }},
        {"a line of console text",
         [](RgbImage& s) {
             // Lights about 3 of every 7 pixels in rows 2 to 13 across 560 columns, a dense patch
             // like glyphs.
             for (unsigned y = 2; y < 14; y++)
                 for (unsigned x = 0; x < 70 * 8; x++)
                     if ((x * 5 + y * 3) % 7 < 3)
                         std::fill(s.at(x, y), s.at(x, y) + 3, 0xAA);
         }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Each fault starts from a fresh copy, so faults never add up.
        RgbImage screen = reference;
        fault.apply(screen);
        ImageDifference d;
        EXPECT_FALSE(passes(screen, reference, &d)) << d.describe();
    }
}

TEST_F(ScreenComparison, DifferentSizesFail) {
    // A 640x480 frame against the 1024x768 screen fails on size alone.
    EXPECT_FALSE(passes(frame, reference));
    EXPECT_EQ(compareImages(frame, reference, 24).describe(), "the sizes differ");
}

TEST(ScreenImageFiles, PngAndPpmRoundTrip) {
    TempDir dir;
    RgbImage image(3, 2);
    for (size_t i = 0; i < image.rgb.size(); i++)
        image.rgb[i] = (uint8_t)(i * 40);
    std::string png = dir.path() + "/image.png";
    writePng(png, image);
    RgbImage back = readPng(png);
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.rgb, image.rgb);

    // The header includes a comment line, which readPpm has to skip.
    std::string ppm = dir.write("image.ppm", std::string("P6\n# screendump\n3 2\n255\n") +
                                                 std::string(image.rgb.begin(), image.rgb.end()));
    back = readPpm(ppm);
    EXPECT_EQ(back.rgb, image.rgb);
    // The header promises 3x2 pixels (18 bytes), but only three bytes follow.
    EXPECT_THROW(readPpm(dir.write("short.ppm", "P6 3 2 255\n123")), std::runtime_error);
    EXPECT_THROW(readPng(ppm), std::runtime_error);
}

// A 3 x 2 picture with a marked top-left corner and top-right corner,
// turned as the display turns frames.
TEST(ScreenImageTurn, CornersLandWhereTheTurnPutsThem) {
    RgbImage picture(3, 2);
    // Red marks the top-left corner and green the top-right, so each can be followed separately.
    picture.at(0, 0)[0] = 255;
    picture.at(2, 0)[1] = 255;
    // Each case holds the turned size and where the two marked pixels should land; at 90 the 3x2
    // picture becomes 2x3 and its top row runs down column 1.
    struct Case {
        int rotation;
        unsigned width, height, topLeftX, topLeftY, topRightX, topRightY;
    } cases[] = {
        {0, 3, 2, 0, 0, 2, 0},
        {90, 2, 3, 1, 0, 1, 2},
        {180, 3, 2, 2, 1, 0, 1},
        {270, 2, 3, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        RgbImage screen = turnImage(picture, c.rotation);
        ASSERT_EQ(screen.width, c.width);
        ASSERT_EQ(screen.height, c.height);
        EXPECT_EQ(screen.at(c.topLeftX, c.topLeftY)[0], 255);
        EXPECT_EQ(screen.at(c.topRightX, c.topRightY)[1], 255);
        unsigned lit = 0;
        for (uint8_t value : screen.rgb)
            lit += value != 0;
        // Exactly two non-zero channels mean no pixel was duplicated or lost by the turn.
        EXPECT_EQ(lit, 2u);
    }
}

TEST(ScreenImageFiles, FindColourGivesTheBoundingBox) {
    RgbImage image(20, 10);
    const uint8_t yellow[3] = {255, 224, 0};
    for (unsigned y = 3; y <= 6; y++)
        for (unsigned x = 15; x < 20; x++)
            std::copy(yellow, yellow + 3, image.at(x, y));
    // 230 is 6 away from 224, inside the tolerance of 16, so this pixel still counts.
    image.at(15, 3)[1] = 230; // within tolerance
    PixelBox box = findColour(image, yellow, 16);
    ASSERT_TRUE(box.found);
    EXPECT_EQ(box.left, 15u);
    EXPECT_EQ(box.right, 19u);
    EXPECT_EQ(box.top, 3u);
    EXPECT_EQ(box.bottom, 6u);
    // 5 columns times 4 rows.
    EXPECT_EQ(box.count, 20u);
    EXPECT_FALSE(findColour(RgbImage(4, 4), yellow, 16).found);
}

} // namespace
