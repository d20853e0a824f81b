// The scene renderer's main-thread CPU per frame on a scene of 10,000
// nodes, each a textured or plain quad under one root, against a raw-GL
// replay of the same frame's calls recorded on their way to the driver.
// Goal: the renderer's CPU time (the "CPU" column, the benchmark thread's
// own) at 1.2 times the replay's or less. A third case turns the camera so
// that most nodes lie outside the view: culled, that frame costs a fraction
// of the full one. Frames are 320 x 240, presented and finished with
// glFinish, so llvmpipe's rasterising threads stay out of the column.
//
// Measured with scripts/bench.sh (release build, best of 3 runs) on a
// two-core Xeon VM while other builds ran, which moves the ratio by up to
// about 0.1:
//   full frame    10.5 ms against the replay's 9.51 ms: 1.10 times
//   culled frame  0.184 ms: 0.02 of the full one
// Before the renderer read world matrices from one array and stopped
// setting uniforms a program already held, in the same session: 13.4 ms
// against 10.2 ms (1.31 times, the replay then 16 calls a batch instead
// of 13), culled 0.403 ms (0.03).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "gl_call_recorder.h"
#include "gl_replay.h"
#include "qel/host/ekb_writer.h"
#include "qel/host/image_encoders.h"
#include "qel/host/memory_file_system.h"
#include "qel/render/scene_renderer.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace {

const unsigned WIDTH = 320, HEIGHT = 240;
const unsigned SIDE = 100; // nodes on a side of the grid
const float SPACING = 2.5f;

EKBStream floats(unsigned semantic, unsigned components, std::vector<float> values) {
    EKBStream s;
    s.semantic = semantic;
    s.components = components;
    s.dataType = EKBFormat::DATA_FLOAT;
    s.data = EKBWriter::pack(values);
    return s;
}

EKBAnimation constants(std::vector<float> values) {
    EKBAnimation a;
    for (float v : values)
        a.push_back(EKBChannel::constant(v));
    return a;
}

std::string solidPng(unsigned char red) {
    PngImage image;
    image.width = image.height = 2;
    image.colorType = 6; // RGBA
    image.rows = {red, 120, 60, 255, red, 120, 60, 255, red, 120, 60, 255, red, 120, 60, 255};
    return makePng(image);
}

// A grid of SIDE x SIDE quads in the z = 0 plane; neighbours cycle through
// a plain material and three textured ones.
std::vector<unsigned char> gridScene() {
    EKBScene s;
    s.id = "grid";
    EKBGeometry g;
    g.id = g.name = "quad";
    g.vertexCount = 4;
    g.streams.push_back(floats(POSITION, 3, {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}));
    g.streams.push_back(floats(NORMAL, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    g.streams.push_back(floats(TEXCOORD0, 2, {0, 1, 1, 1, 1, 0, 0, 0}));
    g.indexCount = 6;
    g.indices = EKBWriter::pack<uint16_t>({0, 1, 2, 0, 2, 3});
    s.geometries.push_back(g);
    EKBMaterial plain;
    plain.id = plain.name = "plain";
    s.materials.push_back(plain);
    for (int t = 0; t < 3; t++) {
        std::string n = std::to_string(t);
        std::string png = solidPng((unsigned char)(80 * t));
        s.bitmaps.push_back({"b" + n, "b" + n, EKBFormat::BITMAP_EMBEDDED, "",
                             std::vector<unsigned char>(png.begin(), png.end())});
        s.textures.push_back({"t" + n, "t" + n, {"b" + n}});
        EKBMaterial m;
        m.id = m.name = "m" + n;
        m.maps = {{"diffuse", "t" + n}};
        s.materials.push_back(m);
    }
    EKBNode root;
    root.id = root.name = "root";
    for (unsigned i = 0; i < SIDE * SIDE; i++) {
        EKBNode n;
        n.id = n.name = "n" + std::to_string(i);
        n.batches.push_back({"quad", s.materials[i % 4].id});
        n.transformations.push_back(
            {EKBFormat::TRANSFORM_TRANSLATE, constants({(float)(i % SIDE) * SPACING, (float)(i / SIDE) * SPACING, 0})});
        root.children.push_back(n);
    }
    s.nodes = {root};
    return EKBWriter::write(s);
}

struct Grid {
    Grid()
        : recordingOff((setGLCallRecording(false), 0)), system(create_system_backend()),
          context(system->createContext(WIDTH, HEIGHT)), shaders(system->createFileSystem(QEL_SHADER_DIR)),
          memory(new QELFuzz::MemoryFileSystem()), files(new FileSystemUnion()) {
        std::vector<unsigned char> bytes = gridScene();
        memory->setResidentFile("grid.EKB", std::string(bytes.begin(), bytes.end()));
        files->addFileSystem(memory);
        files->addFileSystem(shaders);
        proxy.reset(new Proxy(files, context));
        renderer.reset(new SceneRenderer(context, proxy.get(), proxy->getSceneAsset("grid.EKB")));
    }
    ~Grid() {
        renderer.reset();
        proxy.reset();
    }

    // The whole grid in view, or (closeUp) a corner of it from near by.
    void look(bool closeUp) {
        float middle = (SIDE - 1) * SPACING * 0.5f;
        vec3 at = closeUp ? vec3(0, 0, 0) : vec3(middle, middle, 0);
        vec3 eye = at + vec3(0, 0, closeUp ? 20.0f : middle * 2.7f);
        view.lookAt(eye, at, vec3(0, 1, 0));
        projection.perspective(45, (float)WIDTH / HEIGHT, 1, eye.z * 2);
    }
    void frame() { renderer->render(0, view, projection); }

    int recordingOff; // nothing is recorded but the replay's frame
    Managed<System> system;
    Managed<Context> context;
    Managed<FileSystem> shaders;
    Managed<QELFuzz::MemoryFileSystem> memory;
    Managed<FileSystemUnion> files;
    std::unique_ptr<Proxy> proxy;
    std::unique_ptr<SceneRenderer> renderer;
    mat4 view, projection;
};

// Each kind of frame out of line, for a profiler to count alone.
__attribute__((noinline)) void rendererFrame(Grid& grid) {
    grid.frame();
    grid.context->update();
    glFinish();
}

__attribute__((noinline)) void replayFrame(Grid& grid, const std::vector<GLReplay::Call>& calls) {
    GLReplay::replay(calls);
    grid.context->update();
    glFinish();
}

void counters(benchmark::State& state, const Grid& grid) {
    const RenderStats& stats = grid.renderer->getStats();
    state.counters["nodes"] = stats.nodes;
    state.counters["batches"] = stats.batches;
    state.counters["culled"] = stats.culled;
}

void rendererFrames(benchmark::State& state, bool closeUp) {
    Grid grid;
    grid.look(closeUp);
    // The driver compiles its shader variants in the first frames.
    for (int i = 0; i < 3; i++)
        rendererFrame(grid);
    for (auto _ : state)
        rendererFrame(grid);
    counters(state, grid);
}

void BM_SceneRendererFrame(benchmark::State& state) { rendererFrames(state, false); }
BENCHMARK(BM_SceneRendererFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SceneRendererCulledFrame(benchmark::State& state) { rendererFrames(state, true); }
BENCHMARK(BM_SceneRendererCulledFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SceneRawReplayFrame(benchmark::State& state) {
    Grid grid;
    grid.look(false);
    for (int i = 0; i < 3; i++)
        rendererFrame(grid);
    glCallLog().clear();
    setGLCallRecording(true);
    grid.frame();
    setGLCallRecording(false);
    std::vector<GLReplay::Call> calls;
    std::string unknown;
    if (!GLReplay::compact(glCallLog(), calls, unknown)) {
        state.SkipWithError(("the replay does not know " + unknown).c_str());
        return;
    }
    glCallLog().clear();
    grid.context->update();
    glFinish();
    for (auto _ : state)
        replayFrame(grid, calls);
    counters(state, grid);
    state.counters["calls"] = (double)calls.size();
}
BENCHMARK(BM_SceneRawReplayFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
