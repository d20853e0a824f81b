// The demo's transform and draw passes over scenes loaded through the real
// loader, and its flare quad, on a real context.
#include <cstdint>
#include <vector>

#include "gl_fixture_programs.h"
#include "image_bytes.h"
#include "qel/assets/texture_asset.h"
#include "scene_fixture.h"
#include "sparkwell.h"

using namespace QEL;
using namespace QELTest;

namespace {

// Draws whatever the material's diffuse map holds, placed by WORLD.
const char* const MAP_VS = "attribute vec3 POSITION;\n"
                           "uniform mat4 WORLD;\n"
                           "void main() { gl_Position = WORLD * vec4(POSITION, 1.0); }\n";
// Sampling only the centre of the map gives every covered pixel the texture's single colour, so
// each pixel shows whichever texture was bound when the last batch covering it was drawn.
const char* const MAP_FS = "precision mediump float;\n"
                           "uniform sampler2D diffuseMap;\n"
                           "void main() { gl_FragColor = texture2D(diffuseMap, vec2(0.5)); }\n";

// A rectangle in clip space from x0 to x1, full height.
EKBGeometry rectangle(const std::string& id, float x0, float x1) {
    EKBGeometry g;
    g.id = id;
    g.vertexCount = 4;
    EKBStream positions;
    positions.semantic = POSITION;
    // Twelve floats, three per vertex with z 0; indices 0-1-2 and 0-2-3 split the quad into two
    // triangles.
    positions.data = EKBWriter::pack(std::vector<float>{x0, -1, 0, x1, -1, 0, x1, 1, 0, x0, 1, 0});
    g.streams.push_back(positions);
    g.indexCount = 6;
    g.indices = EKBWriter::pack(std::vector<uint16_t>{0, 1, 2, 0, 2, 3});
    return g;
}

// A material whose diffuse map is one colour.
void addColour(EKBScene& s, const std::string& id, unsigned char r, unsigned char g, unsigned char b) {
    // Builds the chain bitmap, texture, material, naming each after the material id: "red" gives
    // "red-bitmap" and "red-texture", and the texture's one level is the embedded 4x4 PNG.
    EKBBitmap bitmap;
    bitmap.id = id + "-bitmap";
    bitmap.source = EKBFormat::BITMAP_EMBEDDED;
    bitmap.image = makePng(4, 4, solid(4, 4, r, g, b));
    s.bitmaps.push_back(bitmap);
    EKBTexture2D texture;
    texture.id = id + "-texture";
    texture.levels = {bitmap.id};
    s.textures.push_back(texture);
    EKBMaterial material;
    material.id = id;
    material.maps = {{"diffuse", texture.id}};
    s.materials.push_back(material);
}

// Each batch pairs a geometry id with a material id; an empty material id is used below for a
// batch drawn without a material.
EKBNode node(const std::string& id, std::vector<std::pair<std::string, std::string>> batches = {}) {
    EKBNode n;
    n.id = id;
    n.batches = std::move(batches);
    return n;
}

// Every value becomes a constant channel, so the transformation is the same at any time; for a
// rotation the values are the axis then the angle, as in 0, 0, 1, 90 below.
EKBTransformation transform(unsigned code, std::vector<float> values) {
    EKBTransformation t;
    t.code = code;
    for (float v : values)
        t.animation.push_back(EKBChannel::constant(v));
    return t;
}

class SceneWalk : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Bound once here, so every batch in these tests is drawn with MAP_FS.
        program = makeProgram(context, MAP_VS, MAP_FS);
        context->setProgram(program);
    }
    void TearDown() override {
        program->release();
        SceneFixture::TearDown();
    }
    // The cast is unchecked: id must name a node in the scene.
    NodeAsset* nodeOf(SceneAsset* scene, const char* id) {
        return static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, id));
    }
    Program* program = nullptr;
};

TEST_F(SceneWalk, SiblingsAreDrawnLastToFirstEachWithItsSubtree) {
    EKBScene s;
    s.geometries = {rectangle("full", -1, 1), rectangle("right", 0, 1)};
    addColour(s, "red", 255, 0, 0);
    addColour(s, "green", 0, 255, 0);
    addColour(s, "blue", 0, 0, 255);
    EKBNode first = node("first", {{"full", "red"}});
    // Drawn right after its parent, so it covers the parent's right half.
    first.children.push_back(node("child", {{"right", "blue"}}));
    // Drawn as third, second, first, then first's child, each covering the last: x 4 ends red from
    // first and x 28 blue from the child. Drawn first to last, third's full blue rectangle would
    // cover both pixels.
    s.nodes = {first, node("second", {{"full", "green"}}), node("third", {{"full", "blue"}})};
    SceneAsset* scene = load(s);

    mat4 identity;
    // The transform pass must run before the draw pass so that each node has its world matrix when
    // its batches are drawn.
    Sparkwell::traverseTransform(scene->getTree(0), identity.identity(), 0);
    Sparkwell::traverseDraw(scene->getTree(0), context);
    EXPECT_TRUE(near(pixel(4, 16), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(28, 16), {0, 0, 255, 255}));
}

TEST_F(SceneWalk, BatchWithoutMaterialKeepsThePreviousTextures) {
    EKBScene s;
    s.geometries = {rectangle("left", -1, 0), rectangle("right", 0, 1)};
    addColour(s, "green", 0, 255, 0);
    // The right batch has an empty material id, so it is drawn with no material of its own.
    s.nodes = {node("mixed", {{"left", "green"}, {"right", ""}})};
    SceneAsset* scene = load(s);

    mat4 identity;
    Sparkwell::traverseTransform(scene->getTree(0), identity.identity(), 0);
    Sparkwell::traverseDraw(scene->getTree(0), context);
    EXPECT_TRUE(near(pixel(4, 16), {0, 255, 0, 255}));
    // The right half shows green as well: the texture bound for the left batch is still bound when
    // the right one is drawn.
    EXPECT_TRUE(near(pixel(28, 16), {0, 255, 0, 255}));
}

TEST_F(SceneWalk, ChildrenMoveInTheirParentsFrameAndEmptyElementsPassTheMatrixOn) {
    EKBScene s;
    // Parent: translate (10, 0, 0), then a quarter turn about z.
    EKBNode parent = node("parent");
    parent.transformations = {transform(EKBFormat::TRANSFORM_TRANSLATE, {10, 0, 0}),
                              transform(EKBFormat::TRANSFORM_ROTATE, {0, 0, 1, 90})};
    // Child: 5 along its parent's x, which the turn points along world y.
    EKBNode child = node("child");
    child.transformations = {transform(EKBFormat::TRANSFORM_TRANSLATE, {5, 0, 0}),
                             transform(EKBFormat::TRANSFORM_SCALE, {2, 2, 2})};
    // Grandchild: 1 along x of a frame scaled by 2 and turned by 90 degrees.
    EKBNode grandchild = node("grandchild");
    grandchild.transformations = {transform(EKBFormat::TRANSFORM_TRANSLATE, {1, 0, 0})};
    child.children.push_back(grandchild);
    parent.children.push_back(child);
    s.nodes = {parent, node("still")};
    SceneAsset* scene = load(s);

    // The root of the tree carries no node, and it must pass the start matrix on unchanged:
    // "still", with no transformations, ends at start's (0, 0, 7).
    ASSERT_EQ(scene->getTree(0)->getData(), nullptr);
    mat4 start;
    start.translation(0, 0, 7);
    Sparkwell::traverseTransform(scene->getTree(0), start, 0);
    const float tolerance = 1e-4f;
    struct Expected {
        const char* id;
        float x, y, z;
    } expected[] = {{"parent", 10, 0, 7}, {"child", 10, 5, 7}, {"grandchild", 10, 7, 7}, {"still", 0, 0, 7}};
    for (const Expected& e : expected) {
        vec3 p = nodeOf(scene, e.id)->getAbsolutePosition();
        EXPECT_NEAR(p.x, e.x, tolerance) << e.id;
        EXPECT_NEAR(p.y, e.y, tolerance) << e.id;
        EXPECT_NEAR(p.z, e.z, tolerance) << e.id;
    }

    // The scene's own pass starts from the identity.
    scene->updateAbsoluteTransforms(0);
    // Same x and y as above but z 0 instead of 7, which shows that the start matrix given to
    // traverseTransform reached every node.
    vec3 p = nodeOf(scene, "grandchild")->getAbsolutePosition();
    EXPECT_NEAR(p.x, 10, tolerance);
    EXPECT_NEAR(p.y, 7, tolerance);
    EXPECT_NEAR(p.z, 0, tolerance);
}

// The flare quad through the demo's own flare shaders and texture.
class Flare : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        fileSystem = system->createFileSystem(SPARKWELL_DATA_DIR);
        proxy = new Proxy(fileSystem, context);
        // One program id names both shader files, joined by a semicolon.
        program = proxy->getProgram("flare.vert;flare.frag");
        // Paired with releaseFlares in TearDown, which runs before the proxy and file system are
        // deleted.
        Sparkwell::prepareFlares(context, program);
        mat4 identity;
        identity.identity();
        context->setProgram(program);
        context->setUniformMatrix("VIEW", identity);
        // With identity VIEW and PROJECTION, flare positions are clip coordinates, so x -0.5, 0
        // and 0.5 fall at pixels 8, 16 and 24.
        context->setUniformMatrix("PROJECTION", identity);
        context->setUniformSampler("colorTex", proxy->getTexture2D("flare.png"));
        glEnable(GL_BLEND);
        // Additive blending: glows add onto the black target instead of replacing it.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
    void TearDown() override {
        glDisable(GL_BLEND);
        Sparkwell::releaseFlares();
        delete proxy;
        fileSystem->release();
        GLFixture::TearDown();
    }
    FileSystem* fileSystem = nullptr;
    Proxy* proxy = nullptr;
    Program* program = nullptr;
};

TEST_F(Flare, TwoCallsDrawTwoGlowsAndLeaveTheBufferBound) {
    const vec3 white(1, 1, 1);
    Sparkwell::drawFlare(context, vec3(-0.5f, 0, 0), white, 0.25f);
    Sparkwell::drawFlare(context, vec3(0.5f, 0, 0), white, 0.25f);
    // Each glow is brightest at its centre and gone at the quad's corner.
    for (int x : {8, 24}) {
        std::array<int, 4> centre = pixel(x, 16);
        EXPECT_GT(centre[0], 200) << x;
        EXPECT_GT(centre[2], 150) << x;
    }
    // Pixel 16 lies between the two glows and pixel (8, 2) lies above the first; both must stay
    // black within 8.
    EXPECT_TRUE(near(pixel(16, 16), {0, 0, 0, 255}, 8));
    EXPECT_TRUE(near(pixel(8, 2), {0, 0, 0, 255}, 8));

    // The flare's 32-byte buffer stays bound; its attribute array is off.
    GLint bound = 0, size = 0, enabled = 1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_NE(bound, 0);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 32);
    glGetVertexAttribiv(program->getAttribLocation(TEXCOORD0), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
}

TEST_F(Flare, TakesTheLightsColour) {
    Sparkwell::drawFlare(context, vec3(0, 0, 0), vec3(1, 0, 0), 0.5f);
    std::array<int, 4> centre = pixel(16, 16);
    EXPECT_GT(centre[0], 200);
    // With a red light only red reaches the centre; green and blue stay exactly 0.
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
}

} // namespace
