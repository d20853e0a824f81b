// Lights of FBX and glTF files arrive in their formats' units (a
// modeller's 1000 W lamp, candela and lux) and leave in the engine's range;
// formats that already give 0..1 colours keep them. Real conversions of
// sample files and of generated glTF, loaded back through the proxy.
#include <cmath>
#include <fstream>

#include "generated_files.h"
#include "import_fixture.h"
#include "scene_geometry.h"

using namespace QEL;

namespace {

struct LightCase {
    const char* model; // under MODELS, or "generated.gltf" (lightsGltf)
    const char* light;
    float color[3];    // as loaded
    // As loaded; NaN for a term that must be positive, whatever its value.
    float attenuation[3];
    float tolerance;   // relative
    // At the model's vertex nearest the light, the light is at most 1 and
    // at least this much (a face may come nearer than its vertices); 0
    // leaves it unchecked.
    float nearest;
};

// One triangle (0,0,0), (1,0,0), (0,1,0), a point light of 20 cd in
// (1, 0.5, 0.25) at (0,0,4), a spot light of 30 cd at (0,0,5) and a
// directional light of 3 lux. The brightest where it meets the triangle
// (4, 5, and none) is the directional light: 3 lux against 20/16 and 30/25.
std::string lightsGltf() {
    return R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_lights_punctual"],
"extensions":{"KHR_lights_punctual":{"lights":[
  {"type":"point","color":[1,0.5,0.25],"intensity":20},
  {"type":"spot","intensity":30,"spot":{"innerConeAngle":0.2,"outerConeAngle":0.5}},
  {"type":"directional","intensity":3}]}},
"scene":0,"scenes":[{"nodes":[0,1,2,3]}],
"nodes":[{"mesh":0},{"name":"point","translation":[0,0,4],"extensions":{"KHR_lights_punctual":{"light":0}}},
         {"name":"spot","translation":[0,0,5],"extensions":{"KHR_lights_punctual":{"light":1}}},
         {"name":"sun","extensions":{"KHR_lights_punctual":{"light":2}}}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
"buffers":[{"uri":"triangle.bin","byteLength":68}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":60,"byteLength":6}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
             {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

class LightUnits : public ImportFixture, public testing::WithParamInterface<LightCase> {
protected:
    SceneAsset* convert(const std::string& model) {
        if (model != "generated.gltf")
            return import(model);
        TempDir source;
        source.write("triangle.bin", Generated::triangleBuffer(1));
        source.write("lights.gltf", lightsGltf());
        return importFile(source.path() + "/lights.gltf");
    }
};

std::vector<float> valuesOf(LightAsset* light, const char* name, unsigned count) {
    std::vector<float> v(count, NAN);
    Attribute* a = light->getAttribute(name);
    if (a && a->getComponentCount() == count)
        a->getValue(0, v.data());
    return v;
}

} // namespace

TEST_P(LightUnits, LandInTheEnginesRange) {
    const LightCase& c = GetParam();
    SceneAsset* scene = convert(c.model);
    auto* light = static_cast<LightAsset*>(scene->getAsset(ASSET_LIGHT, String(c.light)));
    ASSERT_NE(light, nullptr);
    std::vector<float> color = valuesOf(light, "color", 3), attenuation = valuesOf(light, "attenuation", 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(color[i], c.color[i], c.tolerance * std::max(1e-6f, std::fabs(c.color[i]))) << "colour " << i;
        if (std::isnan(c.attenuation[i]))
            EXPECT_GT(attenuation[i], 0) << "attenuation " << i;
        else
            EXPECT_NEAR(attenuation[i], c.attenuation[i], c.tolerance * std::fabs(c.attenuation[i]))
                << "attenuation " << i;
    }
    if (c.nearest == 0)
        return;
    NodeAsset* holder = nullptr;
    for (unsigned n = 0; n < scene->getAssetCount(ASSET_NODE); n++) {
        auto* node = static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, n));
        for (unsigned i = 0; i < node->getLightCount(); i++)
            holder = node->getLight(i) == light ? node : holder;
    }
    ASSERT_NE(holder, nullptr);
    float d = 1e30f;
    std::vector<WorldTriangle> triangles = worldTriangles(scene, 0);
    vec3 at = holder->getAbsolutePosition();
    for (const WorldTriangle& t : triangles)
        for (const WorldVertex& v : t.corners)
            d = std::min(d, (v.position - at).length());
    float strength = *std::max_element(color.begin(), color.end()) /
                     (attenuation[0] + attenuation[1] * d + attenuation[2] * d * d);
    EXPECT_LE(strength, 1.001f) << "at " << d;
    EXPECT_GE(strength, c.nearest) << "at " << d;
}

// FBX: assimp gives colour x Intensity / 100 and 2 / DecayStart^2 (or
// 2 / DecayStart for linear decay); after the conversion the brightest
// light of a scene is 1 at its distance from the model, with the same kind
// of falloff, and the others keep their ratio to it. glTF: intensities in
// candela over metres squared and in lux, by hand from the rule. Collada
// and ASE: as the file gives them, an ambient light with its ambient colour.
const float ANY = NAN;
INSTANTIATE_TEST_SUITE_P(
    Formats, LightUnits,
    testing::Values(
        // Blender 2.9's 1000 W lamp, 1000 as assimp delivers it.
        LightCase{"FBX/animation_with_skeleton.fbx", "Light", {1, 1, 1}, {0, 0, ANY}, 1e-4f, 0.5f},
        LightCase{"FBX/huesitos.fbx", "Lamp", {1, 1, 1}, {0, ANY, 0}, 1e-4f, 0.5f},
        LightCase{"FBX/global_settings.fbx", "Lamp", {1, 1, 1}, {0, 0, ANY}, 1e-4f, 0.25f},
        LightCase{"generated.gltf", "point", {20 / 16.0f / 3, 10 / 16.0f / 3, 5 / 16.0f / 3}, {0, 0, 1 / 16.0f}, 1e-4f, 0},
        LightCase{"generated.gltf", "spot", {30 / 25.0f / 3, 30 / 25.0f / 3, 30 / 25.0f / 3}, {0, 0, 1 / 25.0f}, 1e-4f, 0},
        LightCase{"generated.gltf", "sun", {1, 1, 1}, {1, 0, 0}, 1e-4f, 0},
        LightCase{"Collada/lights.dae", "Lamp", {1, 1, 1}, {1, 0, 0.00111109f}, 1e-4f, 0},
        LightCase{"Collada/lights.dae", "Hemi", {1, 1, 1}, {1, 0, 0}, 1e-4f, 0},
        LightCase{"ASE/anim2.ASE", "Sky01", {0.95f, 0.95f, 1}, {0, 1, 0}, 1e-4f, 0}),
    [](const testing::TestParamInfo<LightCase>& info) {
        std::string name = std::string(info.param.model) + "_" + info.param.light;
        for (char& c : name)
            if (!isalnum((unsigned char)c))
                c = '_';
        return name;
    });

// FBX keeps the scene's ambient colour among its global settings: it
// becomes an ambient light of the root node. The sample's own is black,
// and is set here.
TEST_F(LightUnits, FbxAmbientColourBecomesAnAmbientLight) {
    std::ifstream in(MODELS + "FBX/cubes_with_names.fbx", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string black = "P: \"AmbientColor\", \"ColorRGB\", \"Color\", \"\",0,0,0";
    size_t at = text.find(black);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, black.size(), "P: \"AmbientColor\", \"ColorRGB\", \"Color\", \"\",0.2,0.3,0.4");
    TempDir source;
    source.write("cubes.fbx", text);
    SceneAsset* scene = importFile(source.path() + "/cubes.fbx");
    auto* ambient = static_cast<LightAsset*>(scene->getAsset(ASSET_LIGHT, String("ambient")));
    ASSERT_NE(ambient, nullptr);
    EXPECT_EQ(ambient->getLightType(), AMBIENT);
    std::vector<float> color = valuesOf(ambient, "color", 3);
    EXPECT_NEAR(color[0], 0.2f, 1e-6f);
    EXPECT_NEAR(color[1], 0.3f, 1e-6f);
    EXPECT_NEAR(color[2], 0.4f, 1e-6f);
    auto* root = static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, String("RootNode")));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getLightCount(), 1u);
    EXPECT_EQ(root->getLight(0), ambient);
}
