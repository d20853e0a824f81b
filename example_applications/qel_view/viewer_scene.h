#ifndef QEL_VIEW_VIEWER_SCENE_H
#define QEL_VIEW_VIEWER_SCENE_H

// What qel-view draws: any EKB scene, its materials with the engine's
// standard shader set (or the program a material names), lit by the
// scene's lights or a headlight, seen from the scene's cameras or from a
// camera that frames the scene and orbits it, animated over its longest
// animation in a loop.

#include <map>
#include <string>
#include <vector>

#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"

namespace QelView {

enum UpAxis { UP_X = 0, UP_Y = 1, UP_Z = 2 };

struct ViewSettings {
    UpAxis up = UP_Y;     // the scene's up: orbit axis, and up of cameras aimed at a target
    bool unlit = false;   // materials' colours and maps as they are, without light
};

// The standard shader set, chosen by the highest map a material has; a
// map it lacks below that one reads as neutral (white, flat, white).
enum StandardProgram { PROGRAM_COLOR = 0, PROGRAM_DIFFUSE = 1, PROGRAM_NORMAL = 2, PROGRAM_GLOSS = 3 };
// Program descriptors of the set, files of the engine's data.
extern const char* const STANDARD_PROGRAMS[4];

const unsigned MAX_LIGHTS = 4;
// The colour every frame is cleared to.
const float BACKGROUND[3] = {0.23f, 0.25f, 0.29f};
// Seconds per turn of the orbiting camera while nobody turns it.
const float ORBIT_SECONDS = 30.0f;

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

struct SceneCamera {
    QEL::NodeAsset* node;
    QEL::CameraAsset* camera;
};

struct SceneLight {
    QEL::NodeAsset* node;
    QEL::LightAsset* light;
};

// One batch of one node, with what drawing it takes.
struct DrawItem {
    QEL::NodeAsset* node;
    QEL::GeometryAsset* geometry;
    QEL::MaterialAsset* material;
    QEL::Program* program;
    QEL::Texture* maps[3]; // diffuse, normal, gloss; null where the program samples none
    bool lit;
    bool vertexColor;
    bool transparent;
    float pointSize;
};

class ViewerScene {
public:
    // Loads the scene through a proxy over fileSystem, which must also find
    // the standard shaders, and prepares everything drawing needs. Throws
    // QEL::Exception with the proxy's report when anything fails to load.
    ViewerScene(QEL::FileSystem* fileSystem, QEL::Context* context, const std::string& sceneDescriptor,
                const ViewSettings& settings);
    ~ViewerScene();
    ViewerScene(const ViewerScene&) = delete;
    ViewerScene& operator=(const ViewerScene&) = delete;

    // Draws the frame at `time` seconds of viewing: the scene's animation
    // at animationStart + time, wrapped to its length, and the orbit turned
    // by time unless the user turns it. Leaves the matrices used in view,
    // projection and eye.
    void render(float time);

    // Cameras 0 to n - 1 are the scene's in tree order; n is the orbit.
    unsigned getCameraCount() const { return (unsigned)cameras.size() + 1; }
    unsigned getSelectedCamera() const { return selected; }
    void selectCamera(unsigned index);
    bool orbitSelected() const { return selected == cameras.size(); }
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
    QEL::vec3 boundsMin, boundsMax; // of the scene at animationStart
    OrbitCamera orbit;
    std::vector<SceneCamera> cameras;
    std::vector<SceneLight> lights;
    std::vector<DrawItem> items; // opaque ones first
    // Lines for the user, such as lights beyond MAX_LIGHTS; printed once.
    std::vector<std::string> notes;

    QEL::mat4 view, projection;
    QEL::vec3 eye;

private:
    QEL::Program* standardProgram(StandardProgram which);
    DrawItem itemOf(QEL::NodeAsset* node, const QEL::Batch& batch);
    void findAnimationSpan();
    void findBounds();
    void placeCamera(float time);
    void setFrameUniforms(QEL::Program* program, float sceneTime);
    void draw(const DrawItem& item, float sceneTime);

    QEL::Context* context;
    unsigned selected = 0;
    QEL::Program* programs[4] = {nullptr, nullptr, nullptr, nullptr};
    // Neutral maps: white diffuse, flat normal (0, 0, 1), white gloss.
    QEL::Texture2D* neutral[3] = {nullptr, nullptr, nullptr};
    std::vector<QEL::Program*> preparedThisFrame;
    float lastTime = 0;
};

} // namespace QelView

#endif
