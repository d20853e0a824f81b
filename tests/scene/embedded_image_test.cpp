/*
 * Tests loading scenes whose bitmaps are embedded image bytes. Each test builds an EKBScene with
 * withImages, loads it through the SceneFixture helpers load or loadFailure, and checks the
 * resulting Bitmap2DAsset objects or the failure message. The node that withImages appends lets a
 * test check that reading carried on correctly after the images. The PKM tests compile only when
 * QEL_HAVE_ETC1 is defined.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image_bytes.h"
#include "scene_fixture.h"

using namespace QEL;

namespace {

class EmbeddedImage : public SceneFixture {};

Bitmap2DAsset* bitmap(SceneAsset* scene, const char* id) {
    // dynamic_cast yields null when the found asset is not a Bitmap2DAsset, so callers ASSERT_NE
    // on the result before dereferencing it.
    return dynamic_cast<Bitmap2DAsset*>(scene->getAsset(ASSET_BITMAP2D, String(id)));
}

// A record after the images proves the stream was left at their end.
EKBScene withImages(const std::string& sceneId, std::vector<std::pair<std::string, std::vector<unsigned char>>> images) {
    EKBScene s;
    s.id = sceneId;
    for (auto& i : images)
        s.bitmaps.push_back({i.first, i.first + " name", EKBFormat::BITMAP_EMBEDDED, "", i.second});
    s.nodes.push_back(leaf("after"));
    return s;
}

} // namespace

#ifdef QEL_HAVE_ETC1
TEST_F(EmbeddedImage, PngJpegAndPkmDecodeThroughTheWindow) {
    std::vector<unsigned char> rgb;
    for (unsigned y = 0; y < 8; y++)
        for (unsigned x = 0; x < 8; x++) {
            // Red is x*32 and green is y*32, giving 0 to 224 across the 8x8 grid, with blue fixed
            // at 128; every pixel differs, so a swapped row or channel fails the memcmp.
            rgb.push_back((unsigned char)(x * 32));
            rgb.push_back((unsigned char)(y * 32));
            rgb.push_back(128);
        }
    std::vector<unsigned char> pkm = QELTest::makePkm(8, 8, rgb);
    // The JPEG uses a solid colour because lossy coding would smear a gradient, and its channels
    // are then only checked to within 3.
    SceneAsset* scene = load(withImages("img", {{"png", QELTest::makePng(8, 8, rgb)},
                                                {"jpeg", QELTest::makeJpeg(8, 8, QELTest::solid(8, 8, 200, 100, 50))},
                                                {"pkm", pkm}}));
    Bitmap2DAsset* png = bitmap(scene, "png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->getWidth(), 8u);
    EXPECT_EQ(png->getPixelFormat(), (GLenum)GL_RGB);
    EXPECT_EQ(std::memcmp(png->getPixels(), rgb.data(), rgb.size()), 0);
    EXPECT_EQ(std::string(png->name.getCharString()), "png name");

    Bitmap2DAsset* jpeg = bitmap(scene, "jpeg");
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->getHeight(), 8u);
    const unsigned char* p = (const unsigned char*)jpeg->getPixels();
    EXPECT_NEAR(p[0], 200, 3);
    EXPECT_NEAR(p[1], 100, 3);
    EXPECT_NEAR(p[2], 50, 3);

    Bitmap2DAsset* etc = bitmap(scene, "pkm");
    ASSERT_NE(etc, nullptr);
    EXPECT_EQ(etc->getPixelFormat(), (GLenum)GL_ETC1_RGB8_OES);
    // An 8x8 ETC1 image is four 4x4 blocks of 8 bytes, so the 48-byte PKM file minus its 16-byte
    // header leaves 32 bytes, which the asset must hold unchanged.
    ASSERT_EQ(etc->getDataSize(), pkm.size() - 16);
    EXPECT_EQ(std::memcmp(etc->getPixels(), pkm.data() + 16, etc->getDataSize()), 0);
    // Only the "after" node exists, so a count of 1 shows that node was read once all three images
    // had been consumed.
    EXPECT_EQ(scene->getAssetCount(ASSET_NODE), 1u);
}
#endif

#ifdef QEL_HAVE_ETC1
TEST_F(EmbeddedImage, AnImageReadingPastItsSizeFails) {
    std::vector<unsigned char> pkm = QELTest::makePkm(8, 8, QELTest::solid(8, 8, 1, 2, 3));
    // Keeps the 16-byte header, which still claims 8x8, but only 8 of the 32 block bytes it
    // promises.
    pkm.resize(16 + 8);
    std::string message = loadFailure(EKBWriter::write(withImages("cut", {{"pkm", pkm}})));
    // The PKM decoder checks the window's remaining length before it reads,
    // so it refuses the image before the window would have to.
    EXPECT_TRUE(message.find("Trying to read outside of stream") != std::string::npos ||
                message.find("Unexpected end of PKM data") != std::string::npos)
        << message;
}
#endif

TEST_F(EmbeddedImage, TwoScenesWithTheSameBitmapIdKeepSeparateBitmaps) {
    // The scenes differ in id and file name, so their descriptors come out as "a.tex" and "b.tex"
    // and the two bitmaps are not shared.
    SceneAsset* a = load(withImages("a", {{"tex", QELTest::makePng(2, 2, QELTest::solid(2, 2, 255, 0, 0))}}), "a.EKB");
    SceneAsset* b = load(withImages("b", {{"tex", QELTest::makePng(2, 2, QELTest::solid(2, 2, 0, 0, 255))}}), "b.EKB");
    Bitmap2DAsset* ba = bitmap(a, "tex");
    Bitmap2DAsset* bb = bitmap(b, "tex");
    EXPECT_NE(ba, bb);
    // Scene a is solid red, so byte 0 is 255; scene b is solid blue, so byte 2 is 255.
    EXPECT_EQ(((unsigned char*)ba->getPixels())[0], 255);
    EXPECT_EQ(((unsigned char*)bb->getPixels())[2], 255);
    EXPECT_EQ(std::string(ba->descriptor.getCharString()), "a.tex");
}

TEST_F(EmbeddedImage, ASecondLoadAnsweredByTheCacheStaysAligned) {
    EKBScene s = withImages("same", {{"one", QELTest::makePng(2, 2, QELTest::solid(2, 2, 1, 1, 1))},
                                     {"two", QELTest::makeJpeg(8, 8, QELTest::solid(8, 8, 9, 9, 9))}});
    SceneAsset* first = load(s, "first.EKB");
    SceneAsset* second = load(s, "second.EKB");
    EXPECT_NE(first, second);
    // The same scene loaded under two file names yields the same bitmap pointer, meaning the
    // second load was served from the cache; the node checks show its embedded bytes were still
    // stepped over.
    EXPECT_EQ(bitmap(first, "one"), bitmap(second, "one"));
    EXPECT_EQ(second->getAssetCount(ASSET_NODE), 1u);
    EXPECT_EQ(std::string(second->getAsset(ASSET_NODE, 0u)->id.getCharString()), "after");
}

TEST_F(EmbeddedImage, UndecodableBytesAreSkippedOnFailure) {
    // Eight arbitrary bytes that no image decoder accepts; the message names the asset by its
    // descriptor, scene id dot bitmap id.
    std::string message = loadFailure(EKBWriter::write(withImages("junk", {{"junk", {1, 2, 3, 4, 5, 6, 7, 8}}})));
    EXPECT_NE(message.find("Proxy could not load the BITMAP2D asset: 'junk.junk'"), std::string::npos) << message;
}
