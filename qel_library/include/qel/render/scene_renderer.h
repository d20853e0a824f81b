#ifndef QEL_RENDER_SCENE_RENDERER_H
#define QEL_RENDER_SCENE_RENDERER_H

// Draws a loaded scene with the engine's standard shader set.
//
// The renderer borrows the context, the proxy and the scene: they must
// outlive it, and it adds no reference to them. The proxy must find the
// standard shaders (share/qel/shaders installed, QEL_DATA_DIR/shaders in
// the CMake package), usually through a FileSystemUnion of the scene's
// folder and that one. Standard programs and neutral maps it makes are its
// own and go with it.
//
// Each material gets the standard program of the highest map it has
// (colour only, diffuse, plus normal, plus gloss; a map it lacks below that
// one reads as neutral), or keeps the program it names. Up to MAX_LIGHTS of
// the scene's lights light it, otherwise a headlight from the eye; its
// ambient lights give the ambient, a grey of 0.25 where they give none. Opaque
// batches are drawn grouped by program and texture, blended ones after them,
// back to front; batches whose bounds lie outside the view are skipped.
// Skinned geometry (SceneAsset::getSkins()) gets the skinned variant of its
// program, its joints' palette computed each frame from the animated nodes,
// and is bounded by the boxes of the vertices each joint moves, posed;
// morphing geometry (getMorphs()) is blended each frame and bounded by its
// targets.
//
// A metal-rough material (glTF's, as qel-import writes it: any of the
// attributes "base_color" [4], "metallic" [1] and "roughness" [1], or the
// maps "base_color" and "metallic_roughness") that names no program gets
// one of the metal-rough set instead: factors only, or with its maps
// ("base_color", "metallic_roughness", "normal", "occlusion", "emissive";
// neutral ones for those it lacks), each with or without the alpha mask.
// Its "alpha_mode" [1] (0 opaque, 1 mask, 2 blend; read at time 0) draws a
// mask material with the opaque ones, discarding fragments whose alpha is
// below "alpha_cutoff" [1] (0.5 unless given), and a blend material with
// the blended ones. "emissive_color" [3], "normal_scale" [1] and
// "occlusion_strength" [1] default to 0, 1 and 1.
//
// Faces are drawn from both sides, since many models are open or
// inconsistently wound, except that a material whose "double_sided" [1] is
// 0 has its back faces culled (counter-clockwise faces are in front,
// clockwise ones under a mirroring transform). render() leaves culling
// off.
//
// The nodes' world transforms are computed for each scene time of an
// animated scene, and once for a scene without animation: a program that
// changes a node's transformations itself calls
// scene->updateAbsoluteTransforms() before the next render(). The renderer
// reads the nodes' absolute transforms only after such a pass; one set
// with NodeAsset::setAbsoluteTransform() alone goes unseen.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"
#include "qel/vecmath/vecmath.h"

namespace QEL {

// One batch of one node, with what drawing it takes.
struct RenderItem {
    NodeAsset* node;
    unsigned nodeIndex; // the node's place among the scene's nodes, parents first
    GeometryAsset* geometry;
    MaterialAsset* material;
    Program* program;
    // Standard: diffuse, normal, gloss. Metal-rough: base colour,
    // metallic-roughness, normal, occlusion, emissive. Null where the
    // program samples none.
    Texture* maps[5];
    bool metalRough; // the program is one of the metal-rough set
    bool cullBack;   // back faces are culled
    bool lit;
    bool vertexColor;
    bool transparent;
    const Skin* skin; // null for rigid geometry
    float pointSize;
    unsigned triangles;
    bool bounded;            // false: no float positions, never culled
    vec3 boxCenter, boxHalf; // the geometry's own bounding box
};

struct SceneLightRef {
    NodeAsset* node;
    LightAsset* light;
};

struct SceneCameraRef {
    NodeAsset* node;
    CameraAsset* camera;
};

// What the last render() drew.
struct RenderStats {
    unsigned nodes = 0;     // nodes of the scene
    unsigned batches = 0;   // batches drawn
    unsigned triangles = 0; // triangles of the batches drawn
    unsigned culled = 0;    // batches skipped as outside the view
};

struct SceneRenderSettings {
    bool unlit = false;      // colours and maps as they are, without light
    vec3 up = vec3(0, 1, 0); // the scene's up, for cameras aimed at a target
    bool clear = true;       // render() clears colour, depth and stencil first
    vec3 background = vec3(0.23f, 0.25f, 0.29f);
};

class SceneRenderer {
public:
    enum StandardProgram { PROGRAM_COLOR = 0, PROGRAM_DIFFUSE = 1, PROGRAM_NORMAL = 2, PROGRAM_GLOSS = 3 };
    // Program descriptors of the standard set.
    static const char* const STANDARD_PROGRAMS[4];
    enum MetalRoughProgram {
        PROGRAM_METAL_ROUGH = 0,
        PROGRAM_METAL_ROUGH_MAPS = 1,
        PROGRAM_METAL_ROUGH_MASK = 2,
        PROGRAM_METAL_ROUGH_MAPS_MASK = 3
    };
    // Program descriptors of the metal-rough set.
    static const char* const METAL_ROUGH_PROGRAMS[4];
    static const unsigned MAX_MAPS = 5;
    static const unsigned MAX_LIGHTS = 4;
    static const unsigned BOUNDS_SAMPLES = 9;

    typedef SceneRenderSettings Settings;

    // Prepares every batch of the scene. Throws Exception when a standard
    // program cannot be loaded.
    SceneRenderer(Context* context, Proxy* proxy, SceneAsset* scene, const Settings& settings = Settings());
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws the scene animated at sceneTime, seen through view and
    // projection.
    void render(float sceneTime, const mat4& view, const mat4& projection);
    // Draws it from the scene's camera `camera` (an index below
    // getCameraCount()), aimed at its target where it has one.
    void render(float sceneTime, unsigned camera);
    // The view and projection of a scene camera at sceneTime, for the
    // context's aspect. Its near and far planes are scaled by its node's
    // world scale (the cube root of the scale of a volume); a camera
    // without them gets planes around the scene's bounds.
    void cameraMatrices(unsigned camera, float sceneTime, mat4& view, mat4& projection);

    // The world bounds of the drawable batches over the animation, sampled
    // at BOUNDS_SAMPLES times from its start to its end (once without
    // animation); false for a scene with nothing to bound.
    bool getBounds(vec3& min, vec3& max) const;
    // The animation's first key time and its length; a length of 0 when
    // nothing is animated.
    float getAnimationStart() const { return animationStart; }
    float getAnimationLength() const { return animationLength; }

    unsigned getCameraCount() const { return (unsigned)cameras.size(); }
    const std::vector<SceneCameraRef>& getCameras() const { return cameras; }
    const std::vector<SceneLightRef>& getLights() const { return lights; }
    // Opaque items first, in drawing order.
    const std::vector<RenderItem>& getItems() const { return items; }
    const RenderStats& getStats() const { return stats; }
    SceneAsset* getScene() const { return scene; }
    // With skinned, the same fragment shader after the skinned vertex
    // shader (qel_skinned.vert).
    Program* getStandardProgram(StandardProgram which, bool skinned = false);
    Program* getMetalRoughProgram(MetalRoughProgram which, bool skinned = false);

    // The eye of the last render().
    vec3 getEye() const { return eye; }

private:
    // A program's per-batch uniforms, looked up once, with what this frame
    // last gave them: an upload of the same value is skipped.
    struct UniformLocations {
        Program* program;
        int world, invTransWorld, diffuseColor, specularColor, specularPower, emissiveColor, useVertexColor, lit,
            pointSize, joints;
        int baseColor, metallicRoughness, normalScale, occlusionStrength, keepAlpha, alphaCutoff; // metal-rough
        unsigned worldNode; // nodeIndex of the last WORLD set, NO_NODE before one
        float useVertexColorValue, litValue, pointSizeValue;
    };
    // An item's box in world space, kept while its node does not move.
    struct WorldBox {
        vec3 center, half;
    };
    static const unsigned NO_NODE = ~0u;

    UniformLocations& locationsOf(Program* program);
    Program* standardProgram(Program*& cached, const char* descriptor, bool skinned);
    RenderItem itemOf(NodeAsset* node, unsigned nodeIndex, const Batch& batch);
    bool metalRoughItem(RenderItem& item, MaterialAsset* material);
    void setMetalRoughMaterial(const UniformLocations& u, MaterialAsset* material, float sceneTime);
    void setCulling(const RenderItem& item);
    void setFrameUniforms(float sceneTime);
    void draw(const RenderItem& item, float sceneTime);
    void findAnimationSpan();
    void findBounds();
    void updateTransforms(float sceneTime);
    void gatherWorlds();
    struct JointBox {
        vec3 center, half;
        bool used;
    };
    void itemWorldBox(const RenderItem& item, const mat4& world, WorldBox& box);
    const std::vector<JointBox>& jointBoxesOf(const RenderItem& item);
    const mat4& normalMatrixOf(unsigned nodeIndex);

    Context* context;
    Proxy* proxy;
    SceneAsset* scene;
    Settings settings;
    std::vector<SceneCameraRef> cameras;
    std::vector<SceneLightRef> lights;
    std::vector<RenderItem> items;
    // Rigid, then skinned.
    Program* programs[2][4] = {{nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
    Program* metalRoughPrograms[2][4] = {{nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
    std::vector<mat4> palette;     // the skinned item's joints, for one draw
    std::vector<vec4> paletteRows; // as the shader takes them
    std::unordered_map<const Skin*, std::vector<JointBox>> jointBoxes;
    // Neutral maps: white diffuse, flat normal (0, 0, 1), white gloss.
    Texture2D* neutral[3] = {nullptr, nullptr, nullptr};
    std::vector<Program*> preparedThisFrame;
    Program* currentProgram = nullptr;
    Texture* boundMaps[MAX_MAPS] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    std::vector<UniformLocations> locations;
    UniformLocations* uniforms = nullptr; // the last drawn program's
    MaterialAsset* currentMaterial = nullptr; // its values are set where materialSet
    bool materialSet = false;
    // Culling as this frame last set it; frontSet once it set the face order.
    bool cullingBack = false, frontSet = false, frontClockwise = false;
    // The nodes in walk order, with their world transforms copied into one
    // array after each transform pass so that a frame reads them in
    // sequence; normal matrices and item boxes are computed again only for
    // a node that moved.
    std::vector<NodeAsset*> nodes;
    std::vector<mat4> worlds, normals;
    std::vector<unsigned char> moved, normalKnown;
    std::vector<WorldBox> boxes; // per item, in drawing order
    std::vector<std::pair<uint32_t, unsigned>> blended; // view depth as an integer, item
    bool worldsGathered = false;
    unsigned gatheredPass = 0; // the scene's transform pass they were read after
    bool transformsComputed = false;
    mat4 view, projection;
    vec3 eye;
    RenderStats stats;
    float animationStart = 0, animationLength = 0;
    bool hasBounds = false;
    vec3 boundsMin, boundsMax;
};

} // namespace QEL

#endif
