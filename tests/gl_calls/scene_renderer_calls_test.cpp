// The scene renderer's GL calls, counted as they reach the driver: opaque
// batches grouped by program and texture set each once per group, and
// batches outside the view are not drawn.
#include <gtest/gtest.h>

#include "gl_call_recorder.h"
#include "image_bytes.h"
#include "qel/assets/constant_controller.h"
#include "qel/render/scene_renderer.h"
#include "scene_fixture.h"

using namespace QEL;

namespace {

EKBGeometry texturedQuad() {
    EKBGeometry g;
    g.id = g.name = "quad";
    g.vertexCount = 4;
    g.streams.push_back(floatStream(POSITION, 3, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}));
    g.streams.push_back(floatStream(NORMAL, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    g.streams.push_back(floatStream(TEXCOORD0, 2, {0, 1, 1, 1, 1, 0, 0, 0}));
    g.indexCount = 6;
    g.indices = EKBWriter::pack<uint16_t>({0, 1, 2, 0, 2, 3});
    return g;
}

// Nodes that cycle through a colour-only material and three textured ones,
// so that neighbours in the tree never share program and texture. Nodes
// from `hiddenFrom` on sit behind the camera.
EKBScene manyBatches(unsigned nodes, unsigned hiddenFrom) {
    EKBScene s;
    s.id = "many";
    s.geometries.push_back(texturedQuad());
    EKBMaterial plain;
    plain.id = plain.name = "plain";
    s.materials.push_back(plain);
    for (int t = 0; t < 3; t++) {
        std::string n = std::to_string(t);
        s.bitmaps.push_back({"b" + n, "b" + n, EKBFormat::BITMAP_EMBEDDED, "",
                             QELTest::makePng(2, 2, QELTest::solid(2, 2, (unsigned char)(80 * t), 40, 40))});
        s.textures.push_back({"t" + n, "t" + n, {"b" + n}});
        EKBMaterial m;
        m.id = m.name = "m" + n;
        m.maps = {{"diffuse", "t" + n}};
        s.materials.push_back(m);
    }
    EKBNode root = leaf("root");
    for (unsigned i = 0; i < nodes; i++) {
        EKBNode n = leaf("n" + std::to_string(i));
        n.batches.push_back({"quad", s.materials[i % 4].id});
        float z = i < hiddenFrom ? -(float)(i % 7) : 100.0f;
        n.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, constants({(float)(i % 5) - 2, 0, z})});
        root.children.push_back(n);
    }
    s.nodes = {root};
    return s;
}

class SceneRendererCalls : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        delete proxy;
        shaders = new QELImpl::LIBCFileSystem(QEL_SHADER_DIR);
        files = new FileSystemUnion();
        files->addFileSystem(fileSystem);
        files->addFileSystem(shaders);
        proxy = new Proxy(files, context);
    }
    void TearDown() override {
        delete proxy;
        proxy = nullptr;
        files->release();
        shaders->release();
        proxy = new Proxy(fileSystem, context);
        SceneFixture::TearDown();
    }
    // Records the calls of one frame seen from z = 20 towards the origin.
    void renderRecorded(SceneRenderer& renderer) {
        mat4 view, projection;
        view.lookAt(vec3(0, 0, 20), vec3(0, 0, 0), vec3(0, 1, 0));
        projection.perspective(45, 1, 1, 60);
        glCallLog().clear();
        renderer.render(0, view, projection);
    }
    FileSystem* shaders = nullptr;
    FileSystemUnion* files = nullptr;
};

} // namespace

TEST_F(SceneRendererCalls, EachProgramAndTextureIsSetOncePerGroup) {
    SceneAsset* scene = load(manyBatches(64, 64));
    SceneRenderer renderer(context, proxy, scene);
    renderRecorded(renderer);
    EXPECT_EQ(callsNamed("glDrawElements").size(), 64u);
    // Two programs (colour only, diffuse map), three textures.
    EXPECT_EQ(callsNamed("glUseProgram").size(), 2u);
    EXPECT_EQ(callsNamed("glBindTexture").size(), 3u);
    EXPECT_EQ(renderer.getStats().batches, 64u);
    EXPECT_EQ(renderer.getStats().triangles, 128u);
    EXPECT_EQ(renderer.getStats().culled, 0u);
    // The next frame sets the same, with the uniforms' locations known.
    renderRecorded(renderer);
    EXPECT_EQ(callsNamed("glUseProgram").size(), 2u);
    EXPECT_EQ(callsNamed("glBindTexture").size(), 3u);
    EXPECT_EQ(callsNamed("glGetUniformLocation").size(), 0u);
}

TEST_F(SceneRendererCalls, BatchesOutsideTheViewAreNotDrawn) {
    SceneAsset* scene = load(manyBatches(64, 16));
    SceneRenderer renderer(context, proxy, scene);
    renderRecorded(renderer);
    EXPECT_EQ(callsNamed("glDrawElements").size(), 16u);
    EXPECT_EQ(renderer.getStats().batches, 16u);
    EXPECT_EQ(renderer.getStats().culled, 48u);
}

TEST_F(SceneRendererCalls, NodesMovedByTheProgramAreSeenAfterTheTransformPass) {
    SceneAsset* scene = load(manyBatches(64, 16));
    SceneRenderer renderer(context, proxy, scene);
    renderRecorded(renderer);
    ASSERT_EQ(renderer.getStats().culled, 48u);
    // The scene has no animation: the renderer computes its transforms
    // once, and the program brings the hidden nodes into view itself.
    unsigned moved = 0;
    for (const RenderItem& item : renderer.getItems()) {
        if (item.node->getAbsolutePosition().z != 100.0f)
            continue;
        Controller* z = item.node->getTransformation(0)->getAnimation()->getComponentController(2);
        ASSERT_NE(dynamic_cast<ConstantController*>(z), nullptr);
        static_cast<ConstantController*>(z)->setValue(0);
        moved++;
    }
    ASSERT_EQ(moved, 48u);
    // At another time: a node answers the time it sampled last from its cache.
    scene->updateAbsoluteTransforms(1);
    renderRecorded(renderer);
    EXPECT_EQ(callsNamed("glDrawElements").size(), 64u);
    EXPECT_EQ(renderer.getStats().culled, 0u);
}
