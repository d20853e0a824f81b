// glTF's metal-rough materials through the converter and the EKB loader:
// their maps, factors, alpha modes and sidedness arrive as the file gives
// them, and materials of other models stay Phong ones.
#include <png.h>

#include "gltf_files.h"
#include "import_fixture.h"
#include "qel/host/image_encoders.h"
#include "scene_geometry.h"

using namespace QEL;

namespace {

// Each test writes its glTF and images into the member source folder and converts them with
// importFile, which also fills report. It then finds the loaded materials by the names the glTF
// gives them.
class MetalRough : public ImportFixture {
protected:
    // A 2 x 2 RGB PNG of one colour in the source folder.
    void image(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
        // A 2 x 2 picture needs four pixels of three bytes each, so one RGB triple is appended
        // four times. The tests check only which file a map names, so one colour is enough.
        PngImage picture;
        picture.width = picture.height = 2;
        picture.colorType = PNG_COLOR_TYPE_RGB;
        for (int i = 0; i < 4; i++)
            picture.rows.insert(picture.rows.end(), {r, g, b});
        source.write(name, makePng(picture));
    }
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value. Callers follow with ASSERT_NE themselves so that a null material stops the
    // test.
    MaterialAsset* material(SceneAsset* scene, const std::string& id) {
        auto* m = static_cast<MaterialAsset*>(scene->getAsset(ASSET_MATERIAL, String(id.c_str())));
        EXPECT_NE(m, nullptr) << id;
        return m;
    }
    // The attribute's constant value, empty where the material lacks it.
    static std::vector<float> values(MaterialAsset* m, const char* name) {
        // Reads element 0 with as many floats as the attribute has components, so a base colour
        // gives four values and a factor gives one. An empty result marks an attribute that was
        // never written, which the Phong checks depend on.
        Attribute* a = m->getAttribute(name);
        if (!a)
            return {};
        std::vector<float> v(a->getComponentCount());
        a->getValue(0, v.data());
        return v;
    }
    // The id is compared with the image's file name. An unset map gives an empty string, so the
    // comparison fails with a readable value instead of dereferencing null.
    static std::string mapId(MaterialAsset* m, const char* name) {
        TextureAsset* t = m->getMap(name);
        return t ? t->id.getCharString() : "";
    }

    // The converted output goes to the fixture's own directory, so inputs and outputs never share
    // a folder.
    TempDir source;
};

} // namespace

TEST_F(MetalRough, MapsAndFactorsArriveAsTheFileGivesThem) {
    // The images must exist before conversion so that each texture the material names can be
    // found.
    for (const char* name : {"base.png", "mr.png", "bumps.png", "ao.png", "glow.png"})
        image(name, 200, 150, 100);
    // Texture indices follow the order of the w.texture calls (base 0, mr 1, bumps 2, ao 3, glow
    // 4), and the material JSON below refers to them by those numbers.
    GltfFiles::Writer w;
    for (const char* name : {"base.png", "mr.png", "bumps.png", "ao.png", "glow.png"})
        w.texture(name);
    w.draw(GltfFiles::panel(0, 0, 1, 1),
           w.material(R"({"name":"full","pbrMetallicRoughness":{"baseColorFactor":[0.5,0.6,0.7,0.8],
               "baseColorTexture":{"index":0},"metallicFactor":0.25,"roughnessFactor":0.75,
               "metallicRoughnessTexture":{"index":1}},"normalTexture":{"index":2,"scale":0.5},
               "occlusionTexture":{"index":3,"strength":0.3},"emissiveTexture":{"index":4},
               "emissiveFactor":[1,0.5,0.25]})"));
    // The second material gives nothing but a name, so every value it ends up with must come from
    // glTF's defaults.
    w.draw(GltfFiles::panel(2, 0, 3, 1), w.material(R"({"name":"plain"})"));
    SceneAsset* scene = importFile(w.write(source, "maps"));

    MaterialAsset* full = material(scene, "full");
    ASSERT_NE(full, nullptr);
    // Exactly the five images the file names. A repeat of the packed metallic-roughness image
    // would raise this count.
    EXPECT_EQ(full->getMapCount(), 5u);
    EXPECT_EQ(mapId(full, "base_color"), "base.png");
    // glTF packs metallic and roughness into one image: one map, though
    // assimp gives it three times.
    EXPECT_EQ(mapId(full, "metallic_roughness"), "mr.png");
    EXPECT_EQ(mapId(full, "normal"), "bumps.png");
    EXPECT_EQ(mapId(full, "occlusion"), "ao.png");
    EXPECT_EQ(mapId(full, "emissive"), "glow.png");
    // Exact float comparison: the factors must arrive unchanged, with no scaling or conversion on
    // the way.
    EXPECT_EQ(values(full, "base_color"), (std::vector<float>{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(values(full, "metallic"), std::vector<float>{0.25f});
    EXPECT_EQ(values(full, "roughness"), std::vector<float>{0.75f});
    EXPECT_EQ(values(full, "emissive_color"), (std::vector<float>{1, 0.5f, 0.25f}));
    EXPECT_EQ(values(full, "normal_scale"), std::vector<float>{0.5f});
    EXPECT_EQ(values(full, "occlusion_strength"), std::vector<float>{0.3f});
    // Nothing of the Phong model: no roughness image as a gloss map, no
    // shininess made up from the roughness.
    EXPECT_EQ(full->getMap("spec_level"), nullptr);
    EXPECT_EQ(full->getMap("diffuse"), nullptr);
    EXPECT_TRUE(values(full, "specular_power").empty());
    EXPECT_TRUE(values(full, "diffuse_color").empty());
    // The metal-rough path must drop nothing; the report's text is printed only if the check
    // fails.
    EXPECT_TRUE(report.droppedLines().empty()) << report.infoText();
    // The normal map gives its mesh tangents.
    std::vector<WorldTriangle> triangles = worldTriangles(scene, 0);
    ASSERT_FALSE(triangles.empty());
    // A triangle has tangents exactly when its node's first batch uses the normal-mapped material,
    // so the plain panel must have none.
    for (const WorldTriangle& t : triangles)
        EXPECT_EQ(elementOf(t.geometry, TANGENT) != nullptr, t.node->getBatch(0).material == full);

    // glTF's defaults: white, fully metallic and rough, opaque, one-sided.
    MaterialAsset* plain = material(scene, "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getMapCount(), 0u);
    EXPECT_EQ(values(plain, "base_color"), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(values(plain, "metallic"), std::vector<float>{1});
    EXPECT_EQ(values(plain, "roughness"), std::vector<float>{1});
    // Alpha modes are stored as numbers: 0 for OPAQUE, and, as the cases below show, 1 for MASK
    // and 2 for BLEND.
    EXPECT_EQ(values(plain, "alpha_mode"), std::vector<float>{0});
    EXPECT_EQ(values(plain, "double_sided"), std::vector<float>{0});
}

namespace {

// Each vector is the expected attribute value. An empty vector means the attribute must be absent,
// as alpha_cutoff is outside MASK mode.
struct AlphaCase {
    const char* fields; // of the glTF material
    std::vector<float> mode, cutoff, doubleSided;
    const char* changed; // a line of the report, or ""
};

} // namespace

TEST_F(MetalRough, AlphaModeCutoffAndSidednessBecomeAttributes) {
    // MASK without a cutoff gets glTF's default of 0.5, and a cutoff given with OPAQUE is not
    // written. An unknown mode falls back to OPAQUE and adds a line to the report. The sixth case
    // is material m5, which its report line names.
    const AlphaCase cases[] = {
        {"", {0}, {}, {0}, ""},
        {R"("alphaMode":"OPAQUE","alphaCutoff":0.3)", {0}, {}, {0}, ""},
        {R"("alphaMode":"MASK")", {1}, {0.5f}, {0}, ""},
        {R"("alphaMode":"MASK","alphaCutoff":0.25,"doubleSided":true)", {1}, {0.25f}, {1}, ""},
        {R"("alphaMode":"BLEND","doubleSided":true)", {2}, {}, {1}, ""},
        {R"("alphaMode":"CLIP")", {0}, {}, {0}, "material 'm5': alpha mode 'CLIP' taken as OPAQUE"},
    };
    GltfFiles::Writer w;
    for (const AlphaCase& c : cases) {
        // &c - cases is the case's index, so the ids run from m0 to m5. The same index goes into
        // the panel call, giving each case a distinct panel.
        std::string id = "m" + std::to_string(&c - cases);
        // An empty field list adds nothing, so the first case yields {"name":"m0"}. Any other case
        // adds a comma before its fields.
        std::string fields = *c.fields ? std::string(",") + c.fields : "";
        w.draw(GltfFiles::panel((float)(&c - cases), 0, (float)(&c - cases) + 1, 1),
               w.material("{\"name\":\"" + id + "\"" + fields + "}"));
    }
    SceneAsset* scene = importFile(w.write(source, "alpha"));
    for (const AlphaCase& c : cases) {
        std::string id = "m" + std::to_string(&c - cases);
        SCOPED_TRACE(id + ": " + c.fields);
        MaterialAsset* m = material(scene, id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(values(m, "alpha_mode"), c.mode);
        EXPECT_EQ(values(m, "alpha_cutoff"), c.cutoff);
        EXPECT_EQ(values(m, "double_sided"), c.doubleSided);
        // Only cases that expect a report line check for it; the others do not require the report
        // to be empty.
        if (*c.changed) {
            EXPECT_TRUE(mentions(report.changedLines(), c.changed)) << report.infoText();
        }
    }
}

// Specular-glossiness glTF and the models of other tools keep the Phong
// conversion; a metal-rough sample gets no Phong maps.
TEST_F(MetalRough, OtherModelsStayPhongAndSamplesKeepTheirModel) {
    // Each import is given its own output name (sg, duck, coat), because all three write into the
    // same fixture directory.
    SceneAsset* specGloss = import("glTF2/BoxTextured-glTF-pbrSpecularGlossiness/BoxTextured.gltf", {}, "sg.EKB");
    MaterialAsset* box = material(specGloss, "Texture");
    ASSERT_NE(box, nullptr);
    // Spec-gloss keeps the Phong shape: a diffuse map and a diffuse colour, but no base colour.
    EXPECT_NE(box->commonMaps.diffuse, nullptr);
    EXPECT_FALSE(values(box, "diffuse_color").empty());
    EXPECT_TRUE(values(box, "base_color").empty());

    SceneAsset* duck = import("Collada/duck.dae", {}, "duck.EKB");
    // Every Collada material must lack metallic, the attribute only a metal-rough material gets.
    for (unsigned i = 0; i < duck->getAssetCount(ASSET_MATERIAL); i++) {
        auto* m = static_cast<MaterialAsset*>(duck->getAsset(ASSET_MATERIAL, i));
        EXPECT_TRUE(values(m, "metallic").empty());
    }

    SceneAsset* coat = import("glTF2/ClearCoat-glTF/ClearCoatTest.gltf", {}, "coat.EKB");
    // Normal maps are counted across all materials, so the test requires at least one without
    // fixing which material holds it. Each material must still have a four-component base colour
    // and no spec_level or bump map.
    unsigned normalMapped = 0;
    for (unsigned i = 0; i < coat->getAssetCount(ASSET_MATERIAL); i++) {
        auto* m = static_cast<MaterialAsset*>(coat->getAsset(ASSET_MATERIAL, i));
        SCOPED_TRACE(m->id.getCharString());
        EXPECT_EQ(values(m, "base_color").size(), 4u);
        EXPECT_EQ(m->getMap("spec_level"), nullptr);
        EXPECT_EQ(m->getMap("bump"), nullptr);
        normalMapped += m->getMap("normal") != nullptr;
    }
    EXPECT_GT(normalMapped, 0u);
}
