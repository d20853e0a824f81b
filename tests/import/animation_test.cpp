// Node positions of animated sample files at several times, from the EKB
// through the engine's scene pass, against assimp's own reading of the same
// file: its keys interpolated with its own vector lerp and quaternion slerp,
// the hierarchy composed with its own matrices.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <map>

#include "import_fixture.h"
#include "node_transforms.h"
#include "rotation_keys.h"

using namespace QEL;

namespace {

// Before the first key the first value is returned, and after the last key the last value.
// Otherwise the bracketing pair is mixed by the fraction of the way between them; for example,
// keys at 0 and 10 with ticks 2.5 give s = 0.25. The keys must hold at least one entry and be
// sorted by time.
template <class Key, class Value> Value interpolated(const Key* keys, unsigned n, double ticks, Value (*mix)(const Value&, const Value&, float)) {
    if (ticks <= keys[0].mTime)
        return keys[0].mValue;
    for (unsigned i = 0; i + 1 < n; i++)
        if (ticks < keys[i + 1].mTime)
            return mix(keys[i].mValue, keys[i + 1].mValue,
                       (float)((ticks - keys[i].mTime) / (keys[i + 1].mTime - keys[i].mTime)));
    return keys[n - 1].mValue;
}

aiVector3D lerp(const aiVector3D& a, const aiVector3D& b, float s) { return a + (b - a) * s; }
// Adapts assimp's static Interpolate to the function-pointer shape that interpolated takes.
aiQuaternion slerp(const aiQuaternion& a, const aiQuaternion& b, float s) {
    aiQuaternion out;
    aiQuaternion::Interpolate(out, a, b, s);
    return out;
}

// Absolute transforms of every node, by name, at `seconds`.
class AssimpEvaluation {
public:
    // The file is read with the same post-processing flags the import uses, so the node trees
    // correspond. On a failed read, scene stays null and the test's assertion stops it. Only the
    // first animation is used, and a tick rate of 0 falls back to 25. Channels are indexed by node
    // name so walk can find them.
    explicit AssimpEvaluation(const std::string& path) {
        scene = importer.ReadFile(path, QelImport::postProcessFlags());
        if (!scene)
            return;
        const aiAnimation* a = scene->mAnimations[0];
        ticksPerSecond = a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 25;
        for (unsigned c = 0; c < a->mNumChannels; c++)
            channels[a->mChannels[c]->mNodeName.C_Str()] = a->mChannels[c];
    }

    std::map<std::string, aiMatrix4x4> at(double seconds) const {
        std::map<std::string, aiMatrix4x4> out;
        // Seconds are converted to ticks once, and the walk starts from the identity.
        walk(scene->mRootNode, aiMatrix4x4(), seconds * ticksPerSecond, out);
        return out;
    }

    const aiScene* scene = nullptr;
    std::map<std::string, const aiNodeAnim*> channels;
    double ticksPerSecond = 25;

private:
    void walk(const aiNode* node, const aiMatrix4x4& parent, double ticks, std::map<std::string, aiMatrix4x4>& out) const {
        aiMatrix4x4 local = node->mTransformation;
        auto c = channels.find(node->mName.C_Str());
        if (c != channels.end()) {
            const aiNodeAnim* ch = c->second;
            aiVector3D position = interpolated(ch->mPositionKeys, ch->mNumPositionKeys, ticks, lerp);
            aiQuaternion rotation = interpolated(ch->mRotationKeys, ch->mNumRotationKeys, ticks, slerp);
            aiVector3D scaling = interpolated(ch->mScalingKeys, ch->mNumScalingKeys, ticks, lerp);
            // Scaling, then rotation, then translation, as aiNodeAnim
            // documents (assimp's own matrix constructor from the three
            // scales rows instead).
            local = QelImport::composed(position, rotation, scaling);
        }
        // The parent goes on the left, so with assimp's column-vector convention the parent's
        // transform applies after the node's own.
        aiMatrix4x4 global = parent * local;
        // Only the first node with a given name is kept, and later nodes that repeat the name do
        // not overwrite it.
        if (!out.count(node->mName.C_Str()))
            out[node->mName.C_Str()] = global;
        for (unsigned i = 0; i < node->mNumChildren; i++)
            walk(node->mChildren[i], global, ticks, out);
    }

    Assimp::Importer importer;
};

struct AnimatedFile {
    const char* model;
    // A file read with fewer channels than this does not count as the animated file the test
    // expects.
    unsigned minimumChannels;
};

class AnimatedFiles : public ImportFixture, public testing::WithParamInterface<AnimatedFile> {};

} // namespace

TEST_P(AnimatedFiles, NodesFollowAssimpsEvaluationAtKeysMidpointsAndBetween) {
    AssimpEvaluation expected(MODELS + GetParam().model);
    ASSERT_NE(expected.scene, nullptr);
    ASSERT_GE(expected.channels.size(), GetParam().minimumChannels);
    SceneAsset* scene = import(GetParam().model);

    // Times: every key of the busiest channel (at most 60 of them), the
    // midpoints between them, and some times in between.
    const aiNodeAnim* busiest = expected.channels.begin()->second;
    // The channel with the most rotation keys sets the sample times.
    for (const auto& c : expected.channels)
        if (c.second->mNumRotationKeys > busiest->mNumRotationKeys)
            busiest = c.second;
    std::vector<double> times;
    // Integer division thins the keys of long channels, and the max keeps the step at least 1.
    unsigned step = std::max(1u, busiest->mNumRotationKeys / 60);
    for (unsigned k = 0; k < busiest->mNumRotationKeys; k += step) {
        double t = busiest->mRotationKeys[k].mTime / expected.ticksPerSecond;
        times.push_back(t);
        // A midpoint is added only when a next key exists.
        if (k + 1 < busiest->mNumRotationKeys)
            times.push_back((t + busiest->mRotationKeys[k + 1].mTime / expected.ticksPerSecond) / 2);
    }
    for (double f : {0.137, 0.5, 0.731})
        times.push_back(f * busiest->mRotationKeys[busiest->mNumRotationKeys - 1].mTime / expected.ticksPerSecond);

    // Positions within a thousandth of the scene's extent; axes within the
    // resampling's tenth of a degree and the float arithmetic on top.
    float extent = 1;
    // The extent is the largest distance of any node's origin from the scene origin at time 0, and
    // never less than 1.
    for (const auto& n : expected.at(0))
        extent = std::max(extent, aiVector3D(n.second.a4, n.second.b4, n.second.c4).Length());
    double worstDegrees = 0, worstDistance = 0;
    for (double t : times) {
        std::map<std::string, aiMatrix4x4> reference = expected.at(t);
        scene->updateAbsoluteTransforms((float)t);
        for (unsigned n = 0; n < scene->getAssetCount(ASSET_NODE); n++) {
            auto* node = static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, n));
            auto r = reference.find(node->name.getCharString());
            // Skipped nodes are compared with no reference.
            if (r == reference.end() || std::string(node->id.getCharString()) != node->name.getCharString())
                continue; // frames of cameras and lights, and nodes of repeated names
            // The engine's matrix is column-major: the translation sits in m[12] to m[14], and
            // axis i occupies m[4i] to m[4i+2], matching column i of assimp's row-indexed matrix.
            mat4 m = node->getAbsoluteTransform();
            const aiMatrix4x4& a = r->second;
            aiVector3D position(a.a4, a.b4, a.c4);
            double distance = (position - aiVector3D(m.m[12], m.m[13], m.m[14])).Length();
            worstDistance = std::max(worstDistance, distance);
            EXPECT_LE(distance, 1e-3 * extent) << node->name.getCharString() << " at " << t;
            // The directions of the three axes.
            for (int axis = 0; axis < 3; axis++) {
                aiVector3D e(a[0][axis], a[1][axis], a[2][axis]);
                aiVector3D g(m.m[axis * 4], m.m[axis * 4 + 1], m.m[axis * 4 + 2]);
                // An axis with near-zero length, for example one scaled to nothing, has no
                // direction to compare.
                if (e.Length() < 1e-6f || g.Length() < 1e-6f)
                    continue;
                // Normalize works in place, and * between assimp vectors is the dot product.
                // Clamping keeps rounding just past ±1 from making acos return NaN.
                double cosine = std::min(1.0, std::max(-1.0, (double)((e.Normalize() * g.Normalize()))));
                double degrees = std::acos(cosine) * 180 / 3.14159265358979;
                worstDegrees = std::max(worstDegrees, degrees);
                EXPECT_LE(degrees, 0.12) << node->name.getCharString() << " axis " << axis << " at " << t;
            }
        }
    }
    // The worst errors go into the test report as properties, whether or not the test passed.
    RecordProperty("worst_degrees", std::to_string(worstDegrees));
    RecordProperty("worst_distance", std::to_string(worstDistance));
}

INSTANTIATE_TEST_SUITE_P(Samples, AnimatedFiles,
                         testing::Values(AnimatedFile{"3DS/RotatingCube.3DS", 1},
                                         AnimatedFile{"Collada/anims_with_full_rotations_between_keys.DAE", 64},
                                         AnimatedFile{"ASE/anim.ASE", 1}, AnimatedFile{"BVH/01_01.bvh", 31},
                                         AnimatedFile{"glTF2/simple_skin/simple_skin.gltf", 1}),
                         [](const testing::TestParamInfo<AnimatedFile>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "3DS/RotatingCube.3DS" becomes "3DS_RotatingCube_3DS".
                             std::string name = info.param.model;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c))
                                     c = '_';
                             return name;
                         });
