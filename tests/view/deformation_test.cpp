// Skinned and morphing models: converted, loaded with their skins and
// morphs and drawn by the standard shaders, on a real context.

#include <gtest/gtest.h>

#include <cmath>

#include "../import/generated_files.h"
#include "view_fixture.h"

using namespace QEL;

namespace {

// A strip along +X from 0 to 2, 0.2 high, on two bones: bone0 at the
// origin, bone1 its child at (1, 0, 0) turning 90 degrees about Z from
// time 0 to time 1. Vertices at x 0 and 1 follow bone0, at 2 bone1, and at
// 1.5 both by half.
std::string twoBoneGltf(std::string& buffer) {
    using namespace Generated;
    const float xs[4] = {0, 1, 1.5f, 2};
    const unsigned joints[4][2] = {{0, 0}, {0, 0}, {0, 1}, {1, 0}};
    const float weights[4][2] = {{1, 0}, {1, 0}, {0.5f, 0.5f}, {1, 0}};
    for (float x : xs)
        for (float y : {-0.1f, 0.1f})
            for (float v : {x, y, 0.0f})
                putFloat(buffer, v);
    for (auto& j : joints)
        for (int k = 0; k < 2; k++)
            buffer += {(char)j[0], (char)j[1], 0, 0};
    for (auto& w : weights)
        for (int k = 0; k < 2; k++)
            for (float v : {w[0], w[1], 0.0f, 0.0f})
                putFloat(buffer, v);
    for (unsigned q = 0; q < 3; q++)
        for (unsigned i : {0u, 2u, 3u, 0u, 3u, 1u})
            put16(buffer, 2 * q + i);
    for (float v : {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, // bone0
                    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1})  // bone1: the inverse of its place
        putFloat(buffer, v);
    for (float v : {0.0f, 1.0f})
        putFloat(buffer, v);
    const float s = std::sqrt(0.5f);
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, s, s})
        putFloat(buffer, v);
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
"nodes":[{"name":"root","children":[1,3]},{"name":"bone0","children":[2]},
         {"name":"bone1","translation":[1,0,0]},{"name":"strip","mesh":0,"skin":0}],
"skins":[{"joints":[1,2],"inverseBindMatrices":4}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0,"JOINTS_0":1,"WEIGHTS_0":2},"indices":3,"material":0}]}],
"materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1]}}],
"animations":[{"channels":[{"sampler":0,"target":{"node":2,"path":"rotation"}}],
               "samplers":[{"input":5,"output":6,"interpolation":"LINEAR"}]}],
"buffers":[{"uri":"strip.bin","byteLength":460}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":32},
               {"buffer":0,"byteOffset":128,"byteLength":128},{"buffer":0,"byteOffset":256,"byteLength":36},
               {"buffer":0,"byteOffset":292,"byteLength":128},{"buffer":0,"byteOffset":420,"byteLength":8},
               {"buffer":0,"byteOffset":428,"byteLength":32}],
"accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[0,-0.1,0],"max":[2,0.1,0]},
             {"bufferView":1,"componentType":5121,"count":8,"type":"VEC4"},
             {"bufferView":2,"componentType":5126,"count":8,"type":"VEC4"},
             {"bufferView":3,"componentType":5123,"count":18,"type":"SCALAR"},
             {"bufferView":4,"componentType":5126,"count":2,"type":"MAT4"},
             {"bufferView":5,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},
             {"bufferView":6,"componentType":5126,"count":2,"type":"VEC4"}]})";
}

// A unit quad in the XY plane with two morph targets: the first lifts its
// top edge by 1, the second moves its right edge by 2; their weights go
// from (0, 0) at time 0 to (1, 0.5) at time 1.
std::string morphQuadGltf(std::string& buffer) {
    using namespace Generated;
    for (float v : {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, // the quad
                    0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, // top up
                    0, 0, 0, 2, 0, 0, 2, 0, 0, 0, 0, 0}) // right out
        putFloat(buffer, v);
    for (unsigned i : {0u, 1u, 2u, 0u, 2u, 3u})
        put16(buffer, i);
    for (float v : {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f})
        putFloat(buffer, v);
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"quad","mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":3,"material":0,
                          "targets":[{"POSITION":1},{"POSITION":2}]}],"weights":[0,0]}],
"materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,1,1,1]}}],
"animations":[{"channels":[{"sampler":0,"target":{"node":0,"path":"weights"}}],
               "samplers":[{"input":4,"output":5,"interpolation":"LINEAR"}]}],
"buffers":[{"uri":"quad.bin","byteLength":180}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":48},
               {"buffer":0,"byteOffset":96,"byteLength":48},{"buffer":0,"byteOffset":144,"byteLength":12},
               {"buffer":0,"byteOffset":156,"byteLength":8},{"buffer":0,"byteOffset":164,"byteLength":16}],
"accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
             {"bufferView":1,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[0,1,0]},
             {"bufferView":2,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[2,0,0]},
             {"bufferView":3,"componentType":5123,"count":6,"type":"SCALAR"},
             {"bufferView":4,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},
             {"bufferView":5,"componentType":5126,"count":4,"type":"SCALAR"}]})";
}

// Looks at x from left to right and y from bottom to top of the plane.
mat4 orthographic(float left, float right, float bottom, float top) {
    mat4 m;
    m.identity();
    m.m[0] = 2.0f / (right - left);
    m.m[5] = 2.0f / (top - bottom);
    m.m[10] = -1;
    m.m[12] = -(right + left) / (right - left);
    m.m[13] = -(top + bottom) / (top - bottom);
    return m;
}

// The bytes of vertex k's element of a semantic.
const unsigned char* elementOf(GeometryAsset* g, Semantic semantic, unsigned k) {
    const VertexElement* e = g->findElement(semantic);
    return e ? g->elementBytes(*e, k, e->components * (e->type == GL_FLOAT ? 4 : 1)) : nullptr;
}

vec3 positionOf(GeometryAsset* g, unsigned k) {
    const float* f = reinterpret_cast<const float*>(elementOf(g, POSITION, k));
    return vec3(f[0], f[1], f[2]);
}

// Vertex k as the skin poses it: the weighted sum of its place under each
// of its joints.
vec3 posedOf(const Skin& skin, const std::vector<mat4>& palette, unsigned k) {
    const unsigned char* joints = elementOf(skin.geometry, BLENDINDICES, k);
    const float* weights = reinterpret_cast<const float*>(elementOf(skin.geometry, BLENDWEIGHTS, k));
    vec3 bind = positionOf(skin.geometry, k);
    vec4 sum(0, 0, 0, 0);
    for (int c = 0; c < 4; c++)
        sum = sum + palette[joints[c]] * vec4(bind.x, bind.y, bind.z, 1) * weights[c];
    return vec3(sum.x, sum.y, sum.z);
}

class Deformation : public ViewFixture {
protected:
    // Converts a generated glTF with its buffer and views it unlit.
    QelView::ViewerScene& viewGenerated(const std::string& name, std::string (*make)(std::string&)) {
        std::string buffer;
        std::string gltf = make(buffer);
        dir.write(name + ".bin", buffer);
        QelView::ViewSettings settings;
        settings.unlit = true;
        return viewFile(dir.write(name + ".gltf", gltf), settings);
    }
    // Whether the model covers the point of the plane at time t.
    bool covers(QelView::ViewerScene& v, float t, float x, float y) {
        mat4 view;
        view.identity();
        v.renderer.render(t, view, orthographic(-0.5f, 2.5f, -1.125f, 1.125f));
        std::vector<unsigned char> rgb = frame();
        unsigned px = (unsigned)((x + 0.5f) / 3.0f * WIDTH), py = (unsigned)((y + 1.125f) / 2.25f * HEIGHT);
        return rgb[(py * WIDTH + px) * 3] > 200;
    }
};

} // namespace

TEST_F(Deformation, JointsBendTheStripWhereTheyTurn) {
    QelView::ViewerScene& v = viewGenerated("strip", twoBoneGltf);
    ASSERT_EQ(v.scene->getSkins().size(), 1u);
    const Skin& skin = v.scene->getSkins()[0];
    ASSERT_EQ(skin.joints.size(), 2u);
    EXPECT_EQ(std::string(skin.joints[1]->name.getCharString()), "bone1");

    // Where the GPU draws it: straight at time 0, its outer half turned up
    // about (1, 0) at time 1; the half next to the root stays.
    struct Probe {
        float time, x, y;
        bool covered;
    };
    const Probe probes[] = {{0, 0.5f, 0, true}, {0, 1.8f, 0, true},  {0, 1.0f, 0.8f, false},
                            {1, 0.5f, 0, true}, {1, 1.8f, 0, false}, {1, 1.0f, 0.8f, true}};
    for (const Probe& p : probes)
        EXPECT_EQ(covers(v, p.time, p.x, p.y), p.covered) << "time " << p.time << " at (" << p.x << ", " << p.y << ")";

    // Seen only above the modelled strip, the bent half is drawn, not culled
    // by the strip's modelled box.
    mat4 identity;
    identity.identity();
    v.renderer.render(1, identity, orthographic(0.5f, 1.5f, 0.4f, 1.15f));
    EXPECT_EQ(v.renderer.getStats().culled, 0u);
    EXPECT_EQ(v.renderer.getStats().batches, 1u);

    // The palette at time 1 puts the vertices where the rotation by hand
    // does: the tip (2, 0.1) at (0.9, 1); (1.5, 0.1), half on each bone, at
    // the mean of (1.5, 0.1) and (0.9, 0.5).
    std::vector<mat4> palette(skin.joints.size());
    NodeAsset* strip = static_cast<NodeAsset*>(v.scene->getAsset(ASSET_NODE, "strip"));
    skin.computePalette(strip->getAbsoluteTransform(), palette.data());
    struct Expected {
        vec3 bind, posed;
    };
    const Expected expected[] = {{vec3(2, 0.1f, 0), vec3(0.9f, 1, 0)},
                                 {vec3(1.5f, 0.1f, 0), vec3(1.2f, 0.3f, 0)},
                                 {vec3(1, -0.1f, 0), vec3(1, -0.1f, 0)}};
    GeometryAsset* g = skin.geometry;
    for (const Expected& e : expected) {
        unsigned matched = 0;
        for (unsigned k = 0; k < g->getVertexCount(); k++) {
            if ((positionOf(g, k) - e.bind).length() > 1e-5f)
                continue;
            matched++;
            vec3 p = posedOf(skin, palette, k);
            EXPECT_NEAR(p.x, e.posed.x, 1e-4f);
            EXPECT_NEAR(p.y, e.posed.y, 1e-4f);
        }
        EXPECT_EQ(matched, 1u) << e.bind.x << ", " << e.bind.y;
    }
}

// The morphed positions are the weighted sum of the targets at a key and
// between keys, in the buffer the GPU draws from.
TEST_F(Deformation, MorphTargetsBlendByTheirAnimatedWeights) {
    QelView::ViewerScene& v = viewGenerated("quad", morphQuadGltf);
    ASSERT_EQ(v.scene->getMorphs().size(), 1u);
    const Morph& morph = *v.scene->getMorphs()[0];
    EXPECT_EQ(morph.getTargetCount(), 2u);
    GeometryAsset* g = morph.getGeometry();
    struct Case {
        float time;
        vec3 bind, posed;
    };
    // Weights (0.5, 0.25) at time 0.5 and (1, 0.5) at time 1.
    const Case cases[] = {{0, vec3(1, 1, 0), vec3(1, 1, 0)},       {0.5f, vec3(1, 1, 0), vec3(1.5f, 1.5f, 0)},
                          {1, vec3(1, 1, 0), vec3(2, 2, 0)},       {1, vec3(0, 1, 0), vec3(0, 2, 0)},
                          {1, vec3(1, 0, 0), vec3(2, 0, 0)},       {1, vec3(0, 0, 0), vec3(0, 0, 0)}};
    for (const Case& c : cases) {
        mat4 identity;
        identity.identity();
        v.renderer.render(c.time, identity, orthographic(-0.5f, 2.5f, -1.125f, 1.125f));
        // Vertices keep their order; the modelled quad tells which is which.
        unsigned k = c.bind.x > 0.5f ? (c.bind.y > 0.5f ? 2 : 1) : (c.bind.y > 0.5f ? 3 : 0);
        ASSERT_LT(k, g->getVertexCount());
        vec3 p = positionOf(g, k);
        EXPECT_NEAR(p.x, c.posed.x, 1e-5f) << "time " << c.time;
        EXPECT_NEAR(p.y, c.posed.y, 1e-5f) << "time " << c.time;
    }
    // Drawn: at time 1 the quad reaches (1.8, 1.0), which it did not at 0.
    EXPECT_TRUE(covers(v, 1, 1.8f, 1.0f));
    EXPECT_FALSE(covers(v, 0, 1.8f, 1.0f));
}

// Debian's sample characters and the morphing cube: their joints or
// weights move them between the animation's start and its middle (nothing
// but bones and weights is animated in them).
TEST_F(Deformation, SampleCharactersMoveOverTheirAnimation) {
    const struct {
        const char* model;
        bool skinned;
    } samples[] = {{"X/BCN_Epileptic.X", true},
                   {"FBX/animation_with_skeleton.fbx", true},
                   {"glTF2/simple_skin/simple_skin.gltf", true},
                   {"X/Testwuson.X", true},
                   {"FBX/huesitos.fbx", true},
                   {"glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", false}};
    for (auto& s : samples) {
        QelView::ViewSettings settings;
        settings.still = true;
        QelView::ViewerScene& v = viewModel(s.model, settings);
        EXPECT_EQ(v.scene->getSkins().empty(), !s.skinned) << s.model;
        EXPECT_EQ(v.scene->getMorphs().empty(), s.skinned) << s.model;
        // Testwuson's 37 bones in one mesh come as two draws of at most 32.
        for (const Skin& skin : v.scene->getSkins())
            EXPECT_LE(skin.joints.size(), Skin::MAX_JOINTS) << s.model;
        ASSERT_GT(v.animationLength, 0) << s.model;
        v.render(0);
        std::vector<unsigned char> start = frame();
        // Some animations come back to their start half way: the most
        // changed of three times counts.
        unsigned changed = 0;
        for (float part : {0.25f, 0.5f, 0.75f}) {
            v.render(v.animationLength * part);
            std::vector<unsigned char> later = frame();
            unsigned differing = 0;
            for (size_t i = 0; i < start.size(); i += 3)
                differing += std::abs(start[i] - later[i]) + std::abs(start[i + 1] - later[i + 1]) > 24 ? 1 : 0;
            changed = std::max(changed, differing);
        }
        EXPECT_GT(changed, WIDTH * HEIGHT / 200) << s.model;
    }
}
