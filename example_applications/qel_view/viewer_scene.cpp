#include "viewer_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qel/assets/controller.h"
#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QelView {

const char* const STANDARD_PROGRAMS[4] = {"qel_standard.vert;qel_color.frag", "qel_standard.vert;qel_diffuse.frag",
                                          "qel_standard.vert;qel_normal.frag", "qel_standard.vert;qel_gloss.frag"};

namespace {

const float PI = 3.14159265f;
const float DEFAULT_FOV = 45.0f;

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

bool hasElement(GeometryAsset* g, Semantic semantic) {
    VertexDeclaration* d = g->getVertexDeclaration();
    for (unsigned i = 0; i < d->getElementCount(); i++)
        if (d->getElement((int)i).semantic == semantic)
            return true;
    return false;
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

vec3 axisOf(UpAxis axis) { return vec3(axis == UP_X ? 1.0f : 0.0f, axis == UP_Y ? 1.0f : 0.0f, axis == UP_Z ? 1.0f : 0.0f); }

// Columns of a node's absolute transform.
vec3 column(const mat4& m, int c) { return vec3(m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]); }

// An up vector that is not parallel to the view direction.
vec3 usableUp(const vec3& forward, vec3 up, UpAxis fallback) {
    if (forward.crossProduct(up).length() > 1e-4f * up.length() * forward.length())
        return up;
    up = axisOf(fallback);
    if (forward.crossProduct(up).length() > 1e-4f * forward.length())
        return up;
    return axisOf((UpAxis)((fallback + 1) % 3));
}

} // namespace

vec3 OrbitCamera::upVector() const { return axisOf(up); }

vec3 OrbitCamera::eye(float yawNow) const {
    // The front and the right of the up axis, cyclically: for y up they are
    // z and x, for z up x and y.
    vec3 front = axisOf((UpAxis)((up + 1) % 3)), right = axisOf((UpAxis)((up + 2) % 3));
    vec3 around = front * std::cos(yawNow) + right * std::sin(yawNow);
    vec3 direction = around * std::cos(pitch) + upVector() * std::sin(pitch);
    return center + direction * distance;
}

ViewerScene::ViewerScene(FileSystem* fileSystem, Context* ctx, const std::string& descriptor,
                         const ViewSettings& s)
    : proxy(fileSystem, ctx), scene(proxy.getSceneAsset(descriptor.c_str())), settings(s), context(ctx) {
    try {
        neutral[0] = solidTexture(context, 255, 255, 255);
        neutral[1] = solidTexture(context, 128, 128, 255);
        neutral[2] = solidTexture(context, 255, 255, 255);
        for (NodeAsset* node : nodesOf(scene)) {
            for (unsigned i = 0; i < node->getCameraCount(); i++)
                cameras.push_back({node, node->getCamera(i)});
            for (unsigned i = 0; i < node->getLightCount(); i++)
                lights.push_back({node, node->getLight(i)});
            for (unsigned i = 0; i < node->getBatchCount(); i++)
                items.push_back(itemOf(node, node->getBatch(i)));
        }
        std::stable_partition(items.begin(), items.end(), [](const DrawItem& d) { return !d.transparent; });
        unsigned shining = 0;
        for (const SceneLight& l : lights)
            shining += l.light->getLightType() == AMBIENT ? 0 : 1;
        if (shining > MAX_LIGHTS)
            notes.push_back("the scene has " + std::to_string(shining) + " lights; the first " +
                            std::to_string(MAX_LIGHTS) + " light it");
        findAnimationSpan();
        findBounds();
        orbit.up = settings.up;
        orbit.center = hasBounds ? (boundsMin + boundsMax) * 0.5f : vec3(0, 0, 0);
        float r = hasBounds ? (boundsMax - boundsMin).length() * 0.5f : 1.0f;
        orbit.radius = r > 0 ? r : 1.0f;
        orbit.distance = orbit.radius / std::sin(DEFAULT_FOV * 0.5f * PI / 180.0f) * 1.05f;
        selected = 0;
    } catch (...) {
        for (Texture2D* t : neutral)
            if (t)
                t->release();
        throw;
    }
}

ViewerScene::~ViewerScene() {
    for (Texture2D* t : neutral)
        if (t)
            t->release();
}

Program* ViewerScene::standardProgram(StandardProgram which) {
    if (!programs[which])
        programs[which] = proxy.getProgram(STANDARD_PROGRAMS[which]);
    return programs[which];
}

DrawItem ViewerScene::itemOf(NodeAsset* node, const Batch& batch) {
    DrawItem d;
    d.node = node;
    d.geometry = batch.geometry;
    d.material = batch.material;
    d.maps[0] = d.maps[1] = d.maps[2] = nullptr;
    GLenum primitive = batch.geometry->getPrimitiveType();
    bool surface = primitive == GL_TRIANGLES || primitive == GL_TRIANGLE_STRIP || primitive == GL_TRIANGLE_FAN;
    d.lit = !settings.unlit && surface && hasElement(batch.geometry, NORMAL);
    d.vertexColor = hasElement(batch.geometry, COLOR);
    d.pointSize = primitive == GL_POINTS ? 3.0f : 1.0f;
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
    TextureAsset* given[3] = {nullptr, nullptr, nullptr};
    int highest = -1;
    // Maps are read through texture coordinates 0; without them only the
    // colour remains.
    if (m && hasElement(batch.geometry, TEXCOORD0)) {
        given[0] = m->commonMaps.diffuse;
        given[1] = d.lit ? m->commonMaps.bump : nullptr;
        given[2] = d.lit ? m->commonMaps.spec_level : nullptr;
        for (int i = 0; i < 3; i++)
            if (given[i])
                highest = i;
    }
    d.program = standardProgram((StandardProgram)(highest + 1));
    for (int i = 0; i <= highest; i++)
        d.maps[i] = given[i] ? given[i]->getTexture() : neutral[i];
    return d;
}

void ViewerScene::findAnimationSpan() {
    float first = 3.4e38f, last = -3.4e38f;
    for (NodeAsset* node : nodesOf(scene))
        for (unsigned i = 0; i < node->getTransformationCount(); i++)
            spanOf(node->getTransformation(i)->getAnimation(), first, last);
    for (int type : {ASSET_MATERIAL, ASSET_CAMERA, ASSET_LIGHT})
        for (unsigned i = 0; i < scene->getAssetCount(type); i++)
            spanOfAttributes(static_cast<AttributeContainerAsset*>(scene->getAsset(type, i)), first, last);
    if (last > first) {
        animationStart = first;
        animationLength = last - first;
    } else {
        animationStart = first <= last ? first : 0;
        animationLength = 0;
    }
}

float ViewerScene::sceneTime(float time) const {
    if (animationLength <= 0)
        return animationStart;
    return animationStart + std::fmod(std::max(time, 0.0f), animationLength);
}

void ViewerScene::findBounds() {
    scene->updateAbsoluteTransforms(animationStart);
    hasBounds = false;
    for (const DrawItem& d : items) {
        vec3 corners[8];
        if (!d.geometry->getBoundingBox(corners) || d.geometry->getVertexCount() == 0)
            continue;
        mat4 world = d.node->getAbsoluteTransform();
        for (const vec3& c : corners) {
            vec4 p = world * vec4(c.x, c.y, c.z, 1.0f);
            vec3 q(p.x, p.y, p.z);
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

void ViewerScene::selectCamera(unsigned index) { selected = index % getCameraCount(); }

void ViewerScene::turnOrbit(float yawRadians, float pitchRadians) {
    if (!orbit.turnedByUser) {
        orbit.yaw += lastTime * 2 * PI / ORBIT_SECONDS;
        orbit.turnedByUser = true;
    }
    orbit.yaw += yawRadians;
    orbit.pitch = std::max(-1.5f, std::min(1.5f, orbit.pitch + pitchRadians));
    selected = (unsigned)cameras.size();
}

void ViewerScene::zoomOrbit(float factor) {
    if (factor > 0 && std::isfinite(factor))
        orbit.distance = std::max(orbit.radius * 0.01f, orbit.distance * factor);
    selected = (unsigned)cameras.size();
}

void ViewerScene::placeCamera(float time) {
    float aspect = (float)context->getWidth() / (float)std::max(1u, context->getHeight());
    vec3 center = orbit.center;
    float radius = orbit.radius;
    float fov = DEFAULT_FOV, nearPlane = 0, farPlane = 0;
    vec3 target, up;
    if (orbitSelected()) {
        float yawNow = orbit.yaw + (orbit.turnedByUser ? 0.0f : time * 2 * PI / ORBIT_SECONDS);
        eye = orbit.eye(yawNow);
        target = orbit.center;
        up = orbit.upVector();
    } else {
        const SceneCamera& c = cameras[selected];
        float st = sceneTime(time);
        mat4 world = c.node->getAbsoluteTransform();
        eye = c.node->getAbsolutePosition();
        if (NodeAsset* aim = c.camera->getTargetNode()) {
            target = aim->getAbsolutePosition();
            up = orbit.upVector();
        } else {
            // The camera looks down its frame's -Z with +Y up.
            target = eye - column(world, 2).normalized();
            up = column(world, 1);
        }
        attributeValue(c.camera, "fov", st, 1, &fov);
        if (attributeValue(c.camera, "near", st, 1, &nearPlane))
            attributeValue(c.camera, "far", st, 1, &farPlane);
        if (!(fov > 0 && fov < 179))
            fov = DEFAULT_FOV;
    }
    vec3 forward = target - eye;
    if (!(forward.length() > 1e-6f * std::max(1.0f, radius))) {
        target = eye - orbit.upVector().crossProduct(axisOf((UpAxis)((orbit.up + 1) % 3)));
        forward = target - eye;
    }
    up = usableUp(forward, up, orbit.up);
    view.lookAt(eye, target, up);
    if (!(nearPlane > 0 && farPlane > nearPlane)) {
        // Around the scene's bounding sphere as seen from the eye.
        float d = (eye - center).length();
        farPlane = d + radius * 2;
        nearPlane = std::max((d - radius) * 0.5f, farPlane * 1e-4f);
    }
    projection.perspective(fov, aspect, nearPlane, farPlane);
}

void ViewerScene::setFrameUniforms(Program* program, float st) {
    if (std::find(preparedThisFrame.begin(), preparedThisFrame.end(), program) != preparedThisFrame.end())
        return;
    preparedThisFrame.push_back(program);
    vec4 position[MAX_LIGHTS], spot[MAX_LIGHTS];
    vec3 color[MAX_LIGHTS], attenuation[MAX_LIGHTS];
    float inner[MAX_LIGHTS];
    vec3 ambient(0, 0, 0);
    unsigned count = 0;
    for (const SceneLight& l : lights) {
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
        ambient = ambient + vec3(0.25f, 0.25f, 0.25f);
    } else {
        ambient = ambient + vec3(0.1f, 0.1f, 0.1f);
    }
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

void ViewerScene::draw(const DrawItem& d, float st) {
    context->setProgram(d.program);
    setFrameUniforms(d.program, st);
    mat4 world = d.node->getAbsoluteTransform();
    context->setUniformMatrix("WORLD", world);
    mat4 inverseTransposed;
    if (!world.transposed().invert(inverseTransposed))
        inverseTransposed.identity();
    context->setUniformMatrix("INV_TRANS_WORLD", inverseTransposed);
    float diffuse[3] = {0.8f, 0.8f, 0.8f}, specular[3] = {0, 0, 0}, emissive[3] = {0, 0, 0};
    float power = 0, opacity = 1;
    attributeValue(d.material, "diffuse_color", st, 3, diffuse);
    attributeValue(d.material, "specular_color", st, 3, specular);
    attributeValue(d.material, "specular_power", st, 1, &power);
    attributeValue(d.material, "emissive_color", st, 3, emissive);
    attributeValue(d.material, "opacity", st, 1, &opacity);
    context->setUniform("diffuseColor", vec4(diffuse[0], diffuse[1], diffuse[2], opacity));
    context->setUniform("specularColor", vec3(specular[0], specular[1], specular[2]));
    context->setUniform("specularPower", power);
    context->setUniform("emissiveColor", vec3(emissive[0], emissive[1], emissive[2]));
    context->setUniform("useVertexColor", d.vertexColor ? 1.0f : 0.0f);
    context->setUniform("lit", d.lit ? 1.0f : 0.0f);
    context->setUniform("pointSize", d.pointSize);
    static const char* const samplers[3] = {"diffuseMap", "normalMap", "glossMap"};
    for (int i = 0; i < 3; i++)
        if (d.maps[i])
            context->setUniformSampler(samplers[i], d.maps[i]);
    d.geometry->draw();
}

void ViewerScene::render(float time) {
    lastTime = time;
    float st = sceneTime(time);
    scene->updateAbsoluteTransforms(st);
    placeCamera(time);
    preparedThisFrame.clear();
    glClearColor(BACKGROUND[0], BACKGROUND[1], BACKGROUND[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    bool blending = false;
    for (const DrawItem& d : items) {
        if (d.transparent && !blending) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            blending = true;
        }
        draw(d, st);
    }
    if (blending) {
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
}

} // namespace QelView
