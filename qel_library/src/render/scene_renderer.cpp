#include "qel/render/scene_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "qel/assets/controller.h"
#include "qel/exceptions/exception.h"

namespace QEL {

const char* const SceneRenderer::STANDARD_PROGRAMS[4] = {
    "qel_standard.vert;qel_color.frag", "qel_standard.vert;qel_diffuse.frag", "qel_standard.vert;qel_normal.frag",
    "qel_standard.vert;qel_gloss.frag"};
const char* const SceneRenderer::METAL_ROUGH_PROGRAMS[4] = {
    "qel_standard.vert;qel_metal_rough.frag", "qel_standard.vert;qel_metal_rough_maps.frag",
    "qel_standard.vert;qel_metal_rough_mask.frag", "qel_standard.vert;qel_metal_rough_maps_mask.frag"};

namespace {

const float PI = 3.14159265f;
const float DEFAULT_FOV = 45.0f;
// The ambient of a scene that gives none: a side that no light reaches
// still shows its shape (at 0.1 it read as black).
const float DEFAULT_AMBIENT = 0.25f;

// Every node of every tree, parents before children.
std::vector<NodeAsset*> nodesOf(SceneAsset* scene) {
    std::vector<NodeAsset*> out;
    std::vector<Tree<NodeAsset*>*> pending;
    for (unsigned i = scene->getTreeCount(); i > 0; i--)
        pending.push_back(scene->getTree(i - 1));
    while (!pending.empty()) {
        Tree<NodeAsset*>* t = pending.back();
        pending.pop_back();
        if (t->nextSibling)
            pending.push_back(t->nextSibling);
        if (t->firstChild)
            pending.push_back(t->firstChild);
        if (NodeAsset* n = t->getData())
            out.push_back(n);
    }
    return out;
}

// The attribute's value at time, when it has at least `count` components.
bool attributeValue(AttributeContainerAsset* container, const char* name, float time, unsigned count, float* out) {
    if (!container)
        return false;
    Attribute* a = container->getAttribute(name);
    if (!a || a->getComponentCount() < count || !a->getAnimation())
        return false;
    float values[16];
    if (a->getComponentCount() > 16)
        return false;
    a->getValue(time, values);
    for (unsigned i = 0; i < count; i++)
        out[i] = values[i];
    return true;
}

void spanOf(Animation* animation, float& first, float& last) {
    if (!animation)
        return;
    for (unsigned c = 0; c < animation->getComponentCount(); c++) {
        auto* keyed = dynamic_cast<KeyframedController*>(animation->getComponentController(c));
        if (!keyed || keyed->getKeyframeCount() == 0)
            continue;
        first = std::min(first, keyed->getKeyframeTime(0));
        last = std::max(last, keyed->getKeyframeTime(keyed->getKeyframeCount() - 1));
    }
}

void spanOfAttributes(AttributeContainerAsset* container, float& first, float& last) {
    for (unsigned i = 0; i < container->getAttributeCount(); i++)
        spanOf(container->getAttribute(i)->getAnimation(), first, last);
}


Texture2D* solidTexture(Context* context, unsigned char r, unsigned char g, unsigned char b) {
    const unsigned char pixel[3] = {r, g, b};
    Texture2D* t = context->createTexture2D();
    try {
        t->buildMipmaps(0, 1, 1, GL_RGB, pixel);
    } catch (...) {
        t->release();
        throw;
    }
    return t;
}

// Columns of a node's absolute transform.
vec3 column(const mat4& m, int c) { return vec3(m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]); }

vec3 unitAxis(int axis) { return vec3(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f); }

// An up vector that is not parallel to the view direction.
vec3 usableUp(const vec3& forward, const vec3& up) {
    if (forward.crossProduct(up).length() > 1e-4f * up.length() * forward.length())
        return up;
    for (int axis = 1; axis < 4; axis++) {
        vec3 other = unitAxis(axis % 3);
        if (forward.crossProduct(other).length() > 1e-4f * forward.length())
            return other;
    }
    return up;
}

unsigned trianglesOf(GeometryAsset* g) {
    GLenum p = g->getPrimitiveType();
    return p == GL_TRIANGLES || p == GL_TRIANGLE_STRIP || p == GL_TRIANGLE_FAN ? g->getPrimitiveCount() : 0;
}

// The frustum's six planes (a, b, c, d; inside where a x + b y + c z + d >= 0)
// from the rows of a view-projection matrix.
void frustumPlanes(const mat4& m, vec4* planes) {
    auto row = [&](int r) { return vec4(m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]); };
    vec4 x = row(0), y = row(1), z = row(2), w = row(3);
    planes[0] = w + x;
    planes[1] = w - x;
    planes[2] = w + y;
    planes[3] = w - y;
    planes[4] = w + z;
    planes[5] = w - z;
}

// Whether a world box (centre, half extents) lies wholly outside a plane.
bool outside(const vec4& plane, const vec3& center, const vec3& half) {
    float distance = plane.x * center.x + plane.y * center.y + plane.z * center.z + plane.w;
    float reach = std::fabs(plane.x) * half.x + std::fabs(plane.y) * half.y + std::fabs(plane.z) * half.z;
    return distance + reach < 0;
}

// A box's world centre and half extents under a transform.
void worldBox(const vec3& boxCenter, const vec3& h, const mat4& world, vec3& center, vec3& half) {
    vec4 c = world * vec4(boxCenter.x, boxCenter.y, boxCenter.z, 1.0f);
    center = vec3(c.x, c.y, c.z);
    half = vec3(std::fabs(world.m[0]) * h.x + std::fabs(world.m[4]) * h.y + std::fabs(world.m[8]) * h.z,
                std::fabs(world.m[1]) * h.x + std::fabs(world.m[5]) * h.y + std::fabs(world.m[9]) * h.z,
                std::fabs(world.m[2]) * h.x + std::fabs(world.m[6]) * h.y + std::fabs(world.m[10]) * h.z);
}

// Sets a one-float uniform unless the program already holds that value.
// NaN never equals, so a uniform not set yet this frame is set.
void setOnce(Context* context, int location, float value, float& held) {
    if (value == held)
        return;
    context->setUniform(location, 1, &value);
    held = value;
}

// A depth as an unsigned integer of the same order, so that blended items
// sort as integers, a NaN among them included.
uint32_t depthKey(float z) {
    if (z == 0)
        z = 0; // -0 sorts with +0
    uint32_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// The metal-rough maps in the order of RenderItem::maps, and the samplers
// that read them.
const char* const METAL_ROUGH_MAPS[SceneRenderer::MAX_MAPS] = {"base_color", "metallic_roughness", "normal",
                                                                "occlusion", "emissive"};
const char* const METAL_ROUGH_SAMPLERS[SceneRenderer::MAX_MAPS] = {"baseColorMap", "metallicRoughnessMap", "normalMap",
                                                                    "occlusionMap", "emissiveMap"};
const char* const STANDARD_SAMPLERS[SceneRenderer::MAX_MAPS] = {"diffuseMap", "normalMap", "glossMap", nullptr,
                                                                 nullptr};

bool isMetalRough(MaterialAsset* m) {
    return m && (m->getAttribute("base_color") || m->getAttribute("metallic") || m->getAttribute("roughness") ||
                 m->getMap("base_color") || m->getMap("metallic_roughness"));
}

// Whether a transform mirrors, turning counter-clockwise faces clockwise.
bool mirrors(const mat4& m) {
    float det = m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) - m.m[4] * (m.m[1] * m.m[10] - m.m[2] * m.m[9]) +
                m.m[8] * (m.m[1] * m.m[6] - m.m[2] * m.m[5]);
    return det < 0;
}

} // namespace

SceneRenderer::SceneRenderer(Context* ctx, Proxy* prx, SceneAsset* scn, const Settings& s)
    : context(ctx), proxy(prx), scene(scn), settings(s) {
    if (!context || !proxy || !scene)
        throw Exception("SceneRenderer: the context, proxy and scene must not be null");
    try {
        neutral[0] = solidTexture(context, 255, 255, 255);
        neutral[1] = solidTexture(context, 128, 128, 255);
        neutral[2] = solidTexture(context, 255, 255, 255);
        nodes = nodesOf(scene);
        for (unsigned n = 0; n < nodes.size(); n++) {
            NodeAsset* node = nodes[n];
            for (unsigned i = 0; i < node->getCameraCount(); i++)
                cameras.push_back({node, node->getCamera(i)});
            for (unsigned i = 0; i < node->getLightCount(); i++)
                lights.push_back({node, node->getLight(i)});
            for (unsigned i = 0; i < node->getBatchCount(); i++)
                items.push_back(itemOf(node, n, node->getBatch(i)));
        }
        // Opaque items grouped by program, then by maps, in the order each
        // first appears, so that the order does not depend on addresses;
        // blended ones keep the walk's order. The item's index is the last
        // part of its key, so equal groups keep the walk's order too.
        std::unordered_map<const void*, unsigned> ranks;
        auto rank = [&](const void* p) { return ranks.emplace(p, (unsigned)ranks.size()).first->second; };
        std::vector<std::array<unsigned, 8>> keys(items.size());
        for (unsigned i = 0; i < items.size(); i++) {
            // Blended items take their ranks too: first appearance counts
            // over every item.
            const RenderItem& d = items[i];
            keys[i] = {0u, rank(d.program), rank(d.maps[0]), rank(d.maps[1]), rank(d.maps[2]), rank(d.maps[3]),
                       rank(d.maps[4]), i};
            if (d.transparent)
                keys[i] = {1u, 0u, 0u, 0u, 0u, 0u, 0u, i};
        }
        std::sort(keys.begin(), keys.end());
        std::vector<RenderItem> sorted;
        sorted.reserve(items.size());
        for (const auto& k : keys)
            sorted.push_back(items[k[7]]);
        items.swap(sorted);
        worlds.resize(nodes.size());
        normals.resize(nodes.size());
        moved.assign(nodes.size(), 0);
        normalKnown.assign(nodes.size(), 0);
        boxes.resize(items.size());
        findAnimationSpan();
        findBounds();
    } catch (...) {
        for (Texture2D* t : neutral)
            if (t)
                t->release();
        throw;
    }
}

SceneRenderer::~SceneRenderer() {
    for (Texture2D* t : neutral)
        if (t)
            t->release();
}

// A program of the standard sets; for skinned geometry its fragment shader
// after the skinned vertex shader, once the driver is known to hold the
// palette.
Program* SceneRenderer::standardProgram(Program*& cached, const char* descriptor, bool skinned) {
    if (cached)
        return cached;
    std::string name = descriptor;
    if (skinned) {
        // Every OpenGL ES 2.0 driver has 128 vectors; the palette takes 3 a
        // joint beside the shader's 13.
        GLint vectors = 0;
        glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vectors);
        if (vectors < (GLint)(3 * Skin::MAX_JOINTS + 13))
            throw Exception(("SceneRenderer: the driver's " + std::to_string(vectors) +
                             " vertex uniform vectors do not hold a palette of " + std::to_string(Skin::MAX_JOINTS) +
                             " joints")
                                .c_str());
        const std::string rigid = "qel_standard.vert";
        name.replace(name.find(rigid), rigid.size(), "qel_skinned.vert");
    }
    return cached = proxy->getProgram(name.c_str());
}

Program* SceneRenderer::getStandardProgram(StandardProgram which, bool skinned) {
    return standardProgram(programs[skinned][which], STANDARD_PROGRAMS[which], skinned);
}

Program* SceneRenderer::getMetalRoughProgram(MetalRoughProgram which, bool skinned) {
    return standardProgram(metalRoughPrograms[skinned][which], METAL_ROUGH_PROGRAMS[which], skinned);
}

// The program, maps, blending and culling of a metal-rough material; false
// for a material of the standard set.
bool SceneRenderer::metalRoughItem(RenderItem& d, MaterialAsset* m) {
    if (!isMetalRough(m))
        return false;
    float mode = 0, sided = 1;
    attributeValue(m, "alpha_mode", 0, 1, &mode);
    bool mask = mode == 1;
    d.transparent = mode == 2;
    d.cullBack = attributeValue(m, "double_sided", 0, 1, &sided) && sided == 0;
    d.metalRough = true;
    TextureAsset* given[MAX_MAPS] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    bool mapped = false;
    if (d.geometry->findElement(TEXCOORD0))
        for (unsigned i = 0; i < MAX_MAPS; i++) {
            // The normal map only where there is light to bend.
            given[i] = i != 2 || d.lit ? m->getMap(METAL_ROUGH_MAPS[i]) : nullptr;
            mapped = mapped || given[i];
        }
    d.program = getMetalRoughProgram(mapped ? (mask ? PROGRAM_METAL_ROUGH_MAPS_MASK : PROGRAM_METAL_ROUGH_MAPS)
                                            : (mask ? PROGRAM_METAL_ROUGH_MASK : PROGRAM_METAL_ROUGH),
                                     d.skin != nullptr);
    // Every neutral map is white but the flat normal.
    for (unsigned i = 0; mapped && i < MAX_MAPS; i++)
        d.maps[i] = given[i] ? given[i]->getTexture() : neutral[i == 2 ? 1 : 0];
    return true;
}

RenderItem SceneRenderer::itemOf(NodeAsset* node, unsigned nodeIndex, const Batch& batch) {
    RenderItem d;
    d.node = node;
    d.nodeIndex = nodeIndex;
    d.geometry = batch.geometry;
    d.material = batch.material;
    std::fill(d.maps, d.maps + MAX_MAPS, nullptr);
    d.metalRough = d.cullBack = false;
    d.skin = scene->findSkin(batch.geometry);
    GLenum primitive = batch.geometry->getPrimitiveType();
    bool surface = primitive == GL_TRIANGLES || primitive == GL_TRIANGLE_STRIP || primitive == GL_TRIANGLE_FAN;
    d.lit = !settings.unlit && surface && batch.geometry->findElement(NORMAL);
    d.vertexColor = batch.geometry->findElement(COLOR);
    d.pointSize = primitive == GL_POINTS ? 3.0f : 1.0f;
    d.triangles = trianglesOf(batch.geometry);
    vec3 corners[8];
    d.bounded = batch.geometry->getBoundingBox(corners) && batch.geometry->getVertexCount() > 0;
    for (const vec3& c : corners)
        d.bounded = d.bounded && std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z);
    if (d.bounded) {
        d.boxCenter = (corners[0] + corners[7]) * 0.5f;
        d.boxHalf = (corners[7] - corners[0]) * 0.5f;
        // A morphing geometry is bounded by its targets too.
        if (Morph* morph = scene->findMorph(batch.geometry)) {
            vec3 low, high;
            morph->getBounds(low, high);
            d.boxCenter = (low + high) * 0.5f;
            d.boxHalf = (high - low) * 0.5f;
        }
    }
    float opacity = 1;
    d.transparent = attributeValue(batch.material, "opacity", 0, 1, &opacity) && opacity < 1;
    MaterialAsset* m = batch.material;
    if (m && m->getProgramAsset()) {
        d.program = m->getProgramAsset()->getProgram();
        for (int i = 0; i < 3; i++) {
            TextureAsset* t = i == 0 ? m->commonMaps.diffuse : i == 1 ? m->commonMaps.bump : m->commonMaps.spec_level;
            d.maps[i] = t ? t->getTexture() : nullptr;
        }
        return d;
    }
    if (metalRoughItem(d, m))
        return d;
    TextureAsset* given[3] = {nullptr, nullptr, nullptr};
    int highest = -1;
    // Maps are read through texture coordinates 0; without them only the
    // colour remains.
    if (m && batch.geometry->findElement(TEXCOORD0)) {
        given[0] = m->commonMaps.diffuse;
        given[1] = d.lit ? m->commonMaps.bump : nullptr;
        given[2] = d.lit ? m->commonMaps.spec_level : nullptr;
        for (int i = 0; i < 3; i++)
            if (given[i])
                highest = i;
    }
    d.program = getStandardProgram((StandardProgram)(highest + 1), d.skin != nullptr);
    for (int i = 0; i <= highest; i++)
        d.maps[i] = given[i] ? given[i]->getTexture() : neutral[i];
    return d;
}

void SceneRenderer::findAnimationSpan() {
    float first = 3.4e38f, last = -3.4e38f;
    for (NodeAsset* node : nodesOf(scene))
        for (unsigned i = 0; i < node->getTransformationCount(); i++)
            spanOf(node->getTransformation(i)->getAnimation(), first, last);
    for (int type : {ASSET_MATERIAL, ASSET_CAMERA, ASSET_LIGHT})
        for (unsigned i = 0; i < scene->getAssetCount(type); i++)
            spanOfAttributes(static_cast<AttributeContainerAsset*>(scene->getAsset(type, i)), first, last);
    for (const std::unique_ptr<Morph>& morph : scene->getMorphs())
        spanOf(morph->getWeights(), first, last);
    if (last > first) {
        animationStart = first;
        animationLength = last - first;
    } else {
        animationStart = first <= last ? first : 0;
        animationLength = 0;
    }
}

void SceneRenderer::updateTransforms(float sceneTime) {
    // Without animation every time gives the same transforms; walking the
    // node tree each frame cost a 10,000-node scene more than its draws.
    if (transformsComputed && animationLength <= 0)
        return;
    scene->updateAbsoluteTransforms(sceneTime);
    transformsComputed = true;
}

void SceneRenderer::findBounds() {
    // A fixed number of samples over the animation, so that a part that
    // moves out of its bind pose stays in the frame at a cost that does not
    // grow with the animation's keys.
    const unsigned samples = animationLength > 0 ? BOUNDS_SAMPLES : 1;
    hasBounds = false;
    for (unsigned s = 0; s < samples; s++) {
        updateTransforms(animationStart + (samples > 1 ? animationLength * s / (samples - 1) : 0.0f));
        for (const RenderItem& d : items) {
            if (!d.bounded)
                continue;
            WorldBox box;
            itemWorldBox(d, d.node->getAbsoluteTransform(), box);
            const vec3 corners[2] = {box.center - box.half, box.center + box.half};
            for (const vec3& q : corners) {
                if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
                    continue;
                if (!hasBounds) {
                    boundsMin = boundsMax = q;
                    hasBounds = true;
                }
                boundsMin = vec3(std::min(boundsMin.x, q.x), std::min(boundsMin.y, q.y), std::min(boundsMin.z, q.z));
                boundsMax = vec3(std::max(boundsMax.x, q.x), std::max(boundsMax.y, q.y), std::max(boundsMax.z, q.z));
            }
        }
    }
}

bool SceneRenderer::getBounds(vec3& min, vec3& max) const {
    if (!hasBounds)
        return false;
    min = boundsMin;
    max = boundsMax;
    return true;
}

void SceneRenderer::cameraMatrices(unsigned index, float sceneTime, mat4& viewOut, mat4& projectionOut) {
    if (index >= cameras.size())
        throw Exception(("SceneRenderer: the scene has no camera " + std::to_string(index)).c_str());
    const SceneCameraRef& c = cameras[index];
    updateTransforms(sceneTime);
    mat4 world = c.node->getAbsoluteTransform();
    vec3 from = c.node->getAbsolutePosition(), target, up;
    if (NodeAsset* aim = c.camera->getTargetNode()) {
        target = aim->getAbsolutePosition();
        up = settings.up;
    } else {
        // The camera looks down its frame's -Z with +Y up.
        target = from - column(world, 2).normalized();
        up = column(world, 1);
    }
    float fov = DEFAULT_FOV, nearPlane = 0, farPlane = 0;
    attributeValue(c.camera, "fov", sceneTime, 1, &fov);
    if (attributeValue(c.camera, "near", sceneTime, 1, &nearPlane) &&
        attributeValue(c.camera, "far", sceneTime, 1, &farPlane)) {
        // The planes are distances in the camera's own frame, as the
        // geometry of a node is in its frame: a scene scaled as a whole
        // (Collada's unit of 0.01, an animated scale) scales them too.
        float scale = std::cbrt(std::fabs(column(world, 0) * column(world, 1).crossProduct(column(world, 2))));
        if (std::isfinite(scale) && scale > 0) {
            nearPlane *= scale;
            farPlane *= scale;
        }
    }
    if (!(fov > 0 && fov < 179))
        fov = DEFAULT_FOV;
    vec3 center = hasBounds ? (boundsMin + boundsMax) * 0.5f : vec3(0, 0, 0);
    float radius = hasBounds ? (boundsMax - boundsMin).length() * 0.5f : 1.0f;
    radius = radius > 0 ? radius : 1.0f;
    vec3 forward = target - from;
    if (!(forward.length() > 1e-6f * std::max(1.0f, radius))) {
        target = from - vec3(0, 0, 1);
        forward = target - from;
    }
    viewOut.lookAt(from, target, usableUp(forward, up));
    if (!(nearPlane > 0 && farPlane > nearPlane)) {
        // Around the scene's bounding sphere as seen from the eye.
        float d = (from - center).length();
        farPlane = d + radius * 2;
        nearPlane = std::max((d - radius) * 0.5f, farPlane * 1e-4f);
    }
    float aspect = (float)context->getWidth() / (float)std::max(1u, context->getHeight());
    projectionOut.perspective(fov, aspect, nearPlane, farPlane);
}

void SceneRenderer::render(float sceneTime, unsigned camera) {
    mat4 v, p;
    cameraMatrices(camera, sceneTime, v, p);
    render(sceneTime, v, p);
}

void SceneRenderer::setFrameUniforms(float st) {
    vec4 position[MAX_LIGHTS], spot[MAX_LIGHTS];
    vec3 color[MAX_LIGHTS], attenuation[MAX_LIGHTS];
    float inner[MAX_LIGHTS];
    vec3 ambient(0, 0, 0);
    unsigned count = 0;
    for (const SceneLightRef& l : lights) {
        float rgb[3] = {1, 1, 1}, multiplier = 1;
        attributeValue(l.light, "color", st, 3, rgb);
        attributeValue(l.light, "multiplier", st, 1, &multiplier);
        vec3 c(rgb[0] * multiplier, rgb[1] * multiplier, rgb[2] * multiplier);
        if (l.light->getLightType() == AMBIENT) {
            ambient = ambient + c;
            continue;
        }
        if (count == MAX_LIGHTS)
            continue;
        vec3 at = l.node->getAbsolutePosition();
        vec3 direction = l.light->getTargetNode() ? l.light->getTargetNode()->getAbsolutePosition() - at
                                                  : column(l.node->getAbsoluteTransform(), 2) * -1.0f;
        direction = direction.length() > 0 ? direction.normalized() : vec3(0, 0, -1);
        float att[3] = {1, 0, 0};
        attributeValue(l.light, "attenuation", st, 3, att);
        color[count] = c;
        attenuation[count] = vec3(att[0], att[1], att[2]);
        spot[count] = vec4(direction.x, direction.y, direction.z, -2.0f);
        inner[count] = 1;
        if (l.light->getLightType() == DIRECTIONAL) {
            position[count] = vec4(-direction.x, -direction.y, -direction.z, 0.0f);
        } else {
            position[count] = vec4(at.x, at.y, at.z, 1.0f);
            if (l.light->getLightType() == SPOT) {
                float innerDegrees = 30, outerDegrees = 45;
                attributeValue(l.light, "inner_cone", st, 1, &innerDegrees);
                attributeValue(l.light, "outer_cone", st, 1, &outerDegrees);
                float cosOuter = std::cos(std::min(outerDegrees, 179.0f) * PI / 180.0f);
                spot[count].w = cosOuter;
                inner[count] = std::max(std::cos(std::min(innerDegrees, 179.0f) * PI / 180.0f), cosOuter + 1e-4f);
            }
        }
        count++;
    }
    if (count == 0) {
        // A headlight: along the view, from the eye's side. The third row
        // of the view matrix is the direction back towards the eye.
        position[0] = vec4(view.m[2], view.m[6], view.m[10], 0.0f);
        color[0] = vec3(1, 1, 1);
        attenuation[0] = vec3(1, 0, 0);
        spot[0] = vec4(0, 0, -1, -2.0f);
        inner[0] = 1;
        count = 1;
    }
    // The scene's ambient lights where they give any light, else the default.
    if (!(std::max(ambient.x, std::max(ambient.y, ambient.z)) > 0))
        ambient = vec3(DEFAULT_AMBIENT, DEFAULT_AMBIENT, DEFAULT_AMBIENT);
    context->setUniformMatrix("VIEW_PROJECTION", projection * view);
    context->setUniform("cameraPosition", eye);
    context->setUniform("ambientColor", ambient);
    context->setUniform("lightCount", (int)count);
    context->setUniform("lightPosition", (int)count, position);
    context->setUniform("lightColor", (int)count, color);
    context->setUniform("lightAttenuation", (int)count, attenuation);
    context->setUniform("lightSpot", (int)count, spot);
    context->setUniform("lightSpotInner", (int)count, inner);
}

SceneRenderer::UniformLocations& SceneRenderer::locationsOf(Program* program) {
    for (UniformLocations& known : locations)
        if (known.program == program)
            return known;
    UniformLocations l;
    l.program = program;
    l.world = program->getUniformLocation("WORLD");
    l.invTransWorld = program->getUniformLocation("INV_TRANS_WORLD");
    l.diffuseColor = program->getUniformLocation("diffuseColor");
    l.specularColor = program->getUniformLocation("specularColor");
    l.specularPower = program->getUniformLocation("specularPower");
    l.emissiveColor = program->getUniformLocation("emissiveColor");
    l.useVertexColor = program->getUniformLocation("useVertexColor");
    l.lit = program->getUniformLocation("lit");
    l.pointSize = program->getUniformLocation("pointSize");
    l.joints = program->getUniformLocation("JOINTS");
    l.baseColor = program->getUniformLocation("baseColor");
    l.metallicRoughness = program->getUniformLocation("metallicRoughness");
    l.normalScale = program->getUniformLocation("normalScale");
    l.occlusionStrength = program->getUniformLocation("occlusionStrength");
    l.keepAlpha = program->getUniformLocation("keepAlpha");
    l.alphaCutoff = program->getUniformLocation("alphaCutoff");
    l.worldNode = NO_NODE;
    l.useVertexColorValue = l.litValue = l.pointSizeValue = NAN;
    locations.push_back(l);
    return locations.back();
}

void SceneRenderer::gatherWorlds() {
    // The nodes lie scattered over the heap: reading 10,000 of them each
    // frame cost more than culling their batches. They are read again only
    // after a transform pass.
    if (worldsGathered && scene->getTransformPassCount() == gatheredPass)
        return;
    gatheredPass = scene->getTransformPassCount();
    for (size_t i = 0; i < nodes.size(); i++) {
        const mat4 world = nodes[i]->getAbsoluteTransform();
        // Compared bit for bit: a matrix of NaNs or a zero's sign change
        // is a change too.
        if (worldsGathered && std::memcmp(world.m, worlds[i].m, sizeof world.m) == 0)
            continue;
        worlds[i] = world;
        moved[i] = 1;
        normalKnown[i] = 0;
    }
    for (size_t i = 0; i < items.size(); i++) {
        const RenderItem& d = items[i];
        // A skinned item moves with its joints, whichever node moved.
        if (d.bounded && (moved[d.nodeIndex] || d.skin))
            itemWorldBox(d, worlds[d.nodeIndex], boxes[i]);
    }
    std::fill(moved.begin(), moved.end(), 0);
    worldsGathered = true;
}

// A skinned vertex is a weighted mean of its place under each of its joints
// (and under the mesh's own transform where the weights leave some), so the
// boxes of the vertices each joint moves, posed by their joints, hold the
// posed geometry.
void SceneRenderer::itemWorldBox(const RenderItem& d, const mat4& world, WorldBox& box) {
    if (!d.skin) {
        worldBox(d.boxCenter, d.boxHalf, world, box.center, box.half);
        return;
    }
    const std::vector<JointBox>& parts = jointBoxesOf(d);
    palette.resize(d.skin->joints.size());
    d.skin->computePalette(world, palette.data());
    vec3 low(3.4e38f, 3.4e38f, 3.4e38f), high(-3.4e38f, -3.4e38f, -3.4e38f);
    for (size_t j = 0; j < parts.size(); j++) {
        if (!parts[j].used)
            continue;
        vec3 center, half;
        // The last part is what stays with the mesh.
        worldBox(parts[j].center, parts[j].half, j < palette.size() ? world * palette[j] : world, center, half);
        low = vec3(std::min(low.x, center.x - half.x), std::min(low.y, center.y - half.y),
                   std::min(low.z, center.z - half.z));
        high = vec3(std::max(high.x, center.x + half.x), std::max(high.y, center.y + half.y),
                    std::max(high.z, center.z + half.z));
    }
    box.center = (low + high) * 0.5f;
    box.half = (high - low) * 0.5f;
}

// Per joint, the modelled box of the vertices it moves, and last the box
// of those the weights leave partly in place; measured once per skin.
// Weights that are not floats give every part the whole box.
const std::vector<SceneRenderer::JointBox>& SceneRenderer::jointBoxesOf(const RenderItem& d) {
    std::vector<JointBox>& parts = jointBoxes[d.skin];
    if (!parts.empty())
        return parts;
    const unsigned joints = (unsigned)d.skin->joints.size();
    parts.assign(joints + 1, JointBox());
    GeometryAsset* g = d.geometry;
    const VertexElement* position = g->findElement(POSITION);
    const VertexElement* indices = g->findElement(BLENDINDICES);
    const VertexElement* weights = g->findElement(BLENDWEIGHTS);
    std::vector<vec3> low(joints + 1, vec3(3.4e38f, 3.4e38f, 3.4e38f)), high(joints + 1, vec3(-3.4e38f, -3.4e38f, -3.4e38f));
    bool readable = weights && weights->type == GL_FLOAT && indices && indices->type == GL_UNSIGNED_BYTE;
    for (unsigned k = 0; readable && k < g->getVertexCount(); k++) {
        const unsigned pn = std::min(3u, position->components), wn = std::min(4u, weights->components),
                       jn = std::min(4u, indices->components);
        const unsigned char* pb = g->elementBytes(*position, k, 4 * pn);
        const unsigned char* wb = g->elementBytes(*weights, k, 4 * wn);
        const unsigned char* j = g->elementBytes(*indices, k, jn);
        readable = pb && wb && j;
        if (!readable)
            break;
        float p[3] = {0, 0, 0}, w[4] = {0, 0, 0, 0};
        std::memcpy(p, pb, 4 * pn);
        std::memcpy(w, wb, 4 * wn);
        const vec3 q(p[0], p[1], p[2]);
        float rest = 1;
        auto include = [&](unsigned part) {
            low[part] = vec3(std::min(low[part].x, q.x), std::min(low[part].y, q.y), std::min(low[part].z, q.z));
            high[part] = vec3(std::max(high[part].x, q.x), std::max(high[part].y, q.y), std::max(high[part].z, q.z));
            parts[part].used = true;
        };
        for (unsigned c = 0; c < jn; c++) {
            rest -= w[c];
            if (w[c] != 0 && j[c] < joints)
                include(j[c]);
        }
        // Weights that sum to 1 but for rounding leave nothing in place.
        if (std::fabs(rest) > 1e-4f)
            include(joints);
    }
    for (unsigned i = 0; i <= joints; i++) {
        if (!readable)
            parts[i] = {d.boxCenter, d.boxHalf, true};
        else if (parts[i].used)
            parts[i] = {(low[i] + high[i]) * 0.5f, (high[i] - low[i]) * 0.5f, true};
    }
    return parts;
}

// The inverse transpose of a node's world transform, for normals: computed
// when a program first asks for it after the node moved.
const mat4& SceneRenderer::normalMatrixOf(unsigned n) {
    if (!normalKnown[n]) {
        if (!worlds[n].transposed().invert(normals[n]))
            normals[n].identity();
        normalKnown[n] = 1;
    }
    return normals[n];
}

void SceneRenderer::setMetalRoughMaterial(const UniformLocations& u, MaterialAsset* m, float st) {
    float base[4] = {1, 1, 1, 1}, emissive[3] = {0, 0, 0};
    float metallic = 1, roughness = 1, normalScale = 1, occlusionStrength = 1, mode = 0, cutoff = 0.5f;
    attributeValue(m, "base_color", st, 4, base);
    attributeValue(m, "metallic", st, 1, &metallic);
    attributeValue(m, "roughness", st, 1, &roughness);
    attributeValue(m, "emissive_color", st, 3, emissive);
    attributeValue(m, "normal_scale", st, 1, &normalScale);
    attributeValue(m, "occlusion_strength", st, 1, &occlusionStrength);
    attributeValue(m, "alpha_mode", 0, 1, &mode);
    attributeValue(m, "alpha_cutoff", st, 1, &cutoff);
    float keepAlpha = mode == 2 ? 1.0f : 0.0f;
    context->setUniform(u.baseColor, vec4(base[0], base[1], base[2], base[3]));
    context->setUniform(u.metallicRoughness, vec2(metallic, roughness));
    context->setUniform(u.emissiveColor, vec3(emissive[0], emissive[1], emissive[2]));
    context->setUniform(u.normalScale, 1, &normalScale);
    context->setUniform(u.occlusionStrength, 1, &occlusionStrength);
    context->setUniform(u.keepAlpha, 1, &keepAlpha);
    context->setUniform(u.alphaCutoff, 1, &cutoff);
}

// Back faces culled for the items that ask, with the face order of their
// node's transform; set only where it changes within the frame.
void SceneRenderer::setCulling(const RenderItem& d) {
    if (!d.cullBack) {
        if (cullingBack)
            glDisable(GL_CULL_FACE);
        cullingBack = false;
        return;
    }
    bool clockwise = mirrors(worlds[d.nodeIndex]);
    if (!cullingBack)
        glEnable(GL_CULL_FACE);
    if (!frontSet)
        glCullFace(GL_BACK);
    if (!frontSet || clockwise != frontClockwise)
        glFrontFace(clockwise ? GL_CW : GL_CCW);
    cullingBack = frontSet = true;
    frontClockwise = clockwise;
}

void SceneRenderer::draw(const RenderItem& d, float st) {
    if (d.program != currentProgram) {
        context->setProgram(d.program);
        currentProgram = d.program;
        // Units and uniform values are each program's own; a new program
        // binds its maps and sets its material again.
        std::fill(boundMaps, boundMaps + MAX_MAPS, nullptr);
        materialSet = false;
        if (std::find(preparedThisFrame.begin(), preparedThisFrame.end(), d.program) == preparedThisFrame.end()) {
            preparedThisFrame.push_back(d.program);
            setFrameUniforms(st);
        }
    }
    if (!uniforms || uniforms->program != d.program)
        uniforms = &locationsOf(d.program);
    UniformLocations& u = *uniforms;
    // A program keeps its uniforms' values: a node's matrices are set again
    // only when another node was drawn with the program in between.
    if (u.worldNode != d.nodeIndex) {
        context->setUniformMatrix(u.world, worlds[d.nodeIndex]);
        if (u.invTransWorld != -1)
            context->setUniformMatrix(u.invTransWorld, normalMatrixOf(d.nodeIndex));
        u.worldNode = d.nodeIndex;
    }
    // The material's are set again only when the material changes, so
    // batches grouped by program and texture set them about once per
    // material.
    if ((!materialSet || d.material != currentMaterial) && d.metalRough) {
        setMetalRoughMaterial(u, d.material, st);
        currentMaterial = d.material;
        materialSet = true;
    }
    if (!materialSet || d.material != currentMaterial) {
        float diffuse[3] = {0.8f, 0.8f, 0.8f}, specular[3] = {0, 0, 0}, emissive[3] = {0, 0, 0};
        float power = 0, opacity = 1;
        attributeValue(d.material, "diffuse_color", st, 3, diffuse);
        attributeValue(d.material, "specular_color", st, 3, specular);
        attributeValue(d.material, "specular_power", st, 1, &power);
        attributeValue(d.material, "emissive_color", st, 3, emissive);
        attributeValue(d.material, "opacity", st, 1, &opacity);
        context->setUniform(u.diffuseColor, vec4(diffuse[0], diffuse[1], diffuse[2], opacity));
        context->setUniform(u.specularColor, vec3(specular[0], specular[1], specular[2]));
        context->setUniform(u.specularPower, 1, &power);
        context->setUniform(u.emissiveColor, vec3(emissive[0], emissive[1], emissive[2]));
        currentMaterial = d.material;
        materialSet = true;
    }
    setOnce(context, u.useVertexColor, d.vertexColor ? 1.0f : 0.0f, u.useVertexColorValue);
    setOnce(context, u.lit, d.lit ? 1.0f : 0.0f, u.litValue);
    setOnce(context, u.pointSize, d.pointSize, u.pointSizeValue);
    if (d.skin && u.joints != -1) {
        const unsigned joints = (unsigned)d.skin->joints.size();
        palette.resize(joints);
        paletteRows.resize(joints * 3);
        d.skin->computePalette(worlds[d.nodeIndex], palette.data());
        Skin::paletteRows(palette.data(), joints, paletteRows.data());
        context->setUniform(u.joints, (int)paletteRows.size(), paletteRows.data());
    }
    const char* const* samplers = d.metalRough ? METAL_ROUGH_SAMPLERS : STANDARD_SAMPLERS;
    for (unsigned i = 0; i < MAX_MAPS; i++)
        if (d.maps[i] && d.maps[i] != boundMaps[i]) {
            context->setUniformSampler(samplers[i], d.maps[i]);
            boundMaps[i] = d.maps[i];
        }
    setCulling(d);
    d.geometry->draw();
}

void SceneRenderer::render(float st, const mat4& viewIn, const mat4& projectionIn) {
    view = viewIn;
    projection = projectionIn;
    mat4 inverseView;
    if (view.invert(inverseView))
        eye = vec3(inverseView.m[12], inverseView.m[13], inverseView.m[14]);
    updateTransforms(st);
    gatherWorlds();
    scene->updateMorphs(st);
    preparedThisFrame.clear();
    currentProgram = nullptr;
    std::fill(boundMaps, boundMaps + MAX_MAPS, nullptr);
    // Material attributes may be animated, and other code may use the same
    // programs between frames: each frame sets its uniforms afresh.
    materialSet = false;
    uniforms = nullptr;
    for (UniformLocations& l : locations) {
        l.worldNode = NO_NODE;
        l.useVertexColorValue = l.litValue = l.pointSizeValue = NAN;
    }
    stats = RenderStats();
    if (settings.clear) {
        glClearColor(settings.background.x, settings.background.y, settings.background.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    cullingBack = frontSet = false;
    vec4 planes[6];
    frustumPlanes(projection * view, planes);
    stats.nodes = (unsigned)nodes.size();
    blended.clear();
    for (unsigned i = 0; i < items.size(); i++) {
        const RenderItem& d = items[i];
        if (d.bounded) {
            const WorldBox& box = boxes[i];
            bool out = false;
            for (const vec4& p : planes)
                out = out || outside(p, box.center, box.half);
            if (out) {
                stats.culled++;
                continue;
            }
            if (d.transparent) {
                vec4 v = view * vec4(box.center.x, box.center.y, box.center.z, 1.0f);
                blended.push_back({depthKey(v.z), i});
                continue;
            }
        } else if (d.transparent) {
            blended.push_back({depthKey(-3.4e38f), i});
            continue;
        }
        draw(d, st);
        stats.batches++;
        stats.triangles += d.triangles;
    }
    if (!blended.empty()) {
        // Farthest first: view space looks down -z. Equal depths keep the
        // items' order, the pair's second part.
        std::sort(blended.begin(), blended.end());
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (const auto& b : blended) {
            const RenderItem& d = items[b.second];
            draw(d, st);
            stats.batches++;
            stats.triangles += d.triangles;
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    if (cullingBack)
        glDisable(GL_CULL_FACE);
    if (frontSet && frontClockwise)
        glFrontFace(GL_CCW);
}

} // namespace QEL
