// Sample files seen as their authors set them up: their own cameras see
// the model, in scaled scenes and animated ones, and their own lights light
// it without burning it white.
#include <cmath>

#include "scene_fixture.h"
#include "view_fixture.h"

using namespace QEL;

namespace {

// Pixels of the frame that are not the background.
unsigned modelPixels(const std::vector<unsigned char>& rgb) {
    // Steps over RGB triples. A pixel is background when every channel is within 2 of
    // QelView::BACKGROUND scaled to bytes and rounded.
    unsigned count = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        bool background = true;
        for (int c = 0; c < 3; c++)
            background = background && std::abs(rgb[i + c] - (int)std::lround(QelView::BACKGROUND[c] * 255)) <= 2;
        count += background ? 0 : 1;
    }
    return count;
}

// A sample model's path below MODELS and the index of the camera to view it through.
struct CameraCase {
    const char* model;
    unsigned camera;
};

class SceneCameras : public ViewFixture, public testing::WithParamInterface<CameraCase> {};

} // namespace

TEST_P(SceneCameras, SeeTheModel) {
    QelView::ViewerScene& v = viewModel(GetParam().model);
    // The renderer must hold more cameras than the index, so a camera the file lacks fails here
    // rather than in selectCamera.
    ASSERT_GT(v.renderer.getCameraCount(), GetParam().camera);
    v.selectCamera(GetParam().camera);
    // Checked at the start and again halfway through the animation, as the cameras in the animated
    // samples move.
    for (float time : {0.0f, v.animationLength * 0.5f}) {
        v.render(time);
        // The bounds centre in view space. Like the two projection entries, it is only printed on
        // failure, next to the eye.
        vec4 centre = v.view * vec4((v.boundsMin.x + v.boundsMax.x) / 2, (v.boundsMin.y + v.boundsMax.y) / 2,
                                    (v.boundsMin.z + v.boundsMax.z) / 2, 1);
        // At least 1 % of the frame, 768 of its 76800 pixels, must differ from the background.
        EXPECT_GT(modelPixels(frame()), WIDTH * HEIGHT / 100)
            << "at " << time << " s, eye " << v.eye.x << " " << v.eye.y << " " << v.eye.z << ", bounds centre in view "
            << centre.x << " " << centre.y << " " << centre.z << ", projection " << v.projection.m[10] << " "
            << v.projection.m[14];
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SceneCameras,
                         testing::Values(CameraCase{"Collada/cube_triangulate.dae", 0},
                                         CameraCase{"Collada/COLLADA.dae", 0}, CameraCase{"Collada/COLLADA.dae", 1},
                                         CameraCase{"3DS/CameraRollAnim.3ds", 0},
                                         CameraCase{"3DS/TargetCameraAnim.3ds", 0},
                                         CameraCase{"3DS/CameraRollAnimWithChildObject.3ds", 0},
                                         CameraCase{"ASE/CameraRollAnim.ase", 0},
                                         CameraCase{"ASE/TargetCameraAnim.ase", 0},
                                         CameraCase{"ASE/CameraRollAnimWithChildObject.ase", 0}),
                         [](const testing::TestParamInfo<CameraCase>& info) {
                             // Test names take only letters, digits and underscores. COLLADA.dae
                             // seen through camera 1 becomes Collada_COLLADA_dae_1.
                             std::string name = info.param.model;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name + "_" + std::to_string(info.param.camera);
                         });

namespace {

class SceneLights : public ViewFixture, public testing::WithParamInterface<const char*> {};

} // namespace

// Blender's FBX lamps arrive from assimp at 1000 times the colour or with a
// falloff that leaves them far above 1 at the model.
TEST_P(SceneLights, LightTheModelWithoutBurningItWhite) {
    QelView::ViewerScene& v = viewModel(GetParam());
    // The renderer must have lights of its own from the file, or there would be nothing of the
    // file's to check.
    ASSERT_FALSE(v.renderer.getLights().empty());
    // The last camera, which is the one it views the model through.
    v.selectCamera(v.getCameraCount() - 1);
    v.render(0);
    std::vector<unsigned char> rgb = frame();
    unsigned model = modelPixels(rgb), white = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        white += rgb[i] >= 250 && rgb[i + 1] >= 250 && rgb[i + 2] >= 250 ? 1 : 0;
    EXPECT_GT(model, WIDTH * HEIGHT / 100);
    // Burnt pixels must stay below a tenth of the model's pixels.
    EXPECT_LT(white, model / 10) << white << " white pixels of " << model;
}

INSTANTIATE_TEST_SUITE_P(Samples, SceneLights,
                         testing::Values("FBX/animation_with_skeleton.fbx", "FBX/huesitos.fbx",
                                         "FBX/global_settings.fbx"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The same renaming as the camera cases, with no camera suffix.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });
