// Frames of the sparkwell demo at 1280 x 720 drawn by the engine, next to
// the same frames replayed as raw OpenGL ES calls: one loop of the demo's
// animation is recorded call by call on its way to the driver (this
// program links with -Wl,--wrap for each call the frame makes), then
// replayed with the same programs, buffers, textures and uniform values.
// Both loops present every frame and end it with glFinish, so both include
// the driver's work; the difference is what the engine costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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

bool recording = false;
std::vector<Call>* frameCalls = nullptr;

Call& record(Kind kind, GLint a = 0, GLint b = 0, GLint c = 0, GLint d = 0, GLint e = 0, const void* p = nullptr) {
    frameCalls->push_back(Call{kind, a, b, c, d, e, p, {}});
    return frameCalls->back();
}

void recordValues(Kind kind, GLint location, GLsizei count, const GLfloat* v, unsigned width) {
    Call& call = record(kind, location, count);
    call.values.assign(v, v + (size_t)count * width);
}

} // namespace

extern "C" {
void __real_glUseProgram(GLuint);
void __real_glUniform1i(GLint, GLint);
void __real_glUniform1fv(GLint, GLsizei, const GLfloat*);
void __real_glUniform2fv(GLint, GLsizei, const GLfloat*);
void __real_glUniform3fv(GLint, GLsizei, const GLfloat*);
void __real_glUniform4fv(GLint, GLsizei, const GLfloat*);
void __real_glUniformMatrix4fv(GLint, GLsizei, GLboolean, const GLfloat*);
void __real_glActiveTexture(GLenum);
void __real_glBindTexture(GLenum, GLuint);
void __real_glBindBuffer(GLenum, GLuint);
void __real_glEnableVertexAttribArray(GLuint);
void __real_glDisableVertexAttribArray(GLuint);
void __real_glVertexAttribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
void __real_glDrawElements(GLenum, GLsizei, GLenum, const void*);
void __real_glDrawArrays(GLenum, GLint, GLsizei);
void __real_glEnable(GLenum);
void __real_glDisable(GLenum);
void __real_glBlendFunc(GLenum, GLenum);
void __real_glDepthMask(GLboolean);
void __real_glClear(GLbitfield);

void __wrap_glUseProgram(GLuint program) {
    if (recording)
        record(USE_PROGRAM, (GLint)program);
    __real_glUseProgram(program);
}
void __wrap_glUniform1i(GLint location, GLint value) {
    if (recording)
        record(UNIFORM_1I, location, value);
    __real_glUniform1i(location, value);
}
void __wrap_glUniform1fv(GLint location, GLsizei count, const GLfloat* v) {
    if (recording)
        recordValues(UNIFORM_1FV, location, count, v, 1);
    __real_glUniform1fv(location, count, v);
}
void __wrap_glUniform2fv(GLint location, GLsizei count, const GLfloat* v) {
    if (recording)
        recordValues(UNIFORM_2FV, location, count, v, 2);
    __real_glUniform2fv(location, count, v);
}
void __wrap_glUniform3fv(GLint location, GLsizei count, const GLfloat* v) {
    if (recording)
        recordValues(UNIFORM_3FV, location, count, v, 3);
    __real_glUniform3fv(location, count, v);
}
void __wrap_glUniform4fv(GLint location, GLsizei count, const GLfloat* v) {
    if (recording)
        recordValues(UNIFORM_4FV, location, count, v, 4);
    __real_glUniform4fv(location, count, v);
}
void __wrap_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* v) {
    if (recording) {
        recordValues(UNIFORM_MATRIX_4FV, location, count, v, 16);
        frameCalls->back().c = transpose;
    }
    __real_glUniformMatrix4fv(location, count, transpose, v);
}
void __wrap_glActiveTexture(GLenum unit) {
    if (recording)
        record(ACTIVE_TEXTURE, (GLint)unit);
    __real_glActiveTexture(unit);
}
void __wrap_glBindTexture(GLenum target, GLuint texture) {
    if (recording)
        record(BIND_TEXTURE, (GLint)target, (GLint)texture);
    __real_glBindTexture(target, texture);
}
void __wrap_glBindBuffer(GLenum target, GLuint buffer) {
    if (recording)
        record(BIND_BUFFER, (GLint)target, (GLint)buffer);
    __real_glBindBuffer(target, buffer);
}
void __wrap_glEnableVertexAttribArray(GLuint index) {
    if (recording)
        record(ENABLE_ARRAY, (GLint)index);
    __real_glEnableVertexAttribArray(index);
}
void __wrap_glDisableVertexAttribArray(GLuint index) {
    if (recording)
        record(DISABLE_ARRAY, (GLint)index);
    __real_glDisableVertexAttribArray(index);
}
void __wrap_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                  const void* pointer) {
    if (recording)
        record(ATTRIB_POINTER, (GLint)index, size, (GLint)type, normalized, stride, pointer);
    __real_glVertexAttribPointer(index, size, type, normalized, stride, pointer);
}
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (recording)
        record(DRAW_ELEMENTS, (GLint)mode, count, (GLint)type, 0, 0, indices);
    __real_glDrawElements(mode, count, type, indices);
}
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (recording)
        record(DRAW_ARRAYS, (GLint)mode, first, count);
    __real_glDrawArrays(mode, first, count);
}
void __wrap_glEnable(GLenum capability) {
    if (recording)
        record(ENABLE, (GLint)capability);
    __real_glEnable(capability);
}
void __wrap_glDisable(GLenum capability) {
    if (recording)
        record(DISABLE, (GLint)capability);
    __real_glDisable(capability);
}
void __wrap_glBlendFunc(GLenum source, GLenum destination) {
    if (recording)
        record(BLEND_FUNC, (GLint)source, (GLint)destination);
    __real_glBlendFunc(source, destination);
}
void __wrap_glDepthMask(GLboolean flag) {
    if (recording)
        record(DEPTH_MASK, flag);
    __real_glDepthMask(flag);
}
void __wrap_glClear(GLbitfield mask) {
    if (recording)
        record(CLEAR, (GLint)mask);
    __real_glClear(mask);
}
} // extern "C"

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
        : system(create_system_backend()), context(system->createContext(WIDTH, HEIGHT)),
          fileSystem(system->createFileSystem(SPARKWELL_DATA_DIR)), scene(fileSystem, context) {}

    // The frame loop's body for animation time a, without its report.
    void frame(float a) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        float t = a;
        while (t > Sparkwell::SCENE_PERIOD)
            t -= Sparkwell::SCENE_PERIOD;
        scene.render(t, a);
    }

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
    recording = true;
    for (std::vector<Call>& calls : frames) {
        frameCalls = &calls;
        a += 1.0f / FRAMERATE;
        demo.frame(a);
    }
    recording = false;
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
