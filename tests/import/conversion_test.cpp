// Conversions of real sample files, loaded back through the proxy on a real
// context and compared with what the files say.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "image_files.h"
#include "import_fixture.h"
#include "qel/assets/bitmap2d_asset.h"
#include "scene_geometry.h"

using namespace QEL;

namespace {

// No members of its own: the tests below use ImportFixture's import, importFile, report, dir,
// proxy and mentions as they are.
class Conversion : public ImportFixture {};

// A triangle as rounded numbers, its corners rotated so that the smallest
// comes first: equal geometry gives equal lists whatever order the file
// keeps its vertices and triangles in.
std::vector<std::array<long, 15>> canonical(const std::vector<WorldTriangle>& triangles) {
    std::vector<std::array<long, 15>> out;
    for (const WorldTriangle& t : triangles) {
        std::array<std::array<long, 5>, 3> c;
        for (int k = 0; k < 3; k++) {
            const WorldVertex& v = t.corners[k];
            // Scaling by 1e4 before rounding keeps four decimals and absorbs float noise between
            // encodings: 0.50004 and 0.49996 both become 5000.
            c[k] = {std::lround(v.position.x * 1e4), std::lround(v.position.y * 1e4), std::lround(v.position.z * 1e4),
                    std::lround(v.uv.x * 1e4), std::lround(v.uv.y * 1e4)};
        }
        // The five-long arrays compare lexicographically (x, then y, z, u, v). The corners are
        // rotated, not sorted, so winding survives: corners B, A, C with A smallest become A, C,
        // B, and a flipped triangle still gives a different row.
        int first = (int)(std::min_element(c.begin(), c.end()) - c.begin());
        std::array<long, 15> row;
        for (int k = 0; k < 3; k++)
            std::copy(c[(first + k) % 3].begin(), c[(first + k) % 3].end(), row.begin() + 5 * k);
        out.push_back(row);
    }
    // Sorting removes the order of the triangles. Duplicates are kept, so the list's size still
    // counts every triangle.
    std::sort(out.begin(), out.end());
    return out;
}

// Copies getDataSize() bytes starting at getPixels(), so comparisons see pixel content rather than
// the asset's pointer.
std::vector<unsigned char> pixelsOf(Bitmap2DAsset* b) {
    const unsigned char* p = static_cast<const unsigned char*>(b->getPixels());
    return std::vector<unsigned char>(p, p + b->getDataSize());
}

} // namespace

// glTF is +Y up by definition; the converted file says so.
TEST_F(Conversion, AGltfSceneLoadsWithItsUpAxis) {
    SceneAsset* scene = import("glTF2/BoxTextured-glTF/BoxTextured.gltf");
    EXPECT_EQ(scene->getUpAxis(), SceneAsset::UP_Y);
    // Besides the loaded axis, the conversion report must keep a line naming it.
    EXPECT_TRUE(mentions(report.keptLines(), "the up axis, +Y"));
}

TEST_F(Conversion, TexturedBoxInEveryGltfVariantGivesTheSameGeometryAndTexture) {
    const char* variants[] = {
        "glTF2/BoxTextured-glTF/BoxTextured.gltf",
        "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
        "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf",
        "glTF2/BoxTextured-glTF-pbrSpecularGlossiness/BoxTextured.gltf",
        "glTF/BoxTextured-glTF/BoxTextured.gltf",
        "glTF/BoxTextured-glTF-Embedded/BoxTextured.gltf",
        "glTF/BoxTextured-glTF-MaterialsCommon/BoxTextured.gltf",
    };
    std::vector<std::array<long, 15>> reference;
    std::vector<unsigned char> referencePixels;
    for (const char* variant : variants) {
        SCOPED_TRACE(variant);
        std::string name = std::to_string(&variant - variants) + ".EKB";
        SceneAsset* scene = import(variant, QelImport::Options(), name);
        // worldTriangles gives the scene's triangles as positions and texture coordinates;
        // canonical makes the comparison blind to vertex and triangle order.
        std::vector<std::array<long, 15>> triangles = canonical(worldTriangles(scene, 0));
        // Six faces of two triangles each.
        EXPECT_EQ(triangles.size(), 12u);
        // An ASSERT returns from the whole test, so a variant without exactly one bitmap stops the
        // remaining variants too.
        ASSERT_EQ(scene->getAssetCount(ASSET_BITMAP2D), 1u);
        auto* bitmap = static_cast<Bitmap2DAsset*>(scene->getAsset(ASSET_BITMAP2D, 0u));
        // 211 x 211, resized to the nearest powers of two.
        EXPECT_EQ(bitmap->getWidth(), 256u);
        EXPECT_EQ(bitmap->getHeight(), 256u);
        // The map reaches the material of the box's batch.
        auto* node = static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, 0u));
        // Walks to the first node that has batches. If none has any, node ends as the last node
        // and the ASSERT below fails.
        for (unsigned n = 0; n < scene->getAssetCount(ASSET_NODE) && node->getBatchCount() == 0; n++)
            node = static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, n));
        ASSERT_EQ(node->getBatchCount(), 1u);
        ASSERT_NE(node->getBatch(0).material, nullptr);
        // The metal-rough variants name it the base colour map.
        MaterialAsset* material = node->getBatch(0).material;
        // Either slot is enough, so the check holds for the specular-glossiness and
        // common-material variants as well as for the metal-rough ones.
        ASSERT_TRUE(material->commonMaps.diffuse || material->getMap("base_color"));
        // The first variant to get here becomes the reference. Every later one must match its
        // geometry and its pixels exactly.
        if (reference.empty()) {
            reference = triangles;
            referencePixels = pixelsOf(bitmap);
            continue;
        }
        // The texture coordinates are inside each row, so this also checks that every variant maps
        // the image the same way.
        EXPECT_EQ(triangles, reference);
        EXPECT_EQ(pixelsOf(bitmap), referencePixels);
    }
}

TEST_F(Conversion, ImageBesideTheModelIsCopiedBesideTheOutputOrEmbedded) {
    SceneAsset* scene = import("glTF2/BoxTextured-glTF/BoxTextured.gltf");
    auto* bitmap = static_cast<Bitmap2DAsset*>(scene->getAsset(ASSET_BITMAP2D, 0u));
    EXPECT_EQ(std::string(bitmap->descriptor.getCharString()), "CesiumLogoFlat.png");
    // The output folder now holds the converted image, not the source's 211 x 211 palette PNG.
    std::string copied = readFile(dir.path() + "/CesiumLogoFlat.png");
    PngImage picture;
    std::string error;
    ASSERT_TRUE(decodePng(copied, picture, error)) << error;
    EXPECT_EQ(picture.width, 256u);
    // A palette PNG, which the engine's decoder refuses, is re-encoded, and
    // resized to powers of two.
    EXPECT_TRUE(mentions(report.changedLines(), "re-encoded as an RGB PNG"));
    EXPECT_TRUE(mentions(report.changedLines(), "resized from 211 x 211 to 256 x 256"));

    QelImport::Options embed;
    embed.embedImages = true;
    // A separate folder keeps this run from touching the file read into copied.
    TempDir other;
    QelImport::Conversion c = QelImport::convertFile(MODELS + "glTF2/BoxTextured-glTF/BoxTextured.gltf", embed);
    QelImport::writeConversion(c, other.path() + "/embedded.EKB");
    // With embedding, no image is left to write beside the output.
    EXPECT_TRUE(c.externalImages.empty());
    ASSERT_EQ(c.scene.bitmaps.size(), 1u);
    EXPECT_EQ(c.scene.bitmaps[0].source, (unsigned)EKBFormat::BITMAP_EMBEDDED);
    // The embedded bytes are the same re-encoded, resized PNG that the first run wrote beside its
    // output.
    EXPECT_EQ(std::string(c.scene.bitmaps[0].image.begin(), c.scene.bitmaps[0].image.end()), copied);
}

TEST_F(Conversion, JpegPassesUnchangedAndATgaBecomesAPng) {
    // teapots.DAE names its image in another folder of the package
    // ("..\\LWO\\LWO2\\MappingModes\\earthSpherical.jpg"): read only where
    // outside paths are allowed.
    QelImport::Options outside;
    outside.allowOutsidePaths = true;
    import("Collada/teapots.DAE", outside, "teapots.EKB");
    // A JPEG is copied byte for byte: no re-encoding.
    EXPECT_EQ(readFile(dir.path() + "/earthSpherical.jpg"), readFile(MODELS + "LWO/LWO2/MappingModes/earthSpherical.jpg"));
    // 3ds Max writes an opacity of 0 that means opaque.
    EXPECT_TRUE(mentions(report.changedLines(), "material '_01___Default': an opacity of 0 taken as opaque"));
    // Without allowOutsidePaths, the same file loses its image and the report says why.
    SceneAsset* confined = import("Collada/teapots.DAE", QelImport::Options(), "confined.EKB");
    EXPECT_TRUE(mentions(report.droppedLines(), "lies outside the model's folder (" + MODELS +
                                                    "LWO/LWO2/MappingModes/earthSpherical.jpg)"));
    // With its only image refused, the scene has no bitmap at all.
    EXPECT_EQ(confined->getAssetCount(ASSET_BITMAP2D), 0u);

    SceneAsset* duck = import("Collada/duck.dae", QelImport::Options(), "duck.EKB");
    // The report names the TGA, while the file written is duckCM.png.
    EXPECT_TRUE(mentions(report.changedLines(), "image './duckCM.tga' of material 'blinn3': TGA written as a PNG"));
    ASSERT_EQ(duck->getAssetCount(ASSET_BITMAP2D), 1u);
    PngImage picture;
    std::string error;
    ASSERT_TRUE(decodePng(readFile(dir.path() + "/duckCM.png"), picture, error)) << error;
    EXPECT_EQ(picture.width, 512u);
}

namespace {

struct GeometryCase {
    const char* model;
    // Compared with GeometryAsset::getPrimitiveType.
    GLenum primitive;      // one of the geometries draws this
    // Looked up with elementOf; a non-null result means the stream is there.
    Semantic semantic;     // and has a stream of this meaning
};

class GeometryKinds : public ImportFixture, public testing::WithParamInterface<GeometryCase> {};

} // namespace

// Every geometry must fit 16-bit indices: at most 65535 vertices and a 2-byte index stride. At
// least one geometry must draw the case's primitive and carry its stream.
TEST_P(GeometryKinds, ReachTheEngineWithTheirStreams) {
    SceneAsset* scene = import(GetParam().model);
    bool found = false;
    for (unsigned i = 0; i < scene->getAssetCount(ASSET_GEOMETRY); i++) {
        auto* g = static_cast<GeometryAsset*>(scene->getAsset(ASSET_GEOMETRY, i));
        EXPECT_LE(g->getVertexCount(), 65535u);
        // An ASSERT here ends the test on the first geometry with another index size.
        ASSERT_EQ(g->getIndexBuffer()->getStride(), 2u);
        if (g->getPrimitiveType() == GetParam().primitive && elementOf(g, GetParam().semantic))
            found = true;
    }
    EXPECT_TRUE(found);
}

// testmixed.obj appears twice, once for its lines and once for its points.
INSTANTIATE_TEST_SUITE_P(
    Samples, GeometryKinds,
    testing::Values(
        // Normals generated for a file that has none.
        GeometryCase{"AMF/test1.amf", GL_TRIANGLES, NORMAL},
        GeometryCase{"OBJ/testmixed.obj", GL_LINES, POSITION}, GeometryCase{"OBJ/testmixed.obj", GL_POINTS, POSITION},
        // A point cloud: vertices without faces.
        GeometryCase{"PLY/points.ply", GL_POINTS, COLOR},
        GeometryCase{"glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_01.gltf", GL_LINES, POSITION},
        GeometryCase{"OBJ/cube_with_vertexcolors.obj", GL_TRIANGLES, COLOR},
        GeometryCase{"Collada/cube_with_2UVs.DAE", GL_TRIANGLES, TEXCOORD1},
        GeometryCase{"STL/Spider_ascii.stl", GL_TRIANGLES, NORMAL},
        GeometryCase{"3DS/cube_with_diffuse_texture.3DS", GL_TRIANGLES, TEXCOORD0}, GeometryCase{"ASE/ThreeCubesGreen.ASE", GL_TRIANGLES, NORMAL},
        GeometryCase{"FBX/box.fbx", GL_TRIANGLES, COLOR}, GeometryCase{"PLY/cube.ply", GL_TRIANGLES, NORMAL}),
    [](const testing::TestParamInfo<GeometryCase>& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'. The index suffix keeps the two testmixed.obj cases apart, as
        // OBJ_testmixed_obj_1 and OBJ_testmixed_obj_2.
        std::string name = info.param.model;
        for (char& c : name)
            if (!isalnum((unsigned char)c))
                c = '_';
        return name + "_" + std::to_string(info.index);
    });

TEST_F(Conversion, VertexColoursAreNormalizedBytes) {
    SceneAsset* scene = import("OBJ/cube_with_vertexcolors.obj");
    auto* g = static_cast<GeometryAsset*>(scene->getAsset(ASSET_GEOMETRY, 0u));
    const VertexElement* color = elementOf(g, COLOR);
    ASSERT_NE(color, nullptr);
    // Four unsigned bytes with normalize set: 0 to 255 read as 0 to 1 in the shader.
    EXPECT_EQ(color->type, (GLenum)GL_UNSIGNED_BYTE);
    EXPECT_EQ(color->components, 4u);
    EXPECT_TRUE(color->normalize);
    // The colours are the file's, as bytes.
    std::set<std::array<int, 4>> expected, seen;
    std::istringstream file(readFile(MODELS + "OBJ/cube_with_vertexcolors.obj"));
    std::string word;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        float x, y, z, r, g, b;
        // Only "v" lines with six numbers count; a plain "v x y z" fails the extraction and is
        // skipped. Alpha is expected to be 255. An r of 0.5 gives lround(127.5) = 128.
        if (fields >> word && word == "v" && fields >> x >> y >> z >> r >> g >> b)
            expected.insert({(int)std::lround(r * 255), (int)std::lround(g * 255), (int)std::lround(b * 255), 255});
    }
    // Reads the colour stream as four bytes a vertex from its start. Sets compare the distinct
    // colours, not which vertex has which.
    const unsigned char* bytes = static_cast<const unsigned char*>(g->getVertexBuffer(color->stream)->getDataPtr());
    for (unsigned v = 0; v < g->getVertexCount(); v++)
        seen.insert({bytes[v * 4], bytes[v * 4 + 1], bytes[v * 4 + 2], bytes[v * 4 + 3]});
    EXPECT_EQ(seen, expected);
}

TEST_F(Conversion, TangentsAndBinormalsComeWithANormalMap) {
    SceneAsset* scene = import("glTF2/ClearCoat-glTF/ClearCoatTest.gltf");
    unsigned mapped = 0, plain = 0;
    for (unsigned n = 0; n < scene->getAssetCount(ASSET_NODE); n++) {
        auto* node = static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, n));
        for (unsigned b = 0; b < node->getBatchCount(); b++) {
            Batch batch = node->getBatch(b);
            // The sample is metal-rough: its normal maps are named "normal".
            bool normalMap = batch.material && batch.material->getMap("normal");
            bool tangents = elementOf(batch.geometry, TANGENT) && elementOf(batch.geometry, BINORMAL);
            // Tangents and binormals come exactly when there is a normal map, never one without
            // the other. The failure message names the geometry.
            EXPECT_EQ(tangents, normalMap) << batch.geometry->id.getCharString();
            (normalMap ? mapped : plain)++;
        }
    }
    // Both kinds of batch must occur, so the equality above is tested in both directions.
    EXPECT_GT(mapped, 0u);
    EXPECT_GT(plain, 0u);
}

TEST_F(Conversion, MeshAboveSixteenBitIndicesIsSplitWithEveryTriangleKept) {
    // A grid of 300 x 300 cells: 90,601 vertices, 180,000 triangles.
    const int cells = 300;
    std::string obj;
    for (int j = 0; j <= cells; j++)
        for (int i = 0; i <= cells; i++)
            obj += "v " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string((i * j) % 7) + "\n";
    for (int j = 0; j < cells; j++)
        for (int i = 0; i < cells; i++) {
            // a is the 1-based index of corner (i, j). Then a + 1 is (i+1, j), a + cells + 1 is
            // (i, j+1) and a + cells + 2 is (i+1, j+1). For i = j = 0 the faces are 1 2 303 and 1
            // 303 302.
            int a = j * (cells + 1) + i + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + cells + 2) + "\n";
            obj += "f " + std::to_string(a) + " " + std::to_string(a + cells + 2) + " " + std::to_string(a + cells + 1) +
                   "\n";
        }
    TempDir source;
    std::string path = source.write("grid.obj", obj);
    // Converted directly rather than through import, so c.report stays at hand for the last check.
    QelImport::Conversion c = QelImport::convertFile(path, QelImport::Options());
    QelImport::writeConversion(c, dir.path() + "/grid.EKB");
    SceneAsset* scene = proxy->getSceneAsset("grid.EKB");
    unsigned geometries = scene->getAssetCount(ASSET_GEOMETRY);
    EXPECT_GE(geometries, 2u);
    for (unsigned i = 0; i < geometries; i++)
        EXPECT_LE(static_cast<GeometryAsset*>(scene->getAsset(ASSET_GEOMETRY, i))->getVertexCount(), 65535u);
    std::vector<WorldTriangle> triangles = worldTriangles(scene, 0);
    // Splitting neither loses nor duplicates a triangle.
    ASSERT_EQ(triangles.size(), 180000u);
    // The same triangles as the file: each cell's two halves are there.
    std::set<std::array<long, 9>> drawn;
    for (const WorldTriangle& t : triangles) {
        // The grid's coordinates are whole numbers, so rounding to integers is exact.
        std::array<long, 9> key;
        for (int k = 0; k < 3; k++) {
            key[k * 3] = std::lround(t.corners[k].position.x);
            key[k * 3 + 1] = std::lround(t.corners[k].position.y);
            key[k * 3 + 2] = std::lround(t.corners[k].position.z);
        }
        drawn.insert(key);
    }
    // Samples every 37th row and 41st column, from (0, 0) up to (287, 296), rather than all 90,000
    // cells.
    for (int j = 0; j < cells; j += 37)
        for (int i = 0; i < cells; i += 41) {
            auto z = [](int x, int y) { return (long)((x * y) % 7); };
            // The key lists the corners in the order the face names them, unrotated, so the split
            // must also keep each triangle's corners in that order.
            std::array<long, 9> first = {i, j, z(i, j), i + 1, j, z(i + 1, j), i + 1, j + 1, z(i + 1, j + 1)};
            EXPECT_TRUE(drawn.count(first)) << i << " " << j;
        }
    // The report gives the same count of geometries as the engine loaded.
    EXPECT_TRUE(mentions(c.report.changedLines(), "split into " + std::to_string(geometries) + " geometries"));
}

TEST_F(Conversion, CamerasAndLightsBecomeAssetsOnTheirNodes) {
    SceneAsset* scene = import("Collada/lights.dae", QelImport::Options(), "lights.EKB");
    // A name absent from the scene reads from the map as a value-initialized LightType.
    std::map<std::string, LightType> types;
    for (unsigned i = 0; i < scene->getAssetCount(ASSET_LIGHT); i++) {
        auto* l = static_cast<LightAsset*>(scene->getAsset(ASSET_LIGHT, i));
        types[l->id.getCharString()] = l->getLightType();
        EXPECT_NE(l->getAttribute("color"), nullptr);
        EXPECT_NE(l->getAttribute("attenuation"), nullptr);
    }
    EXPECT_EQ(types["Lamp"], POINT);
    EXPECT_EQ(types["Sun"], DIRECTIONAL);
    EXPECT_EQ(types["Spot"], SPOT);
    EXPECT_NE(static_cast<LightAsset*>(scene->getAsset(ASSET_LIGHT, String("Spot")))->getAttribute("outer_cone"),
              nullptr);
    // Every light hangs on a node.
    unsigned carried = 0;
    for (unsigned n = 0; n < scene->getAssetCount(ASSET_NODE); n++)
        carried += static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, n))->getLightCount();
    // The lights carried by all nodes together add up to the scene's light count.
    EXPECT_EQ(carried, scene->getAssetCount(ASSET_LIGHT));

    SceneAsset* cameras = import("Collada/cameras.dae", QelImport::Options(), "cameras.EKB");
    ASSERT_EQ(cameras->getAssetCount(ASSET_CAMERA), 3u);
    auto* camera = static_cast<CameraAsset*>(cameras->getAsset(ASSET_CAMERA, String("Camera")));
    float fov = 0, nearPlane = 0, farPlane = 0;
    camera->getAttribute("fov")->getValue(0, &fov);
    camera->getAttribute("near")->getValue(0, &nearPlane);
    camera->getAttribute("far")->getValue(0, &farPlane);
    // 0.857556 rad across at an aspect of 16:9.
    EXPECT_NEAR(fov, 2 * std::atan(std::tan(0.857556 / 2) / 1.77778) * 180 / 3.14159265, 1e-3);
    EXPECT_FLOAT_EQ(nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(farPlane, 100.0f);
}

// 3DS and ASE cameras look at a target. assimp 5.2.5 drops a 3DS camera's
// target, which the model's centre stands in for, and places an ASE
// camera's below the turned camera, where it is left out for the camera's
// own direction.
TEST_F(Conversion, TargetsOf3dsAndAseCamerasAreTheModelsCentreAndTheirOwnDirection) {
    SceneAsset* ase = import("ASE/TargetCameraAnim.ase", QelImport::Options(), "ase.EKB");
    // No target node: the ASE camera keeps its own direction.
    EXPECT_EQ(static_cast<CameraAsset*>(ase->getAsset(ASSET_CAMERA, 0u))->getTargetNode(), nullptr);
    EXPECT_TRUE(mentions(report.changedLines(), "camera 'Camera01': its target, which assimp misplaces, left out"));

    SceneAsset* scene = import("3DS/TargetCameraAnim.3ds", QelImport::Options(), "3ds.EKB");
    auto* camera = static_cast<CameraAsset*>(scene->getAsset(ASSET_CAMERA, 0u));
    ASSERT_NE(camera->getTargetNode(), nullptr);
    EXPECT_EQ(std::string(camera->getTargetNode()->name.getCharString()), "Camera01.Target");
    // The box starts inverted, so the first vertex sets both corners.
    vec3 low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    for (const WorldTriangle& t : worldTriangles(scene, 0))
        for (const WorldVertex& v : t.corners) {
            low = vec3(std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z));
            high = vec3(std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z));
        }
    vec3 centre = (low + high) * 0.5f, target = camera->getTargetNode()->getAbsolutePosition();
    // The tolerance is 0.1% of the box's diagonal, so it scales with the model.
    EXPECT_NEAR((target - centre).length(), 0, 1e-3f * (high - low).length());
}
