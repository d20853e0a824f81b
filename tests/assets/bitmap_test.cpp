/*
 * Tests for the bitmap asset. They cover the data size derived from width, height and pixel
 * format, the per-format bit and byte sizes, refusal of sizes that wrap or exceed limits, row
 * flipping and pixel copying. Each test creates bitmaps directly and releases them itself. The
 * object monitor then confirms that nothing survives, or that a refused creation made no object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qel/assets/bitmap2d_asset.h"
#include "qel/exceptions/exception.h"
#include "qel/system/object_monitor.h"
#include "test_support.h"

using namespace QEL;

// One expected byte count for a given width, height and format.
struct SizeCase {
    unsigned width, height;
    GLenum format;
    unsigned dataSize;
};

TEST(Bitmap2DAsset, DataSizeFollowsThePixelFormat) {
    // ETC1 stores 4x4 blocks of 8 bytes, so dimensions round up to whole blocks: 8x6 is 2x2 blocks
    // = 32 bytes, 5x4 is 2x1 = 16, and even 1x1 takes one block of 8. Uncompressed sizes are width
    // * height * bytes per pixel, for example 3x3 RGB = 27.
    const SizeCase cases[] = {
        {3, 3, GL_RGB, 27},           {3, 1, GL_LUMINANCE, 3},      {2, 2, GL_RGBA, 16},
        {4, 4, GL_ETC1_RGB8_OES, 8},  {8, 6, GL_ETC1_RGB8_OES, 32}, {1, 1, GL_ETC1_RGB8_OES, 8},
        {5, 4, GL_ETC1_RGB8_OES, 16}, {0, 7, GL_RGB, 0},
    };
    for (const SizeCase& c : cases) {
        Bitmap2DAsset* b = Bitmap2DAsset::create(c.width, c.height, c.format);
        EXPECT_EQ(b->getDataSize(), c.dataSize) << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(b->getWidth(), c.width);
        EXPECT_EQ(b->getHeight(), c.height);
        EXPECT_EQ(b->getPixelFormat(), c.format);
        EXPECT_EQ(b->getType(), 1);
        EXPECT_STREQ(b->getClassName().getCharString(), "Bitmap2DAsset");
        b->release();
    }
    EXPECT_FALSE(ObjectMonitor::anyAlive());
}

TEST(Bitmap2DAsset, PixelFormatTable) {
    EXPECT_EQ(Bitmap2DAsset::getBitSizeOfPixelFormat(GL_RGB), 24u);
    EXPECT_EQ(Bitmap2DAsset::getBitSizeOfPixelFormat(GL_RGBA), 32u);
    EXPECT_EQ(Bitmap2DAsset::getBitSizeOfPixelFormat(GL_LUMINANCE), 8u);
    // ETC1's 4 bits per pixel is a whole number of bits but not of bytes, so asking for its byte
    // size is refused.
    EXPECT_EQ(Bitmap2DAsset::getBitSizeOfPixelFormat(GL_ETC1_RGB8_OES), 4u);
    EXPECT_EQ(Bitmap2DAsset::getByteSizeOfPixelFormat(GL_RGB), 3u);
    EXPECT_EQ(Bitmap2DAsset::getByteSizeOfPixelFormat(GL_RGBA), 4u);
    EXPECT_EQ(Bitmap2DAsset::getByteSizeOfPixelFormat(GL_LUMINANCE), 1u);
    EXPECT_EQ(messageOf([] { Bitmap2DAsset::getByteSizeOfPixelFormat(GL_ETC1_RGB8_OES); }),
              "Bitmap2DAsset::getByteSizeOfPixelFormat: Pixel format does not align on byte boundaries");
    // A format absent from the table is refused by both lookups.
    EXPECT_EQ(messageOf([] { Bitmap2DAsset::getBitSizeOfPixelFormat(0x1906); }), "Unknown pixel format");
    EXPECT_EQ(messageOf([] { Bitmap2DAsset::getByteSizeOfPixelFormat(0x1906); }), "Unknown pixel format");
}

// 65536 x 65536 x 4 and 0x80000000 x 2 both wrap to 0 in 32 bits. 16385 x 1 RGB is only 49155
// bytes yet is refused, and 16384 x 16384 x 4 is refused without wrapping. The four-argument
// create takes an explicit data size. None of these may create an object, and computeDataSize must
// return the unwrapped 2^34.
TEST(Bitmap2DAsset, RefusedSizesAllocateNothing) {
    unsigned created = ObjectMonitor::getCreatedObjectCount();
    EXPECT_EQ(messageOf([] { Bitmap2DAsset::create(2, 2, 0x1906); }), "Unknown pixel format");
    // Sizes whose 32-bit product wraps to something small, and sizes beyond the limits.
    EXPECT_EQ(messageOf([] { Bitmap2DAsset::create(65536, 65536, GL_RGBA); }),
              "Out of memory when allocating memory for bitmap");
    EXPECT_EQ(messageOf([] { Bitmap2DAsset::create(0x80000000u, 2, GL_LUMINANCE); }),
              "Out of memory when allocating memory for bitmap");
    EXPECT_EQ(messageOf([] { Bitmap2DAsset::create(16385, 1, GL_RGB); }),
              "Out of memory when allocating memory for bitmap");
    EXPECT_EQ(messageOf([] { Bitmap2DAsset::create(16384, 16384, GL_RGBA); }),
              "Out of memory when allocating memory for bitmap");
    EXPECT_EQ(messageOf([] { Bitmap2DAsset::create(1, 1, 0xFFFFFFFFu, GL_RGB); }),
              "Out of memory when allocating memory for bitmap");
    EXPECT_EQ(ObjectMonitor::getCreatedObjectCount(), created);
    EXPECT_EQ(Bitmap2DAsset::computeDataSize(65536, 65536, GL_RGBA), 1ull << 34);
}

TEST(Bitmap2DAsset, FlipYSwapsRowsAndKeepsTheMiddle) {
    // The row stride is 2 * 3 = 6 bytes. Odd heights have a middle row that must stay put, and a
    // second flip restores the original.
    for (unsigned height : {1u, 2u, 3u, 4u}) {
        Bitmap2DAsset* b = Bitmap2DAsset::create(2, height, GL_RGB);
        std::vector<uint8_t> original(b->getDataSize());
        for (size_t i = 0; i < original.size(); i++)
            original[i] = (uint8_t)i;
        b->setData(original.data());
        b->flipY();
        const uint8_t* p = (const uint8_t*)b->getPixels();
        for (unsigned y = 0; y < height; y++)
            EXPECT_EQ(memcmp(p + y * 6, original.data() + (height - 1 - y) * 6, 6), 0) << "height " << height;
        b->flipY();
        EXPECT_EQ(memcmp(p, original.data(), original.size()), 0);
        b->release();
    }
}

TEST(Bitmap2DAsset, FlipYRefusals) {
    Bitmap2DAsset* etc = Bitmap2DAsset::create(4, 4, GL_ETC1_RGB8_OES);
    // The 0x5A fill must survive the refused flip unchanged.
    memset(etc->getPixels(), 0x5A, etc->getDataSize());
    try {
        etc->flipY();
        ADD_FAILURE() << "flipY on ETC1 did not throw";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage().getCharString(), "Bitmap2DAsset::flipY() not supported for ETC bitmaps");
    }
    for (unsigned i = 0; i < etc->getDataSize(); i++)
        ASSERT_EQ(((uint8_t*)etc->getPixels())[i], 0x5A);
    etc->release();

    // An explicit data size with an unlisted format leaves no row size to flip by.
    Bitmap2DAsset* odd = Bitmap2DAsset::create(2, 2, 4, 0x1906);
    EXPECT_THROW(odd->flipY(), Exception);
    odd->release();
    // Fewer bytes than the rows claim must not be flipped past the buffer.
    Bitmap2DAsset* small = Bitmap2DAsset::create(4, 4, 8, GL_RGBA);
    EXPECT_THROW(small->flipY(), Exception);
    small->release();
}

TEST(Bitmap2DAsset, SetDataCopiesExactlyDataSize) {
    // With an explicit size of 5, setData copies 5 bytes whatever 3x3 would suggest, and the
    // unlisted format is kept as given.
    Bitmap2DAsset* b = Bitmap2DAsset::create(3, 3, 5, 0x1906);
    EXPECT_EQ(b->getPixelFormat(), 0x1906u);
    uint8_t source[5] = {1, 2, 3, 4, 5};
    b->setData(source);
    EXPECT_EQ(memcmp(b->getPixels(), source, 5), 0);
    try {
        b->setData(nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage().getCharString(), "setData(): newPixels was NULL");
    }
    b->release();
    EXPECT_FALSE(ObjectMonitor::anyAlive());
}
