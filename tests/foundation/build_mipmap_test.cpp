/*
 * Tests build_mipmap, upload_mipmap_chain and the GL enum helpers. build_mipmap takes width and
 * height by reference, shrinks them to the next level's size and points data at a new buffer
 * holding that level, which run copies out and frees with delete[]. Results are checked byte for
 * byte against expectedLevel, a plain restatement of the 2x2 box filter, over random images of
 * many shapes and over hand-worked cases, and refused inputs must leave all three arguments as
 * they were. upload_mipmap_chain is driven with a recording callback to check each level's number,
 * size and bytes down to 1x1, and that an exception thrown by the callback comes out of the call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/common/build_mipmaps.h"
#include "graphics/opengl2.0/gl_enums.h"
#include "qel/exceptions/exception.h"

using namespace QELImpl;

namespace {

// The averaging rule written out per destination byte: source pixels
// (2x, 2y), (2x + dx, 2y), (2x + dx, 2y + dy), (2x, 2y + dy) with dx = 1
// when the source is wider than 1 and dy = 1 when it is taller than 1.
std::vector<uint8_t> expectedLevel(const std::vector<uint8_t>& src, unsigned w, unsigned h, unsigned bpp) {
    // Halving rounds down but never below 1: 5 gives 2, 1 stays 1.
    unsigned nw = w / 2 ? w / 2 : 1, nh = h / 2 ? h / 2 : 1;
    // dx or dy is 0 for a 1-pixel dimension, so that column or row is read twice instead of past
    // the edge; for 1x7, dx = 0.
    unsigned dx = w > 1, dy = h > 1;
    std::vector<uint8_t> out;
    for (unsigned y = 0; y < nh; y++)
        for (unsigned x = 0; x < nw; x++)
            for (unsigned c = 0; c < bpp; c++) {
                // src.at checks bounds, so an index error in the rule itself throws instead of
                // reading past the image.
                auto at = [&](unsigned sx, unsigned sy) { return (unsigned)src.at((sy * w + sx) * bpp + c); };
                // Four bytes sum to at most 1020, and dividing by 4 truncates, so 7 gives 1.
                unsigned sum = at(2 * x, 2 * y) + at(2 * x + dx, 2 * y) + at(2 * x + dx, 2 * y + dy) +
                               at(2 * x, 2 * y + dy);
                out.push_back((uint8_t)(sum / 4));
            }
    return out;
}

// After build_mipmap, w and h hold the new level's size and data points at the new buffer, which
// is copied into the result and then freed here.
std::vector<uint8_t> run(std::vector<uint8_t>& src, unsigned& w, unsigned& h, GLenum format) {
    void* data = src.data();
    build_mipmap(w, h, format, data);
    unsigned bpp = format == GL_RGB ? 3 : 4;
    std::vector<uint8_t> out((uint8_t*)data, (uint8_t*)data + (size_t)w * h * bpp);
    delete[] (uint8_t*)data;
    return out;
}

TEST(BuildMipmap, MatchesTheAveragingRuleByteForByte) {
    // A fixed seed makes every failing size reproduce with the same bytes.
    std::mt19937 random(7);
    // Odd sizes drop their last row or column; {18, 4}, {20, 3}, {22, 2} and {24, 5} give
    // destination rows of 9, 10, 11 and 12 pixels, leaving 1, 2, 3 and 0 after groups of four, and
    // 1026 gives 513.
    const unsigned sizes[][2] = {{2, 2}, {4, 4}, {3, 3}, {5, 3}, {7, 1}, {1, 7}, {1, 2}, {2, 1}, {3, 1},
                                 {1, 3}, {9, 6}, {16, 8}, {13, 17}, {64, 1}, {1, 64}, {255, 3},
                                 // vector steps of four destination pixels and every tail after them
                                 {18, 4}, {20, 3}, {22, 2}, {24, 5}, {40, 2}, {1026, 3}};
    for (GLenum format : {GL_RGB, GL_RGBA}) {
        unsigned bpp = format == GL_RGB ? 3 : 4;
        for (const auto& size : sizes) {
            unsigned w = size[0], h = size[1];
            std::vector<uint8_t> src((size_t)w * h * bpp);
            for (uint8_t& b : src)
                b = (uint8_t)random();
            std::vector<uint8_t> expected = expectedLevel(src, w, h, bpp);
            unsigned nw = w, nh = h;
            // The copy is taken before run so the source can be checked afterwards for untouched
            // bytes.
            std::vector<uint8_t> copy = src;
            EXPECT_EQ(run(src, nw, nh, format), expected) << w << "x" << h << " bpp " << bpp;
            EXPECT_EQ(nw, w / 2 ? w / 2 : 1);
            EXPECT_EQ(nh, h / 2 ? h / 2 : 1);
            EXPECT_EQ(src, copy) << "the source is left alone";
        }
    }
}

TEST(BuildMipmap, WorkedExamples) {
    struct Case {
        unsigned w, h;
        GLenum format;
        std::vector<uint8_t> src, expected;
        unsigned nw, nh;
    } cases[] = {
        // Four pixels of 0, 4, 8 and 12 average to 6 in every lane.
        {2, 2, GL_RGBA, {0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12}, {6, 6, 6, 6}, 1, 1},
        // Sums are cut down to a multiple of 4: 7 / 4 = 1, 1023 / 4 = 255, 3 / 4 = 0.
        {2, 2, GL_RGB, {1, 255, 0, 2, 255, 1, 2, 255, 1, 2, 255, 1}, {1, 255, 0}, 1, 1},
        // 4x1 RGB: each 2x1 pixel averages two horizontal neighbours counted twice.
        {4, 1, GL_RGB, {10, 20, 30, 11, 21, 31, 100, 0, 200, 103, 2, 201}, {10, 20, 30, 101, 1, 200}, 2, 1},
        // 3 wide becomes 1 wide from columns 0 and 1; the third is dropped.
        {3, 1, GL_RGB, {8, 8, 8, 16, 16, 16, 255, 255, 255}, {12, 12, 12}, 1, 1},
        // 1 wide: the same column twice, never past the row.
        {1, 2, GL_RGBA, {0, 40, 80, 120, 4, 44, 84, 124}, {2, 42, 82, 122}, 1, 1},
    };
    // In the 4x1 case dy is 0: (10 + 11 + 11 + 10) / 4 = 10 and (100 + 103 + 103 + 100) / 4 = 101.
    for (Case& c : cases) {
        unsigned w = c.w, h = c.h;
        EXPECT_EQ(run(c.src, w, h, c.format), c.expected) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.nw);
        EXPECT_EQ(h, c.nh);
    }
}

// Unsupported formats and zero width or height are each refused with their own message.
TEST(BuildMipmap, RefusesOtherFormatsAndEmptyImagesWithoutChangingAnything) {
    uint8_t pixels[16] = {};
    struct Case {
        unsigned w, h;
        GLenum format;
        const char* message;
    } cases[] = {
        {4, 4, GL_LUMINANCE, "Can only build mipmaps for GL_RGB and GL_RGBA textures"},
        {4, 4, GL_ALPHA, "Can only build mipmaps for GL_RGB and GL_RGBA textures"},
        {4, 4, GL_ETC1_RGB8_OES, "Can only build mipmaps for GL_RGB and GL_RGBA textures"},
        {0, 4, GL_RGBA, "Can not build mipmaps for an empty image"},
        {4, 0, GL_RGB, "Can not build mipmaps for an empty image"},
    };
    for (const Case& c : cases) {
        unsigned w = c.w, h = c.h;
        // data points at a stack array; if the call is accepted the test only records the failure
        // and frees nothing.
        void* data = pixels;
        try {
            build_mipmap(w, h, c.format, data);
            ADD_FAILURE() << "accepted";
        } catch (const QEL::Exception& e) {
            EXPECT_STREQ(e.getMessage().getCharString(), c.message);
        }
        // After the throw, the size and the pointer must still be the caller's own values.
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(data, (void*)pixels);
    }
}

TEST(BuildMipmap, ChainUploadsEveryLevelDownToOnePixel) {
    struct Level {
        unsigned level, w, h;
        std::vector<uint8_t> bytes;
    };
    // The callback gets the level number, its size and a pointer to its pixels; the bytes are
    // copied during the call, so the record does not depend on the buffer outliving it.
    auto chain = [](unsigned level, unsigned w, unsigned h, GLenum format, const std::vector<uint8_t>& image) {
        std::vector<Level> levels;
        unsigned bpp = format == GL_RGB ? 3 : 4;
        upload_mipmap_chain(level, w, h, format, image.data(),
                            [&](unsigned l, unsigned lw, unsigned lh, const void* data) {
                                const uint8_t* p = (const uint8_t*)data;
                                levels.push_back({l, lw, lh, std::vector<uint8_t>(p, p + (size_t)lw * lh * bpp)});
                            });
        return levels;
    };
    std::vector<uint8_t> rgba(4 * 4 * 4);
    for (size_t i = 0; i < rgba.size(); i++)
        rgba[i] = (uint8_t)(i * 5);
    // 4x4 yields three levels, 4x4, 2x2 and 1x1, and level 0 is the image exactly as passed in.
    std::vector<Level> levels = chain(0, 4, 4, GL_RGBA, rgba);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].bytes, rgba);
    EXPECT_EQ((std::vector<unsigned>{levels[1].level, levels[1].w, levels[1].h}), (std::vector<unsigned>{1, 2, 2}));
    EXPECT_EQ((std::vector<unsigned>{levels[2].level, levels[2].w, levels[2].h}), (std::vector<unsigned>{2, 1, 1}));
    EXPECT_EQ(levels[1].bytes, expectedLevel(rgba, 4, 4, 4));
    EXPECT_EQ(levels[2].bytes, expectedLevel(levels[1].bytes, 2, 2, 4));

    // A level supplied by a file continues from its own number; 8x2 takes 3 more.
    std::vector<uint8_t> rgb(8 * 2 * 3, 90);
    // Starting at level 2, 8x2 goes to 4x1, 2x1 and 1x1 as levels 3 to 5, and an image that is all
    // 90 averages to 90 at every level.
    levels = chain(2, 8, 2, GL_RGB, rgb);
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[3].level, 5u);
    EXPECT_EQ(levels[3].w, 1u);
    EXPECT_EQ(levels[3].h, 1u);
    EXPECT_EQ(levels[3].bytes, (std::vector<uint8_t>{90, 90, 90}));

    // A 1x1 image has nothing to halve, so only the given level is uploaded.
    EXPECT_EQ(chain(0, 1, 1, GL_RGB, {1, 2, 3}).size(), 1u);

    // A failing upload leaves no generated level behind (the sanitizer build checks).
    int calls = 0;
    // The callback throws on its second call, the first generated level, and the exception must
    // pass out of upload_mipmap_chain.
    EXPECT_THROW(upload_mipmap_chain(0, 4, 4, GL_RGBA, rgba.data(),
                                     [&](unsigned, unsigned, unsigned, const void*) {
                                         if (++calls == 2)
                                             throw QEL::Exception("upload failed");
                                     }),
                 QEL::Exception);
}

TEST(GLEnums, VertexCountsByPrimitiveType) {
    struct Case {
        GLenum type;
        unsigned primitives;
        GLsizei vertices;
    } cases[] = {
        {GL_POINTS, 5, 5},         {GL_LINES, 5, 10},         {GL_LINE_LOOP, 5, 5},     {GL_LINE_STRIP, 5, 6},
        {GL_TRIANGLES, 5, 15},     {GL_TRIANGLE_STRIP, 2, 4}, {GL_TRIANGLE_FAN, 3, 5},  {GL_TRIANGLES, 0, 0},
        {GL_POINTS, 0x7fffffff, 0x7fffffff},
    };
    for (const Case& c : cases) {
        GLsizei count = -1;
        EXPECT_TRUE(vertexCountOf(c.type, c.primitives, count)) << c.type;
        EXPECT_EQ(count, c.vertices) << c.type;
    }
    GLsizei count = 123;
    // Types outside the table are refused.
    EXPECT_FALSE(vertexCountOf(7, 1, count));
    EXPECT_FALSE(vertexCountOf(GL_TRIANGLES + 100, 1, count));
    // Counts that do not fit GLsizei are refused instead of wrapping.
    EXPECT_FALSE(vertexCountOf(GL_TRIANGLES, 0x40000000u, count));
    EXPECT_FALSE(vertexCountOf(GL_TRIANGLE_STRIP, 0x7ffffffeu, count));
    EXPECT_EQ(count, 123);
}

TEST(GLEnums, IndexTypesNamesAndFormats) {
    EXPECT_EQ(indexTypeOfStride(1), (GLenum)GL_UNSIGNED_BYTE);
    EXPECT_EQ(indexTypeOfStride(2), (GLenum)GL_UNSIGNED_SHORT);
    EXPECT_EQ(indexTypeOfStride(4), (GLenum)GL_UNSIGNED_INT);
    // A stride of 3 has no type of its own and falls back to GL_UNSIGNED_BYTE.
    EXPECT_EQ(indexTypeOfStride(3), (GLenum)GL_UNSIGNED_BYTE);
    // Indices 0 to 14 are named, 15 has no name, 16 to 31 map to ATTR0 to ATTR15, and 32 or more
    // give null.
    EXPECT_STREQ(attributeNameOf(0), "POSITION");
    EXPECT_STREQ(attributeNameOf(11), "TEXCOORD7");
    EXPECT_STREQ(attributeNameOf(14), "BLENDWEIGHTS");
    EXPECT_EQ(attributeNameOf(15), nullptr);
    EXPECT_STREQ(attributeNameOf(16), "ATTR0");
    EXPECT_STREQ(attributeNameOf(31), "ATTR15");
    EXPECT_EQ(attributeNameOf(32), nullptr);
    for (GLenum t : {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_FLOAT, GL_FIXED})
        EXPECT_TRUE(isVertexComponentType(t));
    for (GLenum t : {(GLenum)GL_UNSIGNED_SHORT, (GLenum)GL_INT, (GLenum)GL_UNSIGNED_INT, (GLenum)0})
        EXPECT_FALSE(isVertexComponentType(t));
    EXPECT_TRUE(isSamplerType(GL_SAMPLER_2D));
    EXPECT_TRUE(isSamplerType(GL_SAMPLER_CUBE));
    EXPECT_FALSE(isSamplerType(GL_FLOAT_VEC4));
    // Formats without mipmap support report 0 bytes per pixel.
    EXPECT_EQ(mipmapBytesPerPixel(GL_RGB), 3u);
    EXPECT_EQ(mipmapBytesPerPixel(GL_RGBA), 4u);
    EXPECT_EQ(mipmapBytesPerPixel(GL_LUMINANCE), 0u);
}

} // namespace
