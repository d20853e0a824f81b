/*
 * Turns an assimp scene into an EKB scene, the images to write beside it, and a report of what was
 * kept, changed or dropped. SceneBuilder::run does this in a fixed order, because each stage fills
 * members that later ones read. Meshes fill the per-mesh geometry, material, skin and morph
 * tables. The animation channels and the cameras and lights indexed by name are consumed while the
 * node tree is walked. The walk records node ids by name, mesh placements and light positions, and
 * cameras, lights, skins and morphs are finished from those. convertScene builds a fresh
 * SceneBuilder for each scene.
 */
#include "scene_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "image_sources.h"
#include "import_error.h"
#include "light_conversion.h"
#include "material_conversion.h"
#include "mesh_conversion.h"
#include "node_transforms.h"
#include "output_files.h"
#include "qel/assets/loaders/ekb_loader.h"
#include "qel/assets/skin.h"
#include "rotation_keys.h"
#include "source_counts.h"

using namespace QEL;

namespace QelImport {

namespace {

const double PI = 3.14159265358979323846;

// The file name without folder or last extension, e.g. "in/ship.model.obj" gives "ship.model". A
// name whose only dot leads it, such as ".obj", stays whole.
std::string stemOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The frame of a camera or light inside its node: at position, looking
// along forward (the frame's -Z), with up as near +Y as it can be.
aiMatrix4x4 viewFrame(const aiVector3D& position, aiVector3D forward, aiVector3D up) {
    // A missing, non-finite or near-zero direction falls back to -Z, the frame's own view
    // direction, so it adds no turn.
    if (!finite(forward) || forward.SquareLength() < 1e-12f)
        forward = aiVector3D(0, 0, -1);
    forward.Normalize();
    if (!finite(up))
        up = aiVector3D(0, 1, 0);
    // This removes up's part along forward, leaving it perpendicular to the view.
    up -= forward * (up * forward);
    // An up along the view direction leaves nothing. +Y is used then, or +X when forward is within
    // about 26 degrees of ±Y (|y| at least 0.9), so the substitute is never nearly parallel to it.
    if (up.SquareLength() < 1e-12f) {
        up = std::fabs(forward.y) < 0.9f ? aiVector3D(0, 1, 0) : aiVector3D(1, 0, 0);
        up -= forward * (up * forward);
    }
    up.Normalize();
    // The columns right, up and -forward form a right-handed basis. Forward (0,0,-1) with up
    // (0,1,0) gives right (1,0,0) and the identity, which lets attach put the record on the node
    // itself when the position is also zero.
    aiVector3D right = forward ^ up;
    aiMatrix4x4 m;
    m.a1 = right.x, m.a2 = up.x, m.a3 = -forward.x, m.a4 = position.x;
    m.b1 = right.y, m.b2 = up.y, m.b3 = -forward.y, m.b4 = position.y;
    m.c1 = right.z, m.c2 = up.z, m.c3 = -forward.z, m.c4 = position.z;
    return m;
}

// Holds the state of one conversion. run is meant to be called once, since its members accumulate
// from stage to stage.
class SceneBuilder {
public:
    SceneBuilder(const aiScene* scene, const std::string& sourcePath, const Options& options)
        : scene(scene), sourcePath(sourcePath), extension(lowerExtension(sourcePath)), options(options) {}

    // The order of stages matters. Meshes come before channels and the node walk, because
    // convertNode reads meshGeometries. Channels and the camera and light indexes must exist
    // before the walk consumes them. Cameras, lights, skins and morphs come after the walk, which
    // fills nodeIdsByName, placements, lightPositions and meshMorphChannel.
    Conversion run() {
        Conversion c;
        ConversionReport& report = c.report;
        describeSource(report);
        c.scene.id = descriptorSafe(stemOf(sourcePath));
        // A stem with nothing usable in a descriptor still gets an id.
        if (c.scene.id.empty())
            c.scene.id = "scene";
        c.scene.name = stemOf(sourcePath);

        ImageSources images(scene, sourcePath, options, report);
        MaterialConversion materials = convertMaterials(scene, images, options.embedImages, options.etc1, c.scene, report);
        // e.second indexes ImageSources' images. Each external image takes that image's name and
        // bytes, and writeConversion may later change the name.
        for (const auto& e : materials.externalImages) {
            const ImageData& image = images.images()[(size_t)e.second];
            c.externalImages.push_back({e.first, image.name, image.bytes});
        }
        convertMeshes(materials, c.scene, report);
        if (c.scene.geometries.empty())
            throw ImportError("it holds no geometry to draw");
        collectChannels(report);
        indexCamerasAndLights();
        // The root is checked after the meshes, so a file with geometry but no node tree still
        // fails with its own message.
        if (!scene->mRootNode)
            throw ImportError("it has no node hierarchy");
        c.scene.nodes.push_back(EKBNode());
        convertHierarchy(c.scene.nodes[0], report);
        drawUnplacedMeshes(c.scene.nodes[0], report);
        finishCamerasAndLights(c.scene, report);
        convertSkins(c.scene, report);
        convertMorphs(c.scene, report);
        summarise(c, report);
        noteUpAxis(c.scene, report);
        return c;
    }

private:
    // Reads only the source. A null mesh entry adds nothing to the vertex and face totals but
    // still counts in mNumMeshes.
    void describeSource(ConversionReport& report) {
        unsigned vertices = 0, faces = 0;
        for (unsigned i = 0; i < scene->mNumMeshes; i++)
            if (const aiMesh* m = scene->mMeshes ? scene->mMeshes[i] : nullptr) {
                vertices += m->mNumVertices;
                faces += m->mNumFaces;
            }
        report.held(std::to_string(scene->mNumMeshes) + " meshes (" + std::to_string(vertices) + " vertices, " +
                    std::to_string(faces) + " faces)");
        report.held(std::to_string(scene->mNumMaterials) + " materials, " + std::to_string(scene->mNumTextures) +
                    " images inside the file");
        report.held(std::to_string(scene->mNumAnimations) + " animations, " + std::to_string(scene->mNumCameras) +
                    " cameras, " + std::to_string(scene->mNumLights) + " lights");
        if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)
            report.held("an incomplete scene (assimp's mark for files of animation only)");
    }

    void convertMeshes(const MaterialConversion& materials, EKBScene& out, ConversionReport& report) {
        IdSet geometryIds;
        // Every per-mesh table is sized to the mesh count first, so a mesh skipped as null still
        // has an empty entry. Later stages index these tables by assimp's mesh number without
        // checks.
        meshGeometries.assign(scene->mNumMeshes, {});
        meshMaterials.assign(scene->mNumMeshes, "");
        meshSkinned.assign(scene->mNumMeshes, false);
        meshMorphs.assign(scene->mNumMeshes, {0, 0});
        if (scene->mNumMeshes > 0 && !scene->mMeshes)
            throw ImportError("its meshes are missing");
        for (unsigned i = 0; i < scene->mNumMeshes; i++) {
            const aiMesh* mesh = scene->mMeshes[i];
            if (!mesh) {
                report.dropped("mesh " + std::to_string(i) + ": assimp gave no data for it");
                continue;
            }
            // An out-of-range material index stops the whole conversion rather than drawing the
            // mesh with another material.
            if (mesh->mMaterialIndex >= materials.materials.size())
                throw ImportError("mesh " + std::to_string(i) + " uses material " +
                                  std::to_string(mesh->mMaterialIndex) + " of " +
                                  std::to_string(materials.materials.size()));
            const ConvertedMaterial& material = materials.materials[mesh->mMaterialIndex];
            std::string name = mesh->mName.length ? mesh->mName.C_Str() : "mesh" + std::to_string(i);
            meshSkinned[i] = skinnable(mesh, "mesh '" + name + "'", report);
            const size_t firstMorph = morphs.size();
            meshGeometries[i] = convertMesh(mesh, name, material.normalMapped, meshSkinned[i], out.geometries, morphs,
                                            geometryIds, report);
            // The mesh's morphs are those convertMesh appended, as a half-open range. For example,
            // with 2 morphs before and 3 added, it is {2, 5}.
            meshMorphs[i] = {firstMorph, morphs.size()};
            meshMaterials[i] = material.id;
        }
    }

    // Whether the engine can skin the mesh: bones that name nodes of the
    // file, with finite bind matrices, and few enough for one draw's
    // palette (assimp splits meshes to that). Otherwise it is drawn in its
    // bind pose, which the report says.
    bool skinnable(const aiMesh* mesh, const std::string& quoted, ConversionReport& report) const {
        if (mesh->mNumBones == 0)
            return false;
        const std::string dropped = quoted + ": skinning by " + std::to_string(mesh->mNumBones) + " bones (";
        // The bone count is checked before the bones themselves, so an oversized mesh is refused
        // without looking at its bones.
        if (mesh->mNumBones > Skin::MAX_JOINTS) {
            report.dropped(dropped + "more than " + std::to_string(Skin::MAX_JOINTS) +
                           " in one mesh; drawn in its bind pose)");
            return false;
        }
        for (unsigned b = 0; b < mesh->mNumBones; b++) {
            const aiBone* bone = mesh->mBones ? mesh->mBones[b] : nullptr;
            // Requiring a node for each bone is what lets convertSkins look up every bone's node
            // id with at(), since the node walk records every node's name.
            if (!bone || !scene->mRootNode || !scene->mRootNode->FindNode(bone->mName)) {
                report.dropped(dropped + "bone " + std::to_string(b) + " names no node; drawn in its bind pose)");
                return false;
            }
            if (!finiteMatrix(bone->mOffsetMatrix)) {
                report.dropped(dropped + "bone '" + bone->mName.C_Str() +
                               "' has a non-finite bind matrix; drawn in its bind pose)");
                return false;
            }
        }
        return true;
    }

    // The morphs of every mesh, weighted over time where a node that draws
    // the mesh has a morph channel: a linear channel per target.
    void convertMorphs(EKBScene& out, ConversionReport& report) {
        unsigned animated = 0;
        for (auto& entry : meshMorphChannel) {
            const aiMeshMorphAnim* channel = entry.second.channel;
            // One key list per morph target of the mesh, each becoming its own linear channel.
            std::vector<std::vector<EKBKey>> keys(scene->mMeshes[entry.first]->mNumAnimMeshes);
            for (unsigned k = 0; channel->mKeys && k < channel->mNumKeys; k++) {
                const aiMeshMorphKey& key = channel->mKeys[k];
                // Times are converted to seconds with the rate of the animation that held the
                // channel.
                const float time = (float)(key.mTime / entry.second.ticksPerSecond);
                // A key is skipped whole if its time is not finite, or if it claims values but
                // lacks either array.
                if (!std::isfinite(time) || (key.mNumValuesAndWeights && (!key.mValues || !key.mWeights)))
                    continue;
                for (size_t t = 0; t < keys.size(); t++) {
                    float weight = 0;
                    // A target takes the last finite weight that names it in this key. A target
                    // the key does not name is weighted 0 at that time.
                    for (unsigned j = 0; j < key.mNumValuesAndWeights; j++)
                        if (key.mValues[j] == t && std::isfinite(key.mWeights[j]))
                            weight = (float)key.mWeights[j];
                    // Keys are kept only while time strictly rises. Times 0, 1, 1, 0.5 keep the
                    // keys at 0 and 1.
                    if (keys[t].empty() || time > keys[t].back().time)
                        keys[t].push_back({time, weight});
                }
            }
            // Each morph in the mesh's range receives the same channels, and a target that got no
            // keys keeps what convertMesh gave it.
            for (size_t i = meshMorphs[entry.first].first; i < meshMorphs[entry.first].second; i++)
                for (size_t t = 0; t < keys.size(); t++)
                    if (!keys[t].empty())
                        morphs[i].weights[t] = EKBChannel::linear(keys[t]);
            // Counts meshes whose morph channel was found, even if none of its keys survived.
            animated++;
        }
        // Without morphs no morph extension is written, and nothing is reported.
        if (morphs.empty())
            return;
        out.extensions.push_back(EKBExtensionRecord::morphs(morphs));
        size_t targets = 0;
        for (const EKBMorph& m : morphs)
            targets += m.weights.size();
        report.kept(std::to_string(morphs.size()) + " geometries with morph targets (" + std::to_string(targets) +
                    " targets), " + std::to_string(animated) + " meshes with animated weights");
    }

    // One skin for each geometry of a skinned mesh, its joints the bones'
    // nodes in the mesh's order of bones.
    void convertSkins(EKBScene& out, ConversionReport& report) {
        std::vector<EKBSkin> skins;
        unsigned meshes = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; m++) {
            // Only meshes that passed skinnable and produced geometry get skins.
            if (!meshSkinned[m] || meshGeometries[m].empty())
                continue;
            const aiMesh* mesh = scene->mMeshes[m];
            EKBSkin skin;
            for (unsigned b = 0; b < mesh->mNumBones; b++) {
                const aiBone* bone = mesh->mBones[b];
                EKBJoint joint;
                // With repeated node names, this resolves to the first node of that name the walk
                // converted, since convertNode records only the first.
                joint.node = nodeIdsByName.at(bone->mName.C_Str());
                // The EKB matrix is stored column by column. Element c*4+r takes assimp's row r,
                // column c, so a translation in a4, b4 and c4 lands at 12, 13 and 14.
                for (unsigned c = 0; c < 4; c++)
                    for (unsigned r = 0; r < 4; r++)
                        joint.inverseBind[c * 4 + r] = bone->mOffsetMatrix[r][c];
                skin.joints.push_back(joint);
            }
            // A mesh split into several geometries gives each geometry its own copy of the same
            // joints.
            for (const std::string& g : meshGeometries[m]) {
                skin.geometry = g;
                skins.push_back(skin);
            }
            meshes++;
        }
        if (skins.empty())
            return;
        out.extensions.push_back(EKBExtensionRecord::skins(skins));
        report.kept(std::to_string(meshes) + " skinned meshes (" + std::to_string(skins.size()) + " skins)");
    }

    void collectChannels(ConversionReport& report) {
        for (unsigned a = 0; a < scene->mNumAnimations; a++) {
            const aiAnimation* animation = scene->mAnimations ? scene->mAnimations[a] : nullptr;
            if (!animation)
                continue;
            std::string label = "animation '" + std::string(animation->mName.C_Str()) + "'";
            // A rate that is zero, negative, NaN or infinite is replaced by 25 ticks per second.
            double ticks = animation->mTicksPerSecond > 0 && std::isfinite(animation->mTicksPerSecond)
                               ? animation->mTicksPerSecond
                               : 25.0;
            if (!(animation->mTicksPerSecond > 0))
                report.changed(label + ": no ticks per second given; 25 taken");
            for (unsigned c = 0; c < animation->mNumChannels; c++) {
                const aiNodeAnim* channel = animation->mChannels ? animation->mChannels[c] : nullptr;
                if (!channel)
                    continue;
                std::string node = channel->mNodeName.C_Str();
                // The first animation that animates a node keeps that node, and channels for it in
                // later animations are reported and dropped.
                if (channels.count(node)) {
                    report.dropped(label + ": its channel for node '" + node + "', which an earlier one animates");
                    continue;
                }
                channels[node] = {channel, ticks};
            }
            if (animation->mNumMeshChannels)
                report.dropped(label + ": " + std::to_string(animation->mNumMeshChannels) +
                               " mesh channels (meshes swapped over time)");
            for (unsigned c = 0; c < animation->mNumMorphMeshChannels; c++) {
                const aiMeshMorphAnim* channel = animation->mMorphMeshChannels ? animation->mMorphMeshChannels[c] : nullptr;
                // The first morph channel of each name is kept, and later ones of that name are
                // passed over without a report.
                if (channel && !morphChannels.count(channel->mName.C_Str()))
                    morphChannels[channel->mName.C_Str()] = {channel, ticks};
            }
        }
    }

    // The indexes are multimaps, so several cameras or lights of one name all go to the node of
    // that name.
    void indexCamerasAndLights() {
        for (unsigned i = 0; i < scene->mNumCameras; i++)
            if (scene->mCameras && scene->mCameras[i])
                camerasByName.insert({scene->mCameras[i]->mName.C_Str(), i});
        for (unsigned i = 0; i < scene->mNumLights; i++)
            if (scene->mLights && scene->mLights[i])
                lightsByName.insert({scene->mLights[i]->mName.C_Str(), i});
    }

    // The node's cameras and lights, each on a child node that turns the
    // node's frame into the camera's or light's where they differ.
    // Returns where the camera or light sits in its node's frame.
    aiVector3D attach(EKBNode& node, const aiNode* source, const aiVector3D& position, const aiVector3D& forward,
                      const aiVector3D& up, const std::string& recordId, bool isCamera, const char* kind,
                      ConversionReport& report) {
        aiVector3D place = position;
        Parts parts;
        // Only the translation is used, to compare it with the record's own position.
        source->mTransformation.Decompose(parts.scaling, parts.rotation, parts.translation);
        // The glTF and 3DS importers repeat the node's translation as the
        // camera's and light's own position (3DS with a height of its own);
        // a position that near the node's is taken once.
        if (place != aiVector3D(0, 0, 0) && (place - parts.translation).Length() <= 0.1f * place.Length()) {
            place = aiVector3D(0, 0, 0);
            report.changed(std::string(kind) + " '" + recordId + "': its position repeats its node's; taken once");
        }
        aiMatrix4x4 frame = viewFrame(place, forward, up);
        EKBNode* holder = &node;
        // An identity frame adds no node, and the record goes on the node itself.
        if (!frame.IsIdentity()) {
            EKBNode child;
            child.id = nodeIds.unique(node.id + "." + kind, "node");
            child.name = child.id;
            child.transformations = staticTransformations(frame, std::string(kind) + " '" + recordId + "'");
            node.children.push_back(child);
            // The pointer is taken after push_back and used at once, before anything else can grow
            // the children vector.
            holder = &node.children.back();
            extraNodes++;
        }
        (isCamera ? holder->cameras : holder->lights).push_back(recordId);
        // Lights use the returned place, which is zero where it repeated the node's translation,
        // to find their world position.
        return place;
    }

    struct Parts {
        aiVector3D scaling, translation;
        aiQuaternion rotation;
    };

    void camerasAndLightsOf(EKBNode& node, const aiNode* source, const aiMatrix4x4& world,
                            ConversionReport& report) {
        std::string name = source->mName.C_Str();
        auto cams = camerasByName.equal_range(name);
        for (auto it = cams.first; it != cams.second; ++it) {
            const aiCamera* camera = scene->mCameras[it->second];
            std::string id = cameraIds.unique(name, "camera");
            cameraRecords.push_back({it->second, id});
            // assimp 5.2.5 has an ASE camera look down +Z of its node; 3ds
            // Max's cameras, which write ASE, look down -Z.
            aiVector3D lookAt = extension == "ase" ? aiVector3D(0, 0, -1) : camera->mLookAt;
            attach(node, source, camera->mPosition, lookAt, camera->mUp, id, true, "camera",
                             report);
        }
        // Erasing the name means a later node with the same name gets none of these cameras.
        // Whatever is left after the walk is what finishCamerasAndLights reports as carried by no
        // node.
        camerasByName.erase(name);
        auto lights = lightsByName.equal_range(name);
        for (auto it = lights.first; it != lights.second; ++it) {
            const aiLight* light = scene->mLights[it->second];
            // An undefined light is reported and skipped before an id is reserved or a frame node
            // is added.
            if (light->mType == aiLightSource_UNDEFINED) {
                report.dropped("light '" + name + "': its type is undefined");
                continue;
            }
            std::string id = lightIds.unique(name, "light");
            aiVector3D place = attach(node, source, light->mPosition, light->mDirection, light->mUp, id, false,
                                      "light", report);
            // lightRecords and lightPositions grow together, so index r names the same light in
            // both.
            lightRecords.push_back({it->second, id});
            lightPositions.push_back(world * place);
        }
        lightsByName.erase(name);
    }

    void convertNode(EKBNode& node, const aiNode* source, const aiMatrix4x4& world, ConversionReport& report) {
        std::string name = source->mName.C_Str();
        // Ids are made unique, while name keeps the file's name, duplicates included.
        node.id = nodeIds.unique(name, "node");
        node.name = name;
        if (!nodeIdsByName.count(name))
            nodeIdsByName[name] = node.id;
        const std::string what = "node '" + node.id + "'";
        auto channel = channels.find(name);
        // Only the first node of a name takes the channel. Later nodes with that name keep their
        // static transform.
        if (channel != channels.end() && !animatedNames.count(name)) {
            animatedNames.insert(name);
            node.transformations = animatedTransformations(channel->second.channel, channel->second.ticksPerSecond,
                                                           source->mTransformation, what, counts, report);
        } else {
            node.transformations = staticTransformations(source->mTransformation, what);
            // Counts nodes whose static transform could not be split into translation, rotation
            // and scale. Animated nodes are not counted.
            if (std::any_of(node.transformations.begin(), node.transformations.end(),
                            [](const EKBTransformation& t) { return t.code == EKBFormat::TRANSFORM_MATRIX; }))
                matrixNodes++;
        }
        if (source->mNumMeshes > 0 && !source->mMeshes)
            throw ImportError(what + " has no list of its meshes");
        for (unsigned i = 0; i < source->mNumMeshes; i++) {
            unsigned m = source->mMeshes[i];
            // The mesh index is checked against the file's count before it indexes the per-mesh
            // tables.
            if (m >= scene->mNumMeshes)
                throw ImportError(what + " uses mesh " + std::to_string(m) + " of " +
                                  std::to_string(scene->mNumMeshes));
            for (const std::string& g : meshGeometries[m])
                node.batches.push_back({g, meshMaterials[m]});
            placedMeshes.insert(m);
            // Each drawing of a mesh is recorded with this node's world transform. This is used
            // for a 3DS camera's target and for light distances.
            placements.push_back({m, world});
            // A node's morph channel weights the targets of its meshes.
            auto morph = morphChannels.find(name);
            // A mesh drawn by several nodes takes the morph channel of the first that has one.
            if (morph != morphChannels.end() && !meshMorphChannel.count(m))
                meshMorphChannel[m] = morph->second;
        }
        // Called after the batches, so any frame nodes for cameras and lights are the first
        // children, before the file's.
        camerasAndLightsOf(node, source, world, report);
    }

    // Depth first without recursion; every node of the file is reached
    // once, or the graph is refused.
    void convertHierarchy(EKBNode& root, ConversionReport& report) {
        struct Pending {
            const aiNode* source;
            EKBNode* target;
            unsigned depth;
            aiMatrix4x4 world; // of its parent
        };
        // The root starts at depth 1 with the identity as its parent's world transform.
        std::vector<Pending> pending = {{scene->mRootNode, &root, 1, aiMatrix4x4()}};
        std::set<const aiNode*> reached;
        while (!pending.empty()) {
            Pending p = pending.back();
            pending.pop_back();
            // Any node seen twice, through a cycle or a shared child, stops the conversion.
            if (!reached.insert(p.source).second)
                throw ImportError("recursion in the node graph: node '" + std::string(p.source->mName.C_Str()) +
                                  "' is reached more than once");
            // The camera and light frames may add a level below the deepest node.
            if (p.depth + 1 > EKBLoader::MAX_NODE_DEPTH)
                throw ImportError("its node hierarchy is deeper than the " +
                                  std::to_string(EKBLoader::MAX_NODE_DEPTH - 1) + " levels the engine loads");
            // The world transform is the product down the path from the root, parent first.
            aiMatrix4x4 world = p.world * p.source->mTransformation;
            convertNode(*p.target, p.source, world, report);
            if (p.source->mNumChildren > 0 && !p.source->mChildren)
                throw ImportError("node '" + p.target->id + "' has no list of its children");
            std::vector<const aiNode*> children;
            for (unsigned i = 0; i < p.source->mNumChildren; i++) {
                if (p.source->mChildren[i])
                    children.push_back(p.source->mChildren[i]);
                else
                    report.dropped("node '" + p.target->id + "': an empty entry among its children");
            }
            // Frames of cameras and lights were appended first; the file's
            // children follow them, and the vector is sized once so the
            // pointers handed on stay valid.
            size_t first = p.target->children.size();
            p.target->children.resize(first + children.size());
            // Children are pushed in reverse, so the first child is popped next and the file's
            // order is kept depth first.
            for (size_t i = children.size(); i > 0; i--)
                pending.push_back({children[i - 1], &p.target->children[first + i - 1], p.depth + 1, world});
            // Counts only the file's nodes. Frames and target nodes go to extraNodes.
            nodeCount++;
        }
    }

    // A mesh that no node draws (some importers leave them so) is drawn
    // by the root node rather than lost.
    void drawUnplacedMeshes(EKBNode& root, ConversionReport& report) {
        for (unsigned m = 0; m < scene->mNumMeshes; m++) {
            if (placedMeshes.count(m) || meshGeometries[m].empty())
                continue;
            for (const std::string& g : meshGeometries[m])
                root.batches.push_back({g, meshMaterials[m]});
            // The root node's world transform in the walk is its own transform, so this placement
            // matches where the root draws it.
            placements.push_back({m, scene->mRootNode->mTransformation});
            report.changed("mesh " + std::to_string(m) + ": no node draws it; the root node does");
        }
    }

    // The names left in the multimaps belong to records that no node carried.
    void finishCamerasAndLights(EKBScene& out, ConversionReport& report) {
        for (const auto& left : camerasByName)
            report.dropped("camera '" + left.first + "': no node carries it");
        for (const auto& left : lightsByName)
            report.dropped("light '" + left.first + "': no node carries it");
        for (const auto& record : cameraRecords) {
            const aiCamera* c = scene->mCameras[record.first];
            EKBCamera camera;
            camera.id = record.second;
            camera.name = c->mName.C_Str();
            // A node named after the camera plus ".Target" becomes the camera's target, if one
            // exists.
            camera.targetNode = targetOf(c->mName.C_Str());
            if (extension == "ase" && !camera.targetNode.empty()) {
                // assimp places an ASE camera's target below the camera
                // with its offset in the world taken as one in the
                // camera's turned frame; the camera's own direction holds.
                camera.targetNode.clear();
                report.changed("camera '" + camera.id + "': its target, which assimp misplaces, left out; it looks "
                               "along its node's -Z");
            } else if (extension == "3ds" && camera.targetNode.empty()) {
                camera.targetNode = modelCentreNode(out, camera.id);
                report.changed("camera '" + camera.id + "': its target, which assimp drops, taken as the model's "
                               "centre");
            }
            // The aspect falls back to 4:3 only for turning the horizontal angle into a vertical
            // one. No aspect attribute is written then.
            float aspect = c->mAspect > 0 && std::isfinite(c->mAspect) ? c->mAspect : 4.0f / 3.0f;
            double horizontal = c->mHorizontalFOV;
            double vertical = 45;
            // An orthographic camera, a missing angle, or an angle outside (0, π) radians gets a
            // 45 degree field of view.
            if (c->mOrthographicWidth > 0 || !(horizontal > 0 && horizontal < PI)) {
                report.changed("camera '" + camera.id + "': " +
                               (c->mOrthographicWidth > 0 ? "orthographic, written as a perspective camera"
                                                          : "no field of view given") +
                               " with a field of view of 45 degrees");
            } else {
                // Importers give the whole horizontal angle.
                vertical = 2 * std::atan(std::tan(horizontal / 2) / aspect) * 180 / PI;
            }
            camera.attributes.push_back(EKBAttribute{"fov", constantAnimation({(float)vertical})});
            if (c->mAspect > 0 && std::isfinite(c->mAspect))
                camera.attributes.push_back(EKBAttribute{"aspect", constantAnimation({c->mAspect})});
            // Near and far are written only as a pair, and only with 0 < near < far and a finite
            // far.
            if (c->mClipPlaneNear > 0 && c->mClipPlaneFar > c->mClipPlaneNear && std::isfinite(c->mClipPlaneFar)) {
                camera.attributes.push_back(EKBAttribute{"near", constantAnimation({c->mClipPlaneNear})});
                camera.attributes.push_back(EKBAttribute{"far", constantAnimation({c->mClipPlaneFar})});
            }
            out.cameras.push_back(camera);
        }
        // The light units depend on the source format, and decide whether colours and attenuation
        // are rescaled below.
        LightUnits units = lightUnitsOf(scene);
        std::vector<LightStrength> strengths(lightRecords.size());
        std::vector<std::vector<EKBAttribute>> cones(lightRecords.size());
        for (size_t r = 0; r < lightRecords.size(); r++) {
            const aiLight* l = scene->mLights[lightRecords[r].first];
            EKBLight light;
            light.id = lightRecords[r].second;
            light.name = l->mName.C_Str();
            light.targetNode = targetOf(l->mName.C_Str());
            // The engine's codes as used here are 0 for ambient, 1 for point, 2 for directional
            // and 3 for spot. Point lights and any unlisted type take 1 without a report.
            switch (l->mType) {
            case aiLightSource_AMBIENT:
                light.lightType = 0;
                break;
            case aiLightSource_DIRECTIONAL:
                light.lightType = 2;
                break;
            case aiLightSource_SPOT:
                light.lightType = 3;
                break;
            case aiLightSource_AREA:
                report.changed("light '" + light.id + "': an area light, written as a point light");
                light.lightType = 1;
                break;
            default:
                light.lightType = 1;
            }
            LightStrength& strength = strengths[r];
            // Collada gives an ambient light's colour as its ambient colour
            // alone; glTF repeats every light's colour there.
            bool ambient = l->mType == aiLightSource_AMBIENT;
            const aiColor3D& ambientColour = l->mColorAmbient;
            strength.color = ambient && !ambientColour.IsBlack() ? ambientColour : l->mColorDiffuse;
            strength.attenuation[0] = l->mAttenuationConstant;
            strength.attenuation[1] = l->mAttenuationLinear;
            strength.attenuation[2] = l->mAttenuationQuadratic;
            // Ambient lights are excluded from the intensity report below.
            strength.shines = !ambient;
            strength.positional = light.lightType == 1 || light.lightType == 3;
            // A point or spot light whose units are rescaled uses its distance to the nearest
            // placed geometry for that. Lights taken as given skip the search.
            if (strength.positional && units != LightUnits::AS_GIVEN)
                strength.distance = nearestGeometry(scene, placements, lightPositions[r]);
            // assimp gives cone angles in radians, and the engine's attributes are in degrees.
            if (l->mType == aiLightSource_SPOT && std::isfinite(l->mAngleInnerCone) && std::isfinite(l->mAngleOuterCone)) {
                float inner = (float)(l->mAngleInnerCone * 180 / PI), outer = (float)(l->mAngleOuterCone * 180 / PI);
                cones[r].push_back(EKBAttribute{"inner_cone", constantAnimation({inner})});
                cones[r].push_back(EKBAttribute{"outer_cone", constantAnimation({outer})});
            }
            out.lights.push_back(light);
        }
        // A copy of the values before rescaling, so the report can give both.
        std::vector<LightStrength> given = strengths;
        toEngineRange(units, strengths);
        for (size_t r = 0; r < strengths.size(); r++) {
            // The lights this call appended are the last strengths.size() entries of out.lights.
            // fileAmbient runs after this loop, so it does not shift them.
            EKBLight& light = out.lights[out.lights.size() - strengths.size() + r];
            if (units != LightUnits::AS_GIVEN && strengths[r].shines)
                report.changed("light '" + light.id + "': " + (units == LightUnits::FBX ? "FBX" : "glTF") +
                               " intensity, " + describe(given[r]) + ", brought into the engine's range as " +
                               describe(strengths[r]));
            const aiColor3D& c = strengths[r].color;
            // A non-finite colour or attenuation is left out, and the engine's default applies.
            if (std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b))
                light.attributes.push_back(EKBAttribute{"color", constantAnimation({c.r, c.g, c.b})});
            const float* a = strengths[r].attenuation;
            if (std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]))
                light.attributes.push_back(EKBAttribute{"attenuation", constantAnimation({a[0], a[1], a[2]})});
            // Cone attributes follow colour and attenuation in each light's list.
            light.attributes.insert(light.attributes.end(), cones[r].begin(), cones[r].end());
        }
        fileAmbient(out, report);
    }

    static std::string describe(const LightStrength& s) {
        char text[160];
        // The text is at most 160 characters, and snprintf cuts off anything longer.
        snprintf(text, sizeof text, "colour (%.3g, %.3g, %.3g), attenuation (%.3g, %.3g, %.3g)", s.color.r, s.color.g,
                 s.color.b, s.attenuation[0], s.attenuation[1], s.attenuation[2]);
        return text;
    }

    // A node at the centre of the geometry's box, below the root node.
    std::string modelCentreNode(EKBScene& out, const std::string& cameraId) {
        // The box is built in world space from every placed drawing of every mesh.
        aiVector3D lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
        for (const MeshPlacement& placement : placements) {
            const aiMesh* mesh = scene->mMeshes[placement.mesh];
            for (unsigned v = 0; mesh && mesh->mVertices && v < mesh->mNumVertices; v++) {
                aiVector3D p = placement.world * mesh->mVertices[v];
                lo = aiVector3D(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = aiVector3D(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
        }
        // With no vertex at all the box stays inverted (lo at +∞), and the origin is used instead.
        aiVector3D centre = lo.x <= hi.x ? (lo + hi) * 0.5f : aiVector3D(0, 0, 0);
        // The target hangs below the root node, so the world centre is moved into the root's frame
        // by inverting the root's transform.
        aiMatrix4x4 rootInverse = scene->mRootNode->mTransformation;
        rootInverse.Inverse();
        aiVector3D local = rootInverse * centre;
        // A non-finite result falls back to the origin.
        if (!finite(local))
            local = aiVector3D(0, 0, 0);
        EKBNode target;
        target.id = nodeIds.unique(cameraId + ".Target", "node");
        target.name = target.id;
        target.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, constantAnimation({local.x, local.y, local.z})});
        // The target is appended to the root's children after the walk, so no pointer handed out
        // during the walk depends on that vector.
        out.nodes[0].children.push_back(target);
        extraNodes++;
        return target.id;
    }

    // FBX keeps the scene's ambient colour among its global settings; it
    // becomes an ambient light on the root node.
    void fileAmbient(EKBScene& out, ConversionReport& report) {
        aiVector3D colour;
        // The light is added only for FBX sources whose metadata holds a finite, non-black
        // AmbientColor.
        if (lightUnitsOf(scene) != LightUnits::FBX || !scene->mMetaData ||
            !scene->mMetaData->Get("AmbientColor", colour) || !finite(colour) || colour == aiVector3D(0, 0, 0))
            return;
        EKBLight light;
        light.id = lightIds.unique("ambient", "light");
        light.name = "ambient";
        light.lightType = 0;
        light.attributes.push_back(EKBAttribute{"color", constantAnimation({colour.x, colour.y, colour.z})});
        out.lights.push_back(light);
        // The root node carries the light. It has no frame of its own.
        out.nodes[0].lights.push_back(light.id);
        report.kept("the scene's ambient colour, as the ambient light '" + light.id + "' of the root node");
    }

    // 3DS and ASE give a camera's or light's target as a node of its name
    // followed by ".Target".
    std::string targetOf(const std::string& name) const {
        // The lookup uses the first node of that name, by its unique id.
        auto found = nodeIdsByName.find(name + ".Target");
        return found == nodeIdsByName.end() ? "" : found->second;
    }

    // The file's up axis, where the format has one: glTF is +Y by definition;
    // FBX and others give assimp's UpAxis (0 x, 1 y, 2 z) and UpAxisSign. A
    // downward axis has no code, and the file then carries no hint.
    void noteUpAxis(EKBScene& out, ConversionReport& report) {
        int axis = -1, sign = 1;
        if (extension == "gltf" || extension == "glb") {
            axis = 1;
        } else if (scene->mMetaData && scene->mMetaData->Get("UpAxis", axis)) {
            // A missing UpAxisSign leaves the sign at +1.
            scene->mMetaData->Get("UpAxisSign", sign);
        }
        static const unsigned codes[] = {EKBFormat::UP_AXIS_X, EKBFormat::UP_AXIS_Y, EKBFormat::UP_AXIS_Z};
        // No hint is written for an axis that is absent or out of range, or for a negative sign.
        if (axis < 0 || axis > 2 || sign < 0)
            return;
        out.extensions.push_back(EKBExtensionRecord::upAxis(codes[axis]));
        // Indexing the literal picks the axis letter, e.g. 2 gives 'Z'.
        report.kept(std::string("the up axis, +") + "XYZ"[axis]);
    }

    void summarise(const Conversion& c, ConversionReport& report) {
        unsigned vertices = 0, primitives[3] = {0, 0, 0};
        for (const EKBGeometry& g : c.scene.geometries) {
            vertices += g.vertexCount;
            // Any type other than points or lines is counted as triangles.
            unsigned corners = g.primitiveType == EKBFormat::PRIMITIVE_POINTS  ? 1
                               : g.primitiveType == EKBFormat::PRIMITIVE_LINES ? 2
                                                                               : 3;
            // The index count divided by the corners, e.g. 300 indexes of lines count as 150
            // lines.
            primitives[corners - 1] += g.indexCount / corners;
        }
        report.kept(std::to_string(c.scene.geometries.size()) + " geometries (" + std::to_string(vertices) +
                    " vertices, " + std::to_string(primitives[2]) + " triangles, " + std::to_string(primitives[1]) +
                    " lines, " + std::to_string(primitives[0]) + " points)");
        unsigned maps = 0;
        for (const EKBMaterial& m : c.scene.materials)
            maps += (unsigned)m.maps.size();
        unsigned embedded = 0;
        for (const EKBBitmap& b : c.scene.bitmaps)
            embedded += b.source == EKBFormat::BITMAP_EMBEDDED ? 1 : 0;
        report.kept(std::to_string(c.scene.materials.size()) + " materials with " + std::to_string(maps) +
                    " maps; " + std::to_string(c.scene.bitmaps.size()) + " images (" + std::to_string(embedded) +
                    " embedded, " + std::to_string(c.externalImages.size()) + " beside the output)");
        std::string nodes = std::to_string(nodeCount) + " nodes";
        if (extraNodes)
            nodes += " and " + std::to_string(extraNodes) + " frames of cameras and lights";
        if (matrixNodes)
            nodes += "; " + std::to_string(matrixNodes) + " transforms kept as matrices";
        report.kept(nodes);
        if (counts.animatedNodes) {
            char seconds[32];
            // Three significant digits, e.g. 12.5 s or 0.04 s.
            snprintf(seconds, sizeof seconds, "%.3g", counts.longestSeconds);
            report.kept(std::to_string(counts.animatedNodes) + " animated nodes over " + seconds + " s; " +
                        std::to_string(counts.rotationKeysIn) + " rotation keys resampled to " +
                        std::to_string(counts.rotationKeysOut));
        }
        report.kept(std::to_string(c.scene.cameras.size()) + " cameras, " + std::to_string(c.scene.lights.size()) +
                    " lights");
    }

    // A node channel with the rate of the animation that held it, needed to turn its ticks into
    // seconds.
    struct Channel {
        const aiNodeAnim* channel;
        double ticksPerSecond;
    };
    struct MorphChannel {
        const aiMeshMorphAnim* channel;
        double ticksPerSecond;
    };

    const aiScene* scene;
    std::string sourcePath;
    std::string extension; // of the source file, in lower case
    Options options;
    // The geometry ids made from each assimp mesh, indexed by mesh number. The list is empty for a
    // null mesh.
    std::vector<std::vector<std::string>> meshGeometries;
    std::vector<std::string> meshMaterials;
    std::vector<bool> meshSkinned;
    std::vector<EKBMorph> morphs;
    std::vector<std::pair<size_t, size_t>> meshMorphs; // each mesh's range of morphs
    // Keyed by node name, one per name from the first animation that names it.
    std::map<std::string, Channel> channels;
    std::map<std::string, MorphChannel> morphChannels;
    // Keyed by mesh index, from the first node that draws the mesh with a morph channel.
    std::map<unsigned, MorphChannel> meshMorphChannel;
    // Names whose channel has already been used, so only one node per name is animated.
    std::set<std::string> animatedNames;
    std::set<unsigned> placedMeshes;
    // Keyed by record name. Entries are erased as nodes claim them.
    std::multimap<std::string, unsigned> camerasByName, lightsByName;
    // Pairs of the assimp camera or light index and its EKB id, in the order nodes reached them.
    std::vector<std::pair<unsigned, std::string>> cameraRecords, lightRecords;
    std::vector<aiVector3D> lightPositions; // in the world, one per light record
    std::vector<MeshPlacement> placements; // every mesh a node draws, with the node's world transform
    // The first converted node's id for each file name. Used for skins and targets.
    std::map<std::string, std::string> nodeIdsByName;
    // Each set gives out unique ids within its own kind.
    IdSet nodeIds, cameraIds, lightIds;
    AnimationCounts counts;
    unsigned nodeCount = 0, extraNodes = 0, matrixNodes = 0;
};

} // namespace

// A builder is made for each scene, so no state carries over between conversions.
Conversion convertScene(const aiScene* scene, const std::string& sourcePath, const Options& options) {
    return SceneBuilder(scene, sourcePath, options).run();
}

} // namespace QelImport
