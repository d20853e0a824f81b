// qel-import --etc1: opaque colour maps become ETC1 textures that draw as
// their images do; maps with alpha stay as they are.

#include <gtest/gtest.h>

#include <cstdlib>

#include "../import/generated_files.h"
#include "image_pixels.h"
#include "view_fixture.h"

#ifdef QEL_HAVE_ETC1

using namespace QEL;

namespace {

unsigned pkmBitmaps(const EKBScene& scene) {
    unsigned n = 0;
    for (const EKBBitmap& b : scene.bitmaps)
        n += b.image.size() > 4 && std::string(b.image.begin(), b.image.begin() + 4) == "PKM " ? 1 : 0;
    return n;
}

class Etc1 : public ViewFixture {};

} // namespace

TEST_F(Etc1, AnOpaqueColourMapBecomesEveryLevelOfEtc1AndDrawsAsItsImage) {
    const std::string box = MODELS + "glTF2/BoxTextured-glTF/BoxTextured.gltf";
    QelImport::Options etc1;
    etc1.etc1 = true;
    QelImport::Conversion c = QelImport::convertFile(box, etc1);
    // The 211 x 211 logo resized to 256: levels 256 down to 1.
    EXPECT_EQ(pkmBitmaps(c.scene), 9u);
    ASSERT_EQ(c.scene.textures.size(), 1u);
    EXPECT_EQ(c.scene.textures[0].levels.size(), 9u);

    QelView::ViewSettings still;
    still.still = true;
    viewFile(box, still, etc1).render(0);
    std::vector<unsigned char> compressed = frame();
    viewFile(box, still).render(0);
    std::vector<unsigned char> plain = frame();
    // ETC1 is lossy; the frames differ by a few levels on average.
    double difference = 0;
    for (size_t i = 0; i < plain.size(); i++)
        difference += std::abs(plain[i] - compressed[i]);
    EXPECT_LT(difference / plain.size(), 3.0);
}

TEST_F(Etc1, AMapWithAlphaStaysAsItIs) {
    QelImport::Pixels rgba;
    rgba.width = rgba.height = 4;
    rgba.channels = 4;
    for (unsigned i = 0; i < 16; i++)
        rgba.data.insert(rgba.data.end(), {200, 100, 50, (uint8_t)(i * 16)});
    dir.write("tri.bin", Generated::triangleBuffer(1));
    dir.write("alpha.png", QelImport::encodePng(rgba));
    const std::string path = dir.write("tri.gltf", Generated::triangleGltf("tri.bin", "alpha.png"));
    QelImport::Options etc1;
    etc1.etc1 = true;
    QelImport::Conversion c = QelImport::convertFile(path, etc1);
    EXPECT_EQ(pkmBitmaps(c.scene), 0u);
    EXPECT_EQ(c.scene.bitmaps.size(), 1u);
}

#endif
