// Start-up of sparkwell-headless, from process start to the first presented
// frame, at the demo's default 1280 x 720.
//
//   ProcessToFirstFrame: the real program started as a child
//       (sparkwell-headless -f 1 2, output into a pipe); the time from the
//       start of the child to its line "Frame 2", which it prints right
//       after presenting frame 1.
//   StartupParts: the same steps in this process, timed one by one, in the
//       order the demo's entry and its scene set-up take them: EGL and
//       driver set-up (system and context), scene load (sparkwell.EKB with
//       its images), shader compile (the two programs), textures (the flare
//       image), first frame (rendered, presented and finished; the driver
//       builds its draw variants here).
// Mesa keeps compiled shaders in its disk cache between runs, as it does
// for the demo itself.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "qel/assets/proxy.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "sparkwell.h"

extern char** environ;

using namespace QEL;

namespace {

typedef std::chrono::steady_clock Clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds from starting the program to its "Frame 2" line; -1 when it
// never printed one.
double processToFirstFrame() {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {SPARKWELL_HEADLESS, "-f", "1", "2", nullptr};
    const Clock::time_point start = Clock::now();
    pid_t child = -1;
    int spawned = posix_spawn(&child, SPARKWELL_HEADLESS, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double elapsed = -1;
    if (spawned == 0) {
        std::string text;
        char chunk[256];
        ssize_t got;
        while ((got = read(out[0], chunk, sizeof chunk)) > 0) {
            text.append(chunk, (size_t)got);
            if (elapsed < 0 && text.find("Frame 2\n") != std::string::npos)
                elapsed = msSince(start);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            elapsed = -1;
    }
    close(out[0]);
    return elapsed;
}

void BM_ProcessToFirstFrame(benchmark::State& state) {
    double best = 1e9;
    for (auto _ : state) {
        double ms = processToFirstFrame();
        if (ms < 0) {
            state.SkipWithError("sparkwell-headless did not present a frame");
            return;
        }
        best = std::min(best, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["best_ms"] = best;
}

void BM_StartupParts(benchmark::State& state) {
    double egl = 0, scene = 0, shaders = 0, textures = 0, frame = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext(1280, 720));
        Managed<FileSystem> fileSystem(system->createFileSystem(SPARKWELL_DATA_DIR));
        const double a = msSince(start);
        start = Clock::now();
        {
            // What Sparkwell::SceneState's construction does, step by step.
            Proxy proxy(fileSystem, context);
            proxy.getSceneAsset("sparkwell.EKB");
            const double b = msSince(start);
            start = Clock::now();
            Program* flareProgram = proxy.getProgram("flare.vert;flare.frag");
            proxy.getProgram("sparkwell.vert;sparkwell.frag");
            const double c = msSince(start);
            start = Clock::now();
            Sparkwell::prepareFlares(context, flareProgram);
            proxy.getTexture2D("flare.png");
            glEnable(GL_DEPTH_TEST);
            const double d = msSince(start);
            Sparkwell::releaseFlares();
            // The first frame through the demo's own state, which loads
            // everything again through a proxy of its own (not counted).
            Sparkwell::SceneState demo(fileSystem, context);
            start = Clock::now();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            demo.render(1.0f / 25, 1.0f / 25);
            context->update();
            glFinish();
            const double e = msSince(start);
            egl += a;
            scene += b;
            shaders += c;
            textures += d;
            frame += e;
            state.SetIterationTime((a + b + c + d + e) / 1000);
        }
    }
    const double n = (double)state.iterations();
    state.counters["egl_ms"] = egl / n;
    state.counters["scene_load_ms"] = scene / n;
    state.counters["shader_compile_ms"] = shaders / n;
    state.counters["textures_ms"] = textures / n;
    state.counters["first_frame_ms"] = frame / n;
}

} // namespace

BENCHMARK(BM_ProcessToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_StartupParts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

BENCHMARK_MAIN();
