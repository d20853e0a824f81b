/*
 * Loads a scene through an asset proxy, settles its up axis, and hands it to a SceneRenderer. Each
 * frame then places either one of the scene's own cameras or an orbit camera computed around the
 * scene's bounds, and renders at a looped animation time. While it is being built, it collects
 * notes about lights beyond the renderer's limit and warnings about textures the driver will
 * sample as black. The orbit camera turns with time until turnOrbit is first called; that call
 * folds the turn already made into its yaw, so the view does not jump.
 */
#include "viewer_scene.h"

#include <algorithm>
#include <cmath>

#include "qel/assets/bitmap2d_asset.h"
#include "system/display_core/egl_objects.h"

using namespace QEL;

namespace QelView {

namespace {

const float PI = 3.14159265f;
const float DEFAULT_FOV = 45.0f;

// A unit vector along the axis, for example (0,0,1) for UP_Z.
vec3 axisOf(UpAxis axis) { return vec3(axis == UP_X ? 1.0f : 0.0f, axis == UP_Y ? 1.0f : 0.0f, axis == UP_Z ? 1.0f : 0.0f); }

SceneRenderer::Settings rendererSettings(const ViewSettings& s) {
    SceneRenderer::Settings r;
    r.unlit = s.unlit;
    r.up = axisOf(s.up);
    r.background = vec3(BACKGROUND[0], BACKGROUND[1], BACKGROUND[2]);
    return r;
}

// The file's own up axis where it names one and --up was not given.
ViewSettings withSceneUp(ViewSettings s, const SceneAsset* scene) {
    // An explicit --up always wins, and a scene that failed to load leaves the settings as they
    // are.
    if (s.upGiven || !scene)
        return s;
    switch (scene->getUpAxis()) {
    case SceneAsset::UP_X:
        s.up = UP_X;
        break;
    case SceneAsset::UP_Y:
        s.up = UP_Y;
        break;
    case SceneAsset::UP_Z:
        s.up = UP_Z;
        break;
    case SceneAsset::UP_UNKNOWN:
        break;
    }
    return s;
}

} // namespace

bool samplesBlack(const char* extensions, unsigned width, unsigned height) {
    // side & (side - 1) is zero for powers of two: 256 passes and 300 fails. A texture is reported
    // only when a side fails and the extension is missing.
    auto powerOfTwo = [](unsigned side) { return (side & (side - 1)) == 0; };
    return !(powerOfTwo(width) && powerOfTwo(height)) && !QELImpl::hasExtension(extensions, "GL_OES_texture_npot");
}

vec3 OrbitCamera::upVector() const { return axisOf(up); }

vec3 OrbitCamera::eye(float yawNow) const {
    // The front and the right of the up axis, cyclically: for y up they are
    // z and x, for z up x and y.
    vec3 front = axisOf((UpAxis)((up + 1) % 3)), right = axisOf((UpAxis)((up + 2) % 3));
    // Pitch 0 keeps the eye in the plane across the up axis. With y up, yaw 0 and pitch 0 give
    // center + (0, 0, distance).
    vec3 around = front * std::cos(yawNow) + right * std::sin(yawNow);
    vec3 direction = around * std::cos(pitch) + upVector() * std::sin(pitch);
    return center + direction * distance;
}

ViewerScene::ViewerScene(FileSystem* fileSystem, Context* ctx, const std::string& descriptor,
                         const ViewSettings& s)
    : proxy(fileSystem, ctx), scene(proxy.getSceneAsset(descriptor.c_str())), settings(withSceneUp(s, scene)),
      renderer(ctx, &proxy, scene, rendererSettings(settings)), context(ctx) {
    unsigned shining = 0;
    // Ambient lights are not counted against MAX_LIGHTS.
    for (const SceneLightRef& l : renderer.getLights())
        shining += l.light->getLightType() == AMBIENT ? 0 : 1;
    if (shining > SceneRenderer::MAX_LIGHTS)
        notes.push_back("the scene has " + std::to_string(shining) + " lights; the first " +
                        std::to_string(SceneRenderer::MAX_LIGHTS) + " light it");
    // Reads the extension string of the GL context that is current at this point.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    unsigned black = 0;
    std::string first;
    for (unsigned i = 0; i < scene->getAssetCount(ASSET_BITMAP2D); i++) {
        auto* b = static_cast<Bitmap2DAsset*>(scene->getAsset(ASSET_BITMAP2D, i));
        if (!samplesBlack(extensions, b->getWidth(), b->getHeight()))
            continue;
        // Only the first such texture is named; the rest are only counted.
        if (black++ == 0)
            first = "texture '" + std::string(b->descriptor.getCharString()) + "' is " + std::to_string(b->getWidth()) +
                    " x " + std::to_string(b->getHeight());
    }
    if (black)
        warnings.push_back(first + (black > 1 ? " (and " + std::to_string(black - 1) + " more)" : "") +
                           ": its sides are not powers of two and this driver lacks GL_OES_texture_npot, so it "
                           "samples black (qel-import resizes such images unless --keep-npot)");
    animationStart = renderer.getAnimationStart();
    animationLength = renderer.getAnimationLength();
    hasBounds = renderer.getBounds(boundsMin, boundsMax);
    orbit.up = settings.up;
    orbit.turnedByUser = settings.still;
    orbit.center = hasBounds ? (boundsMin + boundsMax) * 0.5f : vec3(0, 0, 0);
    // The radius is half the diagonal of the bounds. Dividing by sin(22.5°) and adding 5% fits
    // that sphere inside the 45° view. A 2 by 2 by 2 box gives r ≈ 1.73 and a distance ≈ 4.75.
    float r = hasBounds ? (boundsMax - boundsMin).length() * 0.5f : 1.0f;
    orbit.radius = r > 0 ? r : 1.0f;
    orbit.distance = orbit.radius / std::sin(DEFAULT_FOV * 0.5f * PI / 180.0f) * 1.05f;
    selected = 0;
}

float ViewerScene::sceneTime(float time) const {
    if (animationLength <= 0)
        return animationStart;
    // The start offset is added, negative times clamp to 0, and the result loops. With start 0 and
    // length 4, time 9.5 maps to 1.5.
    return animationStart + std::fmod(std::max(time + settings.startTime, 0.0f), animationLength);
}

void ViewerScene::selectCamera(unsigned index) { selected = index % getCameraCount(); }

void ViewerScene::turnOrbit(float yawRadians, float pitchRadians) {
    if (!orbit.turnedByUser) {
        // Adds the automatic turn made up to the last rendered frame, so the first manual turn
        // continues from the current view.
        orbit.yaw += lastTime * 2 * PI / ORBIT_SECONDS;
        orbit.turnedByUser = true;
    }
    orbit.yaw += yawRadians;
    // Pitch is kept within ±1.5 rad, just short of the up axis, where lookAt's up vector would
    // line up with the view direction.
    orbit.pitch = std::max(-1.5f, std::min(1.5f, orbit.pitch + pitchRadians));
    // Any manual turn or zoom switches to the orbit camera.
    selected = renderer.getCameraCount();
}

void ViewerScene::zoomOrbit(float factor) {
    if (factor > 0 && std::isfinite(factor))
        orbit.distance = std::max(orbit.radius * 0.01f, orbit.distance * factor);
    selected = renderer.getCameraCount();
}

void ViewerScene::placeCamera(float time) {
    if (!orbitSelected()) {
        renderer.cameraMatrices(selected, sceneTime(time), view, projection);
        eye = renderer.getCameras()[selected].node->getAbsolutePosition();
        return;
    }
    float yawNow = orbit.yaw + (orbit.turnedByUser ? 0.0f : time * 2 * PI / ORBIT_SECONDS);
    eye = orbit.eye(yawNow);
    view.lookAt(eye, orbit.center, orbit.upVector());
    // Around the scene's bounding sphere as seen from the eye.
    float d = (eye - orbit.center).length();
    float farPlane = d + orbit.radius * 2;
    // With d = 4.75 and r = 1.73: far = 8.21 and near = 1.51. The far * 1e-4 floor keeps near
    // positive when the eye is inside the sphere.
    float nearPlane = std::max((d - orbit.radius) * 0.5f, farPlane * 1e-4f);
    // The height is clamped to at least 1 so the aspect never divides by zero.
    float aspect = (float)context->getWidth() / (float)std::max(1u, context->getHeight());
    projection.perspective(DEFAULT_FOV, aspect, nearPlane, farPlane);
}

void ViewerScene::render(float time) {
    // Kept for turnOrbit, which folds in the automatic yaw reached by this time.
    lastTime = time;
    placeCamera(time);
    renderer.render(sceneTime(time), view, projection);
}

} // namespace QelView
