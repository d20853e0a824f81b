// Frames of the sparkwell demo at 1280 x 720 drawn by the engine, next to
// the same frames replayed as raw OpenGL ES calls: one loop of the demo's
// animation is recorded call by call on its way to the driver (the tests'
// GL call recorder), then
// replayed with the same programs, buffers, textures and uniform values.
// Both loops present every frame and end it with glFinish, so both include
// the driver's work; the difference is what the engine costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_call_recorder.h"
#include "gl_replay.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "sparkwell.h"

using namespace QEL;

namespace {

const unsigned WIDTH = 1280, HEIGHT = 720;
const int FRAMERATE = 25;
const int LOOP_FRAMES = 250; // the scene's 10-second loop

using namespace GLReplay;

struct Demo {
    Demo()
        : recordingOff((setGLCallRecording(false), 0)), system(create_system_backend()), context(system->createContext(WIDTH, HEIGHT)),
          fileSystem(system->createFileSystem(SPARKWELL_DATA_DIR)), scene(fileSystem, context) {}

    // The frame loop's body for animation time a, without its report.
    void frame(float a) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        float t = a;
        while (t > Sparkwell::SCENE_PERIOD)
            t -= Sparkwell::SCENE_PERIOD;
        scene.render(t, a);
    }

    int recordingOff; // nothing is recorded but the replay's loop
    Managed<System> system;
    Managed<Context> context;
    Managed<FileSystem> fileSystem;
    Sparkwell::SceneState scene;
};

// One frame of each kind out of line, so that a profiler can count one
// alone (valgrind --tool=callgrind --toggle-collect='*engineFrame*').
__attribute__((noinline)) void engineFrame(Demo& demo, float a) {
    demo.frame(a);
    demo.context->update();
    glFinish();
}

__attribute__((noinline)) void replayFrame(Demo& demo, const std::vector<Call>& calls) {
    replay(calls);
    demo.context->update();
    glFinish();
}

void BM_SparkwellFrame(benchmark::State& state) {
    Demo demo;
    float a = 0;
    // The driver compiles its shader variants in the first frames; the
    // replay below starts after a whole recorded loop.
    for (int i = 0; i < 25; i++) {
        a += 1.0f / FRAMERATE;
        demo.frame(a);
        demo.context->update();
    }
    for (auto _ : state) {
        a += 1.0f / FRAMERATE;
        engineFrame(demo, a);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SparkwellFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_RawReplayFrame(benchmark::State& state) {
    Demo demo;
    std::vector<std::vector<Call>> frames(LOOP_FRAMES);
    float a = 0;
    std::string unknown;
    for (std::vector<Call>& calls : frames) {
        glCallLog().clear();
        setGLCallRecording(true);
        a += 1.0f / FRAMERATE;
        demo.frame(a);
        setGLCallRecording(false);
        if (!compact(glCallLog(), calls, unknown)) {
            state.SkipWithError(("the replay does not know " + unknown).c_str());
            return;
        }
    }
    glCallLog().clear();
    glFinish();
    size_t next = 0;
    for (auto _ : state) {
        replayFrame(demo, frames[next]);
        next = (next + 1) % frames.size();
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["calls"] = (double)frames[0].size();
}
BENCHMARK(BM_RawReplayFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
