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
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "sparkwell.h"

using namespace QEL;

namespace {

const unsigned WIDTH = 1280, HEIGHT = 720;
const int FRAMERATE = 25;
const int LOOP_FRAMES = 250; // the scene's 10-second loop

enum Kind {
    USE_PROGRAM,
    UNIFORM_1I,
    UNIFORM_1FV,
    UNIFORM_2FV,
    UNIFORM_3FV,
    UNIFORM_4FV,
    UNIFORM_MATRIX_4FV,
    ACTIVE_TEXTURE,
    BIND_TEXTURE,
    BIND_BUFFER,
    ENABLE_ARRAY,
    DISABLE_ARRAY,
    ATTRIB_POINTER,
    DRAW_ELEMENTS,
    DRAW_ARRAYS,
    ENABLE,
    DISABLE,
    BLEND_FUNC,
    DEPTH_MASK,
    CLEAR
};

struct Call {
    Kind kind;
    GLint a, b, c, d, e;
    const void* pointer; // attribute offsets and client-memory indices
    std::vector<float> values;
};

const struct {
    const char* name;
    Kind kind;
} KINDS[] = {{"glUseProgram", USE_PROGRAM},
             {"glUniform1i", UNIFORM_1I},
             {"glUniform1fv", UNIFORM_1FV},
             {"glUniform2fv", UNIFORM_2FV},
             {"glUniform3fv", UNIFORM_3FV},
             {"glUniform4fv", UNIFORM_4FV},
             {"glUniformMatrix4fv", UNIFORM_MATRIX_4FV},
             {"glActiveTexture", ACTIVE_TEXTURE},
             {"glBindTexture", BIND_TEXTURE},
             {"glBindBuffer", BIND_BUFFER},
             {"glEnableVertexAttribArray", ENABLE_ARRAY},
             {"glDisableVertexAttribArray", DISABLE_ARRAY},
             {"glVertexAttribPointer", ATTRIB_POINTER},
             {"glDrawElements", DRAW_ELEMENTS},
             {"glDrawArrays", DRAW_ARRAYS},
             {"glEnable", ENABLE},
             {"glDisable", DISABLE},
             {"glBlendFunc", BLEND_FUNC},
             {"glDepthMask", DEPTH_MASK},
             {"glClear", CLEAR}};

// The recorded calls of one frame in the form the replay switches on. A
// call the replay does not know is named in error: the raw frame would
// otherwise do less than the engine's.
bool compact(const std::vector<GLCall>& recorded, std::vector<Call>& out, std::string& unknown) {
    for (const GLCall& call : recorded) {
        // A query changes nothing the frame draws.
        if (call.name == "glGetUniformLocation")
            continue;
        const Kind* kind = nullptr;
        for (const auto& k : KINDS)
            if (call.name == k.name)
                kind = &k.kind;
        if (!kind) {
            unknown = call.name;
            return false;
        }
        GLint v[5] = {0, 0, 0, 0, 0};
        for (size_t i = 0; i < call.args.size() && i < 5; i++)
            v[i] = (GLint)call.args[i];
        const void* pointer = nullptr;
        if (*kind == ATTRIB_POINTER)
            pointer = reinterpret_cast<const void*>(call.args[5]);
        if (*kind == DRAW_ELEMENTS) {
            pointer = reinterpret_cast<const void*>(call.args[3]);
            v[3] = 0;
        }
        out.push_back(Call{*kind, v[0], v[1], v[2], v[3], v[4], pointer, call.values});
    }
    return true;
}

} // namespace

namespace {

// The raw program: every recorded call, straight to the driver.
void replay(const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        switch (c.kind) {
        case USE_PROGRAM: __real_glUseProgram((GLuint)c.a); break;
        case UNIFORM_1I: __real_glUniform1i(c.a, c.b); break;
        case UNIFORM_1FV: __real_glUniform1fv(c.a, c.b, c.values.data()); break;
        case UNIFORM_2FV: __real_glUniform2fv(c.a, c.b, c.values.data()); break;
        case UNIFORM_3FV: __real_glUniform3fv(c.a, c.b, c.values.data()); break;
        case UNIFORM_4FV: __real_glUniform4fv(c.a, c.b, c.values.data()); break;
        case UNIFORM_MATRIX_4FV: __real_glUniformMatrix4fv(c.a, c.b, (GLboolean)c.c, c.values.data()); break;
        case ACTIVE_TEXTURE: __real_glActiveTexture((GLenum)c.a); break;
        case BIND_TEXTURE: __real_glBindTexture((GLenum)c.a, (GLuint)c.b); break;
        case BIND_BUFFER: __real_glBindBuffer((GLenum)c.a, (GLuint)c.b); break;
        case ENABLE_ARRAY: __real_glEnableVertexAttribArray((GLuint)c.a); break;
        case DISABLE_ARRAY: __real_glDisableVertexAttribArray((GLuint)c.a); break;
        case ATTRIB_POINTER:
            __real_glVertexAttribPointer((GLuint)c.a, c.b, (GLenum)c.c, (GLboolean)c.d, c.e, c.pointer);
            break;
        case DRAW_ELEMENTS: __real_glDrawElements((GLenum)c.a, c.b, (GLenum)c.c, c.pointer); break;
        case DRAW_ARRAYS: __real_glDrawArrays((GLenum)c.a, c.b, c.c); break;
        case ENABLE: __real_glEnable((GLenum)c.a); break;
        case DISABLE: __real_glDisable((GLenum)c.a); break;
        case BLEND_FUNC: __real_glBlendFunc((GLenum)c.a, (GLenum)c.b); break;
        case DEPTH_MASK: __real_glDepthMask((GLboolean)c.a); break;
        case CLEAR: __real_glClear((GLbitfield)c.a); break;
        }
    }
}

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
