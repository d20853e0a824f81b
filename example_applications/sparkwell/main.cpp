/*
 * Runs the sparkwell demo. run parses the options, opens a context and a data file system, loads
 * everything into a SceneState and then loops: each frame advances an animation clock, wraps it
 * into the scene period and presents the drawn frame to an optional sink. SceneState::render works
 * in two passes over the node tree: it first updates absolute transforms at scene time, then draws
 * with the scene program, fed the camera matrices, two lights and the cylinder shadow parameters.
 * It then adds a blended flare at light 0. The flare quad lives in file-level statics that
 * prepareFlares fills and releaseFlares empties, so drawFlare works only between those two calls.
 */
#include "sparkwell.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "args.h"
#include "frame_window.h"
#include "paths.h"
#include "qel/exceptions/exception.h"
#include "qel/system/system.h"
#include "qel/system/timer.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace Sparkwell {

// The two cylinders' centres in the xy plane, where the shadow angles are measured.
const vec2 CYLINDER_CENTERS[2] = {vec2(-30.0f, -30.0f), vec2(30.0f, 30.0f)};

// Radians to turns; a little above 1 / (2 pi), and kept so.
static const float scale_factor = 0.15915802f;

// Seconds of animation per wall-clock second when no fixed frame rate is given, so one 10-second
// scene period lasts about 33 seconds on screen.
static const float WALL_CLOCK_SCALE = 0.3f;

// The uniform names, made once: a String built from a literal on every set
// would allocate per frame, and the program finds a name it was given
// before by its buffer.
namespace Names {
static const String WORLD("WORLD"), INV_TRANS_WORLD("INV_TRANS_WORLD"), VIEW_PROJECTION("VIEW_PROJECTION");
static const String LIGHT0_POSITION("light0position"), LIGHT0_COLOR("light0color");
static const String LIGHT1_POSITION("light1position"), LIGHT1_COLOR("light1color");
static const String CAMERA_POSITION("cameraPosition"), SHADOW_INFO0("shadow_info[0]"), SHADOW_INFO1("shadow_info[1]");
static const String DIFFUSE_MAP("diffuseMap"), NORMAL_MAP("normalMap"), GLOSS_MAP("glossMap");
static const String VIEW("VIEW"), PROJECTION("PROJECTION"), COLOR_TEX("colorTex");
static const String POSITION("position"), COLOR("color"), SIZE("size");
} // namespace Names

// ---- Start-up ----------------------------------------------------------

void cdToExecutable() {
    std::string directory = executableDirectory();
    if (directory.empty())
        throw Exception("Can not find location of executing application");
    // On failure the demo stays where it is, and the data file system
    // reports what is missing.
    if (chdir(directory.c_str()) != 0)
        return;
}

// ---- Scene drawing -----------------------------------------------------

void traverseTransform(Tree<NodeAsset*>* node, mat4 parentTransform, float time) {
    // Computes every node's absolute transform at time, starting from parentTransform, so that
    // traverseDraw and the camera and light lookups read positions for the same moment.
    SceneAsset::updateAbsoluteTransforms(node, parentTransform, time);
}

void applyMaterial(MaterialAsset* material, Context* context) {
    // A batch without a material draws with whatever samplers are already set.
    if (!material)
        return;
    const MaterialAsset::CommonMaps& maps = material->commonMaps;
    if (maps.diffuse)
        context->setUniformSampler(Names::DIFFUSE_MAP, maps.diffuse->getTexture());
    if (maps.bump)
        context->setUniformSampler(Names::NORMAL_MAP, maps.bump->getTexture());
    if (maps.spec_level)
        context->setUniformSampler(Names::GLOSS_MAP, maps.spec_level->getTexture());
}

void traverseDraw(Tree<NodeAsset*>* node, Context* context) {
    if (!node)
        return;
    // Walks the later siblings before this node and its children, each by recursion, so each visit
    // draws its node's batches from an absolute transform already computed by traverseTransform.
    traverseDraw(node->getNextSibling(), context);
    if (NodeAsset* data = node->getData()) {
        mat4 world = data->getAbsoluteTransform();
        context->setUniformMatrix(Names::WORLD, world);
        mat4 inverseTransposed;
        // The inverse of the transposed world matrix equals the inverse transpose, which is passed
        // alongside WORLD.
        world.transposed().invert(inverseTransposed);
        context->setUniformMatrix(Names::INV_TRANS_WORLD, inverseTransposed);
        for (unsigned i = 0; i < data->getBatchCount(); i++) {
            Batch batch = data->getBatch(i);
            applyMaterial(batch.material, context);
            batch.geometry->draw();
        }
    }
    traverseDraw(node->getFirstChild(), context);
}

// ---- Cylinder shadows --------------------------------------------------

float fract(float v) { return (float)((double)v - std::floor((double)v)); }

// Angles measured in turns around the light, from the light towards the cylinder centre, widened
// on each side by a term that grows with the radius over the distance.
vec2 angles_for_light(vec2 cyl_pos, float cyl_radius, vec2 light_position) {
    vec2 light_cyl = cyl_pos - light_position;
    float light_dist = light_cyl.length();
    float cyl_center_angle = (float)(std::atan2((double)light_cyl.y, (double)light_cyl.x) * scale_factor);
    float cyl_radius_angle = (float)(std::sin((double)cyl_radius / light_dist) * scale_factor);
    return vec2(cyl_center_angle - cyl_radius_angle, cyl_center_angle + cyl_radius_angle);
}

vec3 calculate_cyl_info(vec2 cyl_pos, float cyl_radius, vec2 light_position, float) {
    float light_dist = (cyl_pos - light_position).length();
    vec2 angles = angles_for_light(cyl_pos, cyl_radius, light_position);
    // fract wraps the middle angle into [0, 1): a middle of -0.25 turns becomes an offset of 0.75.
    float offset = fract((angles.x + angles.y) / 2.0f);
    // Half a turn less the wrapped half-width. With angles (0.25, 0.35), the offset is 0.3 and the
    // limit is 0.5 - 0.05 = 0.45. With angles (-0.3, -0.2), the offset is 0.75, -0.95 wraps to
    // 0.05, and the limit is again 0.45.
    float limit = 0.5f - fract(angles.y - offset);
    return vec3(offset, light_dist, limit);
}

// ---- Flare -------------------------------------------------------------

static Buffer* flareTexcoord = nullptr;
static int flareTexcoordsLoc = -1;
static const GLushort flareIndices[6] = {0, 1, 2, 0, 2, 3};

void prepareFlares(Context* context, Program* program) {
    static const float coordinates[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Gives back any buffer from an earlier call first, so preparing twice keeps only one buffer.
    releaseFlares();
    // 32 bytes: four corners of two floats each.
    flareTexcoord = context->createBuffer(GL_ARRAY_BUFFER, 32, 8);
    flareTexcoord->setData(0, 32, coordinates);
    flareTexcoordsLoc = program->getAttribLocation(TEXCOORD0);
}

// Goes around the context's vertex state: the context has unbound the
// element buffer after its last indexed draw, so the indices come from
// client memory, and the flare program is the one last set.
void drawFlare(Context* context, vec3 position, vec3 color, float size) {
    context->setUniform(Names::POSITION, position);
    context->setUniform(Names::COLOR, color);
    context->setUniform(Names::SIZE, size);
    // The attribute array is enabled only for this draw; the two indexed triangles 0-1-2 and 0-2-3
    // cover the unit square.
    glEnableVertexAttribArray(flareTexcoordsLoc);
    glBindBuffer(GL_ARRAY_BUFFER, flareTexcoord->getHandle());
    glVertexAttribPointer(flareTexcoordsLoc, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, flareIndices);
    glDisableVertexAttribArray(flareTexcoordsLoc);
}

void releaseFlares() {
    if (flareTexcoord)
        flareTexcoord->release();
    // Resetting the pointer and the location makes a second call do nothing, so the scene state's
    // destructor may call this after an earlier release.
    flareTexcoord = nullptr;
    flareTexcoordsLoc = -1;
}

// ---- Scene set-up and frame rendering ----------------------------------

static float cycle(float x) { return std::fabs(std::sin(x)) * 0.4f + 0.66f; }

// Each channel follows its own rate and phase of a, so the colour drifts instead of pulsing as one
// grey.
vec3 light0Color(float a) { return vec3(cycle(a * 0.1f), cycle(a * 0.12f + 0.4f), cycle(a * 0.18f + 0.989f)); }

vec3 light1Color(float a) { return vec3(cycle(a * 0.1f), cycle(a * 0.12f + 0.14f), cycle(a * 0.18f + 0.389f)); }

static NodeAsset* findNode(SceneAsset* scene, const char* id) {
    return static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, String(id)));
}

// Members are built in declaration order, so the proxy exists before anything is loaded through
// it, and the scene is loaded before the node lookups in the body.
SceneState::SceneState(FileSystem* fileSystem, Context* ctx)
    : proxy(fileSystem, ctx), scene(proxy.getSceneAsset("sparkwell.EKB")),
      flareProgram(proxy.getProgram("flare.vert;flare.frag")),
      sceneProgram(proxy.getProgram("sparkwell.vert;sparkwell.frag")), cameraNode(nullptr), targetNode(nullptr),
      light0Node(nullptr), light1Node(nullptr), flareTexture(nullptr), context(ctx) {
    // flareQuad is already built here, so if a later lookup or texture load throws, its destructor
    // still gives the flare buffer back.
    prepareFlares(context, flareProgram);
    cameraNode = findNode(scene, "Camera01-node");
    targetNode = findNode(scene, "Camera01.Target-node");
    light0Node = findNode(scene, "Omni01-node");
    light1Node = findNode(scene, "Omni02-node");
    flareTexture = proxy.getTexture2D("flare.png");
    glEnable(GL_DEPTH_TEST);
}

void SceneState::render(float t, float a) {
    mat4 identity;
    identity.identity();
    traverseTransform(scene->getTree(0), identity, t);

    vec3 eye = cameraNode->getAbsolutePosition();
    vec3 target = targetNode->getAbsolutePosition();
    // The scene's up is +z.
    view.lookAt(eye, target, vec3(0, 0, 1));
    projection.perspective(CAMERA_FOV, CAMERA_ASPECT, CAMERA_NEAR, CAMERA_FAR);

    context->setProgram(sceneProgram);
    // Projection times view, so a point goes through the view first.
    context->setUniformMatrix(Names::VIEW_PROJECTION, projection * view);
    vec3 p0 = light0Node->getAbsolutePosition();
    vec3 c0 = light0Color(a);
    context->setUniform(Names::LIGHT0_POSITION, p0);
    context->setUniform(Names::LIGHT0_COLOR, c0);
    context->setUniform(Names::LIGHT1_POSITION, light1Node->getAbsolutePosition());
    context->setUniform(Names::LIGHT1_COLOR, light1Color(a));
    context->setUniform(Names::CAMERA_POSITION, eye);
    // Both cylinders are shadowed against light 0 only.
    vec2 light(p0.x, p0.y);
    context->setUniform(Names::SHADOW_INFO0, calculate_cyl_info(CYLINDER_CENTERS[0], CYLINDER_RADIUS, light, 0));
    context->setUniform(Names::SHADOW_INFO1, calculate_cyl_info(CYLINDER_CENTERS[1], CYLINDER_RADIUS, light, 0));
    traverseDraw(scene->getTree(0), context);

    // Depth writes are off, so the flare never hides what lies behind it. The depth test stays on,
    // so geometry in front still hides the flare. Blending adds the flare's alpha-weighted colour
    // onto the frame.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    context->setProgram(flareProgram);
    context->setUniformMatrix(Names::VIEW, view);
    context->setUniformMatrix(Names::PROJECTION, projection);
    context->setUniformSampler(Names::COLOR_TEX, flareTexture);
    drawFlare(context, p0, c0, FLARE_SIZE);
    // Restores the state the scene pass expects on the next frame.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// ---- Entry and frame loop ----------------------------------------------

int run(int argc, char** argv, FrameSink* sink, const char* extraUsage) {
    int width = 1280, height = 720;
    t_args args;
    if (parse_arguments(argc, argv, &args) != 0) {
        if (extraUsage)
            fputs(extraUsage, stdout);
        return 1;
    }
    // A zero width or height keeps the default of 1280 by 720.
    if (args.height)
        height = args.height;
    if (args.width)
        width = args.width;

    // Per run rather than per process, so that a program may run the demo
    // more than once.
    int frameCount = 1;
    try {
        cdToExecutable();
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext(width, height));
        Managed<FileSystem> fileSystem(system->createFileSystem("data"));
        Managed<Timer> animationTimer(system->createTimer());
        Managed<Timer> measurementTimer(system->createTimer());
        // Declared after the context and file system, so it is destroyed before them, releasing
        // its assets while the context still exists.
        SceneState state(fileSystem, context);
        float animationTime = 0;

        FrameWindow window(args, true);
        for (;;) {
            if (!window.beginFrame(frameCount, measurementTimer->getTime()))
                break;
            if (args.framerate != 0)
                animationTime += 1.0f / args.framerate;
            else
                animationTime = animationTimer->getTime() * WALL_CLOCK_SCALE;

            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            float sceneTime = animationTime;
            // Strictly greater, so 23.5 becomes 3.5, while exactly 10 stays 10. The lights receive
            // the unwrapped time, so their colours do not repeat with the scene.
            while (sceneTime > SCENE_PERIOD)
                sceneTime -= SCENE_PERIOD;
            state.render(sceneTime, animationTime);
            // The sink may end the run by refusing a frame.
            if (!presentFrame(context, sink, frameCount++))
                break;
        }

        // frameCount is one past the last presented frame.
        window.end(frameCount, measurementTimer->getTime());
        if (sink)
            sink->runEnded(context);
    } catch (const Exception& e) {
        printf("%s\n", e.getMessage().getCharString());
        // A failure is reported as one to the shell.
        return 1;
    }
    return 0;
}

} // namespace Sparkwell
