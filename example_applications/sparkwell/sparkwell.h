#ifndef SPARKWELL_SPARKWELL_H
#define SPARKWELL_SPARKWELL_H

// The sparkwell demo: an animated scene lit by two cycling lights, with
// analytic cylinder shadows and an additive flare. The entry and every
// drawing step live in main.cpp; the programs that link a backend
// (board_entry.cpp, headless_entry.cpp) only choose what happens to a
// presented frame.

#include "frame_sink.h"
#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"
#include "qel/system/file_system.h"
#include "qel/templates/tree.h"

namespace Sparkwell {

// Sees every frame the loop presents (example_applications/common).
typedef ::FrameSink FrameSink;

// The demo's entry: options, start-up, frame loop and teardown. Returns 0
// after a normal end and 1 after printing the usage text (followed by
// extraUsage, when given) or an exception's message.
int run(int argc, char** argv, FrameSink* sink = nullptr, const char* extraUsage = nullptr);

// Changes into the directory of the running executable.
void cdToExecutable();

// The transform pass and the draw pass over a node tree.
void traverseTransform(QEL::Tree<QEL::NodeAsset*>* node, QEL::mat4 parentTransform, float time);
void traverseDraw(QEL::Tree<QEL::NodeAsset*>* node, QEL::Context* context);
void applyMaterial(QEL::MaterialAsset* material, QEL::Context* context);

// Shadow parameters of a vertical cylinder seen from a light, in turns.
float fract(float v);
QEL::vec2 angles_for_light(QEL::vec2 cyl_pos, float cyl_radius, QEL::vec2 light_position);
QEL::vec3 calculate_cyl_info(QEL::vec2 cyl_pos, float cyl_radius, QEL::vec2 light_position, float light_radius);

// The flare quad: prepared once, drawn with the flare program active.
// releaseFlares() gives its buffer back; the scene state calls it.
void prepareFlares(QEL::Context* context, QEL::Program* program);
void drawFlare(QEL::Context* context, QEL::vec3 position, QEL::vec3 color, float size);
void releaseFlares();

// Colours of the two lights at the unwrapped animation time a.
QEL::vec3 light0Color(float a);
QEL::vec3 light1Color(float a);

// Fixed values of the scene.
const float CAMERA_FOV = 80.0f;
const float CAMERA_ASPECT = 1.33333f;
const float CAMERA_NEAR = 1.0f;
const float CAMERA_FAR = 500.0f;
const float CYLINDER_RADIUS = 5.4772258f;
const float FLARE_SIZE = 10.0f;
const float SCENE_PERIOD = 10.0f;
extern const QEL::vec2 CYLINDER_CENTERS[2];

// What the demo keeps from start-up to teardown: the proxy over the data
// file system and the context, and borrowed pointers to what it loaded.
// Construction loads everything, prepares the flare and enables depth
// testing; destruction gives the flare buffer back, then every asset.
class SceneState {
public:
    SceneState(QEL::FileSystem* fileSystem, QEL::Context* context);

    // The frame rendering: scene time t, unwrapped animation time a. Leaves
    // the view and projection it used in the fields below.
    void render(float t, float a);

    QEL::Proxy proxy;
    QEL::SceneAsset* scene;
    QEL::Program* flareProgram;
    QEL::Program* sceneProgram;
    QEL::NodeAsset* cameraNode;
    QEL::NodeAsset* targetNode;
    QEL::NodeAsset* light0Node;
    QEL::NodeAsset* light1Node;
    QEL::Texture2D* flareTexture;
    QEL::mat4 view;
    QEL::mat4 projection;

private:
    // Gives the flare buffer back even when a later step of the set-up fails.
    struct FlareQuad {
        ~FlareQuad() { releaseFlares(); }
    } flareQuad;
    QEL::Context* context;
};

} // namespace Sparkwell

#endif
