// Sample files seen as their authors set them up: their own lights light
// the model without burning it white.
#include <cmath>

#include "scene_fixture.h"
#include "view_fixture.h"

using namespace QEL;

namespace {

// Pixels of the frame that are not the background.
unsigned modelPixels(const std::vector<unsigned char>& rgb) {
    unsigned count = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        bool background = true;
        for (int c = 0; c < 3; c++)
            background = background && std::abs(rgb[i + c] - (int)std::lround(QelView::BACKGROUND[c] * 255)) <= 2;
        count += background ? 0 : 1;
    }
    return count;
}

class SceneLights : public ViewFixture, public testing::WithParamInterface<const char*> {};

} // namespace

// Blender's FBX lamps arrive from assimp at 1000 times the colour or with a
// falloff that leaves them far above 1 at the model.
TEST_P(SceneLights, LightTheModelWithoutBurningItWhite) {
    QelView::ViewerScene& v = viewModel(GetParam());
    ASSERT_FALSE(v.renderer.getLights().empty());
    v.selectCamera(v.getCameraCount() - 1);
    v.render(0);
    std::vector<unsigned char> rgb = frame();
    unsigned model = modelPixels(rgb), white = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        white += rgb[i] >= 250 && rgb[i + 1] >= 250 && rgb[i + 2] >= 250 ? 1 : 0;
    EXPECT_GT(model, WIDTH * HEIGHT / 100);
    EXPECT_LT(white, model / 10) << white << " white pixels of " << model;
}

INSTANTIATE_TEST_SUITE_P(Samples, SceneLights,
                         testing::Values("FBX/animation_with_skeleton.fbx", "FBX/huesitos.fbx",
                                         "FBX/global_settings.fbx"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });
