// The viewer's choices on scenes written here: the standard program per
// material, lights, cameras and the animation loop; and its headless
// program's command line.
#include <cmath>

#include "image_bytes.h"
#include "program_run.h"
#include "scene_fixture.h"
#include "view_fixture.h"

using namespace QEL;

namespace {

EKBStream stream(unsigned semantic, unsigned components, std::vector<float> values) {
    // Shorthand for floatStream with the semantic and component count first.
    return floatStream(semantic, components, std::move(values));
}

// A unit quad facing +z, with normals and, when asked, texture coordinates.
EKBGeometry quad(const std::string& id, bool texcoords) {
    // id and name are the same string, so a batch can name the geometry by either.
    EKBGeometry g;
    g.id = g.name = id;
    g.vertexCount = 4;
    // Corners counter-clockwise seen from +z: bottom left, bottom right, top right, top left.
    g.streams.push_back(stream(POSITION, 3, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}));
    g.streams.push_back(stream(NORMAL, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    if (texcoords)
        g.streams.push_back(stream(TEXCOORD0, 2, {0, 1, 1, 1, 1, 0, 0, 0}));
    g.indexCount = 6;
    // Two counter-clockwise triangles, 0 1 2 and 0 2 3, stored as 16-bit indices.
    g.indices = EKBWriter::pack<uint16_t>({0, 1, 2, 0, 2, 3});
    return g;
}

// The base of every scene here: a 2 x 2 PNG of colour 200, 40, 40 embedded as bitmap b, texture t
// over it, and the quad with texture coordinates as uv and without them as plain. Each test adds
// its own nodes, materials and lights.
EKBScene sceneWithImage() {
    EKBScene s;
    s.id = "s";
    s.bitmaps.push_back({"b", "b", EKBFormat::BITMAP_EMBEDDED, "", QELTest::makePng(2, 2, QELTest::solid(2, 2, 200, 40, 40))});
    s.textures.push_back({"t", "t", {"b"}});
    s.geometries.push_back(quad("uv", true));
    s.geometries.push_back(quad("plain", false));
    return s;
}

// A leaf node drawing one batch of geometry with material. An empty material id gives a batch
// without a material.
EKBNode nodeDrawing(const std::string& id, const std::string& geometry, const std::string& material) {
    EKBNode n = leaf(id);
    n.batches.push_back({geometry, material});
    return n;
}

// Keys are (time, value) pairs on the first channel, interpolated linearly, while the other two
// stay 0. A translation built from them therefore moves along x only, which is the coordinate the
// animation test reads.
EKBAnimation linearKeys(std::vector<std::pair<float, float>> keys) {
    std::vector<EKBKey> k;
    for (auto& p : keys) {
        EKBKey key;
        key.time = p.first;
        key.value = p.second;
        k.push_back(key);
    }
    return {EKBChannel::linear(k), EKBChannel::constant(0), EKBChannel::constant(0)};
}

class Viewer : public ViewFixture {
protected:
    // Looks the program up in the proxy by the name STANDARD_PROGRAMS gives the enum value.
    Program* standard(SceneRenderer::StandardProgram p) {
        return viewer->proxy.getProgram(SceneRenderer::STANDARD_PROGRAMS[p]);
    }
    // The render item of the node with that id. It throws when there is none, so an absent item
    // fails the test instead of yielding a dangling reference.
    const RenderItem& item(const std::string& nodeId) {
        for (const RenderItem& d : viewer->renderer.getItems())
            if (std::string(d.node->id.getCharString()) == nodeId)
                return d;
        throw std::runtime_error("no item of " + nodeId);
    }
    int uniformInt(Program* p, const char* name) {
        // Stays -1 when the query writes nothing.
        int v = -1;
        glGetUniformiv(p->getHandle(), glGetUniformLocation(p->getHandle(), name), &v);
        return v;
    }
    vec4 uniform4(Program* p, const char* name) {
        vec4 v;
        glGetUniformfv(p->getHandle(), glGetUniformLocation(p->getHandle(), name), v);
        return v;
    }
};

} // namespace

TEST_F(Viewer, MaterialGetsTheStandardProgramOfItsHighestMapOrKeepsItsOwn) {
    EKBScene s = sceneWithImage();
    s.shaders.push_back({"vs", "vs", EKBFormat::SHADER_VERTEX, EKBFormat::SOURCE_INLINE, TEST_VS});
    s.shaders.push_back({"fs", "fs", EKBFormat::SHADER_FRAGMENT, EKBFormat::SOURCE_INLINE, TEST_FS});
    // Program own pairs the test shaders vs and fs.
    s.programs.push_back({"own", "own", "vs", "fs", ""});
    auto material = [&](const std::string& id, std::vector<std::pair<std::string, std::string>> maps,
                        const std::string& program = "") {
        EKBMaterial m;
        m.id = m.name = id;
        m.maps = maps;
        m.program = program;
        s.materials.push_back(m);
    };
    material("none", {});
    material("diffuse", {{"diffuse", "t"}});
    // Diffuse plus bump: the bump map is the highest of them and picks the normal-map program.
    material("bump", {{"diffuse", "t"}, {"bump", "t"}});
    // A spec_level map with no diffuse or bump map below it.
    material("gloss", {{"spec_level", "t"}});
    // This material names its own program, which wins over the standard one that its diffuse map
    // would pick.
    material("own", {{"diffuse", "t"}}, "own");
    EKBNode root = leaf("root");
    for (const char* m : {"none", "diffuse", "bump", "gloss", "own"})
        root.children.push_back(nodeDrawing(std::string(m) + "-node", "uv", m));
    // The bump material on the quad without texture coordinates.
    root.children.push_back(nodeDrawing("no-uv", "plain", "bump"));
    // An empty material id.
    root.children.push_back(nodeDrawing("no-material", "uv", ""));
    s.nodes = {root};
    viewScene(s);

    EXPECT_EQ(item("none-node").program, standard(SceneRenderer::PROGRAM_COLOR));
    EXPECT_EQ(item("diffuse-node").program, standard(SceneRenderer::PROGRAM_DIFFUSE));
    EXPECT_EQ(item("bump-node").program, standard(SceneRenderer::PROGRAM_NORMAL));
    // Gloss alone reads a neutral diffuse and normal map below it.
    const RenderItem& gloss = item("gloss-node");
    EXPECT_EQ(gloss.program, standard(SceneRenderer::PROGRAM_GLOSS));
    EXPECT_NE(gloss.maps[0], nullptr);
    EXPECT_NE(gloss.maps[1], nullptr);
    // own is the scene's only program asset, so it sits at index 0.
    EXPECT_EQ(item("own-node").program, static_cast<ProgramAsset*>(viewer->scene->getAsset(ASSET_PROGRAM, 0u))->getProgram());
    // Without texture coordinates only the colour is drawn.
    EXPECT_EQ(item("no-uv").program, standard(SceneRenderer::PROGRAM_COLOR));
    EXPECT_EQ(item("no-material").program, standard(SceneRenderer::PROGRAM_COLOR));
    // Drawing with every one of these programs and maps must raise no GL error.
    viewer->render(0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Viewer, SceneWithoutLightsGetsAHeadlightAndBeyondFourLightsTheRestIsNoted) {
    EKBScene s = sceneWithImage();
    // A scene without any light.
    s.nodes = {nodeDrawing("quad", "uv", "")};
    viewScene(s);
    viewer->render(0);
    Program* color = standard(SceneRenderer::PROGRAM_COLOR);
    EXPECT_EQ(uniformInt(color, "lightCount"), 1);
    // A directional light from the eye's side.
    vec4 head = uniform4(color, "lightPosition");
    // A w of 0 makes the light directional: the vector is a direction, not a position.
    EXPECT_EQ(head.w, 0.0f);
    vec3 towardsEye = (viewer->eye - viewer->orbit.center).normalized();
    // A unit dot product with the direction from the orbit's centre to the eye means the light
    // points along that direction.
    EXPECT_NEAR(head.x * towardsEye.x + head.y * towardsEye.y + head.z * towardsEye.z, 1.0f, 1e-4f);
    EXPECT_TRUE(viewer->notes.empty());

    EKBScene lit = sceneWithImage();
    EKBNode root = nodeDrawing("quad", "uv", "");
    for (int i = 0; i < 6; i++) {
        std::string id = "lamp" + std::to_string(i);
        // Six lamps of type 1 with colour 1, 0.5, 0.25, each on its own node at (i, 2, 3).
        lit.lights.push_back({id, id, "", 1, {{"color", constants({1, 0.5f, 0.25f})}}});
        EKBNode n = leaf(id + "-node");
        n.lights.push_back(id);
        n.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, constants({(float)i, 2, 3})});
        root.children.push_back(n);
    }
    lit.nodes = {root};
    viewScene(lit);
    ASSERT_EQ(viewer->notes.size(), 1u);
    // The note counts every light but names only the first four as lighting the scene.
    EXPECT_EQ(viewer->notes[0], "the scene has 6 lights; the first 4 light it");
    viewer->render(0);
    color = standard(SceneRenderer::PROGRAM_COLOR);
    EXPECT_EQ(uniformInt(color, "lightCount"), 4);
    vec4 first = uniform4(color, "lightPosition");
    // Reading the array by its name gives element 0: lamp0 at its node's position, with w 1 for a
    // positional light.
    EXPECT_EQ(first, vec4(0, 2, 3, 1));
}

TEST_F(Viewer, FirstSceneCameraLooksAtItsTargetUntilTheOrbitIsChosen) {
    EKBScene s = sceneWithImage();
    // Camera cam aims at the node aim with a field of view of 60.
    s.cameras.push_back({"cam", "cam", "aim", {{"fov", constants({60})}}});
    EKBNode root = nodeDrawing("quad", "uv", "");
    EKBNode camera = leaf("cam-node");
    camera.cameras.push_back("cam");
    // The eye sits 10 along +z.
    camera.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, constants({0, 0, 10})});
    EKBNode aim = leaf("aim");
    // The target is one unit along x, off the camera's axis, so the view has to turn to face it.
    aim.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, constants({1, 0, 0})});
    root.children = {camera, aim};
    s.nodes = {root};
    viewScene(s);
    // The scene's one camera plus the viewer's orbit.
    ASSERT_EQ(viewer->getCameraCount(), 2u);
    EXPECT_EQ(viewer->getSelectedCamera(), 0u);
    viewer->render(0);
    EXPECT_EQ(viewer->eye, vec3(0, 0, 10));
    // The target (1, 0, 0) lands in the middle of the view.
    vec4 middle = viewer->view * vec4(1, 0, 0, 1);
    EXPECT_NEAR(middle.x, 0, 1e-5);
    EXPECT_NEAR(middle.y, 0, 1e-5);
    // A 60 degree field of view.
    EXPECT_NEAR(viewer->projection.m[5], 1 / std::tan(30 * 3.14159265 / 180), 1e-3);

    viewer->selectCamera(1);
    EXPECT_TRUE(viewer->orbitSelected());
    viewer->render(0);
    // The orbit's eye lies at its distance from its centre.
    EXPECT_NEAR((viewer->eye - viewer->orbit.center).length(), viewer->orbit.distance, 1e-4);
    // An index past the last camera leaves camera 0 selected.
    viewer->selectCamera(2);
    EXPECT_EQ(viewer->getSelectedCamera(), 0u);
}

TEST_F(Viewer, AnimationLoopsOverTheLongestOne) {
    EKBScene s = sceneWithImage();
    EKBNode moving = nodeDrawing("moving", "uv", "");
    moving.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, linearKeys({{1, 0}, {3, 4}})});
    EKBNode slower = leaf("slower");
    slower.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, linearKeys({{1.5f, 0}, {2, 1}})});
    s.nodes = {moving, slower};
    viewScene(s);
    // The start is the earliest key of all, 1. The length runs from there to the latest key, 3,
    // giving 2.
    EXPECT_FLOAT_EQ(viewer->animationStart, 1);
    EXPECT_FLOAT_EQ(viewer->animationLength, 2);
    EXPECT_FLOAT_EQ(viewer->sceneTime(0.5f), 1.5f);
    // Wall time loops: 2.5 is 0.5 into the second loop, which is scene time 1 + 0.5.
    EXPECT_FLOAT_EQ(viewer->sceneTime(2.5f), 1.5f);
    viewer->render(2.5f);
    // At scene time 1.5 the moving node is a quarter of the way from 0 at time 1 to 4 at time 3,
    // so its x is 1.
    EXPECT_NEAR(static_cast<NodeAsset*>(viewer->scene->getAsset(ASSET_NODE, String("moving")))->getAbsolutePosition().x,
                1.0f, 1e-5);
}

// A quad under one directional light that shines on its back, seen from
// the front: the ambient alone shows it, the scene's own ambient lights
// where it has them, else a grey that keeps the side from reading black.
TEST_F(Viewer, SideThatNoLightReachesShowsByTheAmbient) {
    struct Case {
        std::vector<float> ambient; // an ambient light's colour; none when empty
        // low and high are inclusive bounds for each channel of the centre pixel.
        std::array<int, 4> low, high;
    };
    // The default material is 0.8 grey.
    const Case cases[] = {{{}, {40, 40, 40, 255}, {255, 255, 255, 255}},
                          {{0.5f, 0, 0}, {100, 0, 0, 255}, {104, 2, 2, 255}}};
    for (const Case& c : cases) {
        EKBScene s = sceneWithImage();
        EKBNode root = nodeDrawing("quad", "plain", "");
        // Type 2, the directional sun.
        s.lights.push_back({"sun", "sun", "", 2, {{"color", constants({1, 1, 1})}}});
        EKBNode sun = leaf("sun-node");
        // The light looks down -Z of its frame; turned, it shines on the back.
        sun.transformations.push_back({EKBFormat::TRANSFORM_ROTATE, constants({0, 1, 0, 180})});
        sun.lights.push_back("sun");
        root.children.push_back(sun);
        if (!c.ambient.empty()) {
            // Type 0 on the root node: the ambient fill.
            s.lights.push_back({"fill", "fill", "", 0, {{"color", constants(c.ambient)}}});
            root.lights.push_back("fill");
        }
        s.nodes = {root};
        QelView::ViewSettings settings;
        // still keeps the orbit where it is.
        settings.still = true;
        viewScene(s, settings);
        viewer->render(0);
        vec4 centre = viewer->projection * viewer->view * vec4(0, 0, 0, 1);
        // The origin must lie in front of the eye for the centre pixel to show the quad.
        ASSERT_GT(centre.w, 0);
        std::array<int, 4> p = pixel(WIDTH / 2, HEIGHT / 2);
        for (int k = 0; k < 3; k++) {
            EXPECT_GE(p[k], c.low[k]) << "channel " << k << " with " << c.ambient.size() << " ambient components";
            EXPECT_LE(p[k], c.high[k]) << "channel " << k << " with " << c.ambient.size() << " ambient components";
        }
    }
}

// The orbit frames the bounds over the whole animation, not only those of
// its start.
TEST_F(Viewer, OrbitKeepsAPartThatMovesOutOfItsBindPoseInTheFrame) {
    EKBScene s = sceneWithImage();
    EKBNode moving = nodeDrawing("moving", "plain", "");
    // The node moves from x 0 at time 0 to x 12 at time 2. With the quad's half-width of 1, its
    // bounds reach 13.
    moving.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, linearKeys({{0, 0}, {2, 12}})});
    s.nodes = {nodeDrawing("still", "plain", ""), moving};
    QelView::ViewSettings settings;
    settings.still = true;
    viewScene(s, settings);
    viewer->selectCamera(viewer->getCameraCount() - 1);
    EXPECT_GE(viewer->boundsMax.x, 13.0f);
    for (float time : {0.0f, 1.0f, 1.9f}) {
        viewer->render(time);
        // At time t the moving quad's centre is at 6 t on x.
        vec4 c = viewer->projection * viewer->view * vec4(6 * time, 0, 0, 1);
        float x = (c.x / c.w + 1) * 0.5f * WIDTH, y = (c.y / c.w + 1) * 0.5f * HEIGHT;
        ASSERT_TRUE(x > 0 && x < WIDTH && y > 0 && y < HEIGHT) << "at " << time << " s: " << x << ", " << y;
        std::array<int, 4> background = {(int)std::lround(QelView::BACKGROUND[0] * 255),
                                         (int)std::lround(QelView::BACKGROUND[1] * 255),
                                         (int)std::lround(QelView::BACKGROUND[2] * 255), 255};
        // The tolerance of 8 allows for the lit quad coming close to the background colour.
        EXPECT_FALSE(near(pixel((int)x, (int)y), background, 8)) << "at " << time << " s";
    }
}

// --time starts the animation later; --still keeps the orbit where it is.
TEST_F(Viewer, StartTimeShiftsTheAnimationAndAStillOrbitStays) {
    EKBScene s = sceneWithImage();
    EKBNode moving = nodeDrawing("moving", "uv", "");
    moving.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, linearKeys({{1, 0}, {3, 4}})});
    s.nodes = {moving};
    QelView::ViewSettings settings;
    settings.startTime = 1.0f;
    settings.still = true;
    viewScene(s, settings);
    // At wall time 0 the scene time is 2.0: the start 1 plus the offset 1. At 1.5 the shifted time
    // of 2.5 runs past the loop of 2 and wraps back to 1.5.
    EXPECT_FLOAT_EQ(viewer->sceneTime(0), 2.0f);
    EXPECT_FLOAT_EQ(viewer->sceneTime(1.5f), 1.5f);
    viewer->render(0);
    vec3 first = viewer->eye;
    viewer->render(7);
    // With still set, rendering at another time leaves the eye where it was.
    EXPECT_EQ(viewer->eye, first);
}

TEST(ViewerProgram, UsageAndFailuresEndWithOne) {
    // No arguments at all. Leak detection is off so that the exit status is the program's own.
    ProgramResult r = runProgram(QEL_VIEW_HEADLESS, {}, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Usage: " + std::string(QEL_VIEW_HEADLESS) + " FILE.EKB [OPTION]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--screenshot FILE"), std::string::npos);
    // Each bad option follows a scene path: a wrong --up value, a negative, suffixed or NaN
    // --time, and --time with no value.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--up", "w"}, {"--time", "-1"}, {"--time", "2s"},
                                         {"--time", "nan"}, {"--time"}}) {
        bad.insert(bad.begin(), "scene.EKB");
        r = runProgram(QEL_VIEW_HEADLESS, bad, {"ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(r.status, 1) << bad[1];
    }
    r = runProgram(QEL_VIEW_HEADLESS, {"/nowhere/scene.EKB", "-f", "1", "1"}, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(r.status, 1);
    // The first 46 characters of the output must be the loader's message for the missing scene.
    EXPECT_EQ(r.out.compare(0, 46, "Proxy could not load the SCENE asset: 'scene.E"), 0) << r.out;
}

TEST(ViewerProgram, ScreenshotOfAnImportedModelIsWritten) {
    TempDir dir;
    // Imports the binary box sample for the headless viewer to draw.
    ProgramResult c = runProgram(QEL_IMPORT, {MODELS + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", dir.path() + "/box.EKB"});
    ASSERT_EQ(c.status, 0) << c.err;
    ProgramResult r = runProgram(QEL_VIEW_HEADLESS,
                                 {dir.path() + "/box.EKB", "-qvga", "-f", "1", "2", "-fr", "25", "--screenshot", dir.path() + "/shot.png"},
                                 {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(r.status, 0) << r.out;
    PngImage shot;
    std::string error;
    ASSERT_TRUE(decodePng(readFile(dir.path() + "/shot.png"), shot, error)) << error;
    // -qvga gives a 320 x 240 shot.
    EXPECT_EQ(shot.width, 320u);
    EXPECT_EQ(shot.height, 240u);
}

TEST(ViewerProgram, HudPutsTextInTheTopLeftCornerOnlyWhenAsked) {
    TempDir dir;
    ProgramResult c = runProgram(QEL_IMPORT, {MODELS + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", dir.path() + "/box.EKB"});
    ASSERT_EQ(c.status, 0) << c.err;
    // White text pixels among the first rows and columns, where the box is not.
    auto textPixels = [&](bool hud) {
        std::vector<std::string> args = {dir.path() + "/box.EKB", "-qvga", "-f", "1", "3", "-fr", "25",
                                         "--screenshot", dir.path() + "/shot.png"};
        if (hud)
            args.push_back("--hud");
        ProgramResult r = runProgram(QEL_VIEW_HEADLESS, args, {"ASAN_OPTIONS=detect_leaks=0"});
        EXPECT_EQ(r.status, 0) << r.out;
        PngImage shot;
        std::string error;
        EXPECT_TRUE(decodePng(readFile(dir.path() + "/shot.png"), shot, error)) << error;
        unsigned count = 0;
        // The count assumes four bytes per pixel. A shorter buffer counts no pixels, which then
        // fails the check with the HUD.
        if (shot.rows.size() < (size_t)shot.width * shot.height * 4) // not RGBA: no pixels to count
            return count;
        // The top 48 rows and left 140 columns, since PNG rows run top first.
        for (unsigned y = 0; y < 48 && y < shot.height; y++)
            for (unsigned x = 0; x < 140 && x < shot.width; x++) {
                const uint8_t* p = &shot.rows[(y * shot.width + x) * 4];
                // A near-white pixel has every channel above 200.
                count += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return count;
    };
    // Without --hud the corner holds no white pixels.
    EXPECT_EQ(textPixels(false), 0u);
    EXPECT_GT(textPixels(true), 40u);
}

// A strict OpenGL ES 2.0 driver samples black from a texture whose sides
// are not powers of two unless it names GL_OES_texture_npot; the viewer
// warns once when it meets one there.
TEST(NpotCheck, SidesAndTheExtensionDecideWhetherATextureSamplesBlack) {
    struct Case {
        const char* extensions;
        unsigned width, height;
        bool black;
    };
    // Sides that are powers of two, 1 included, sample without the extension. Any other side
    // samples black unless the extension is named, and a null list counts as none.
    const Case cases[] = {
        {"", 256, 64, false},
        {"", 1, 1, false},
        {"", 211, 256, true},
        {"", 256, 3, true},
        {nullptr, 5, 4, true},
        {"GL_OES_texture_npot", 211, 211, false},
        {"GL_EXT_a GL_OES_texture_npot GL_EXT_b", 3, 5, false},
        // Only the whole name counts.
        {"GL_OES_texture_npot_2 GL_IMG_texture_npot", 3, 5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QelView::samplesBlack(c.extensions, c.width, c.height), c.black)
            << (c.extensions ? c.extensions : "(null)") << " " << c.width << " x " << c.height;
}

TEST_F(Viewer, MesaHasTheNpotExtensionSoATextureOfThreePixelsGivesNoWarning) {
    EKBScene s = sceneWithImage();
    // A 3 x 3 image, whose sides are not powers of two.
    s.bitmaps[0].image = QELTest::makePng(3, 3, QELTest::solid(3, 3, 200, 40, 40));
    s.nodes = {nodeDrawing("quad", "uv", "")};
    viewScene(s);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Without extensions a 3 x 3 texture would sample black, so the next check rests on the
    // driver's own list.
    ASSERT_TRUE(QelView::samplesBlack("", 3, 3));
    EXPECT_FALSE(QelView::samplesBlack(extensions, 3, 3)) << "Mesa lacks GL_OES_texture_npot here";
    // The viewer must not warn when the driver names the extension.
    EXPECT_TRUE(viewer->warnings.empty());
}
