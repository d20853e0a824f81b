#ifndef QEL_VIEW_VIEWER_SCENE_H
#define QEL_VIEW_VIEWER_SCENE_H

// What qel-view shows: any EKB scene, drawn by the engine's scene renderer,
// seen from the scene's cameras or from a camera that frames the scene and
// orbits it, animated over its longest animation in a loop.

#include <map>
#include <string>
#include <vector>

#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"
#include "qel/render/scene_renderer.h"

namespace QelView {

enum UpAxis { UP_X = 0, UP_Y = 1, UP_Z = 2 };

struct ViewSettings {
    UpAxis up = UP_Y;     // the scene's up: orbit axis, and up of cameras aimed at a target
    bool upGiven = false; // --up given: it wins over the file's own up axis
    bool still = false;   // --still: the orbit turns only when the user turns it
    float startTime = 0;  // --time: seconds into the animation at the first frame
    bool unlit = false;   // materials' colours and maps as they are, without light
};

// The colour every frame is cleared to.
const float BACKGROUND[3] = {0.23f, 0.25f, 0.29f};
// Seconds per turn of the orbiting camera while nobody turns it.
const float ORBIT_SECONDS = 30.0f;

// Whether a texture of width x height samples black on a driver with these
// GL extensions (space-separated; null for none): a strict OpenGL ES 2.0
// driver mipmaps and repeats a texture whose sides are not powers of two
// only with GL_OES_texture_npot.
bool samplesBlack(const char* extensions, unsigned width, unsigned height);

// Looks at a bounding sphere from a distance that fits it in view.
struct OrbitCamera {
    QEL::vec3 center;
    float radius = 1;
    UpAxis up = UP_Y;
    float yaw = 0.5236f;   // radians about the up axis, 30 degrees to start
    float pitch = 0.4363f; // radians above the horizon, 25 degrees
    float distance = 3;
    bool turnedByUser = false;

    QEL::vec3 upVector() const;
    QEL::vec3 eye(float yawNow) const;
};

class ViewerScene {
public:
    // Loads the scene through a proxy over fileSystem, which must also find
    // the standard shaders, and prepares everything drawing needs. Throws
    // QEL::Exception with the proxy's report when anything fails to load.
    ViewerScene(QEL::FileSystem* fileSystem, QEL::Context* context, const std::string& sceneDescriptor,
                const ViewSettings& settings);
    ViewerScene(const ViewerScene&) = delete;
    ViewerScene& operator=(const ViewerScene&) = delete;

    // Draws the frame at `time` seconds of viewing: the scene's animation
    // at animationStart + time, wrapped to its length, and the orbit turned
    // by time unless the user turns it. Leaves the matrices used in view,
    // projection and eye.
    void render(float time);

    // Cameras 0 to n - 1 are the scene's in tree order; n is the orbit.
    unsigned getCameraCount() const { return renderer.getCameraCount() + 1; }
    unsigned getSelectedCamera() const { return selected; }
    void selectCamera(unsigned index);
    bool orbitSelected() const { return selected == renderer.getCameraCount(); }
    // Turns and zooms the orbit, which then stops turning by itself; turning
    // selects the orbit.
    void turnOrbit(float yawRadians, float pitchRadians);
    void zoomOrbit(float factor);

    // The scene time of viewing time t.
    float sceneTime(float time) const;

    QEL::Proxy proxy;
    QEL::SceneAsset* scene;
    ViewSettings settings;
    float animationStart = 0;
    float animationLength = 0; // 0: nothing is animated
    bool hasBounds = false;
    QEL::vec3 boundsMin, boundsMax; // of the scene over its animation
    QEL::SceneRenderer renderer;
    OrbitCamera orbit;
    // Lines for the user, such as lights beyond MAX_LIGHTS; printed once.
    std::vector<std::string> notes;
    // Lines about what may not show as meant on this driver, such as
    // textures that sample black; printed once, on standard error.
    std::vector<std::string> warnings;

    QEL::mat4 view, projection;
    QEL::vec3 eye;

private:
    void placeCamera(float time);

    QEL::Context* context;
    unsigned selected = 0;
    float lastTime = 0;
};

} // namespace QelView

#endif
