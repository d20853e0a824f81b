// qel-bench's draw-call scene through the engine against its raw-GL twin:
// the same 2,000 quads a frame, each with its own matrix and colour and one
// of four textures, at 1280 x 720 on the headless context. The twin issues
// exactly the calls a hand-written loop needs (state set once, per draw
// the two uniforms, the texture and the draw) and computes the same
// matrices. Goal: the engine's frame rate at 0.95 of the twin's or more.
// Measured on a quiet 2-core x86 host (RelWithDebInfo, llvmpipe): the
// engine 19.8 to 20.3 ms a frame, the twin 19.4 to 19.5 ms, so 0.96 to
// 0.98 of the twin's rate by mean and 0.97 to 0.99 by best frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench_scenes.h"
#include "qel/graphics/context.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace {

const unsigned WIDTH = 1280, HEIGHT = 720;
const int DRAWS = 2000;

const char* const VS = "attribute vec2 POSITION;\n"
                       "uniform mat4 WORLD;\n"
                       "varying vec2 uv;\n"
                       "void main() { uv = POSITION * 0.5 + 0.5; gl_Position = WORLD * vec4(POSITION, 0.0, 1.0); }\n";
const char* const FS = "precision mediump float;\n"
                       "uniform sampler2D diffuseMap;\n"
                       "uniform vec4 color;\n"
                       "varying vec2 uv;\n"
                       "void main() { gl_FragColor = texture2D(diffuseMap, uv) * color; }\n";

GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The twin's own GL objects, made with GL calls alone.
struct RawScene {
    RawScene() {
        program = glCreateProgram();
        GLuint vs = compile(GL_VERTEX_SHADER, VS), fs = compile(GL_FRAGMENT_SHADER, FS);
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        world = glGetUniformLocation(program, "WORLD");
        color = glGetUniformLocation(program, "color");
        sampler = glGetUniformLocation(program, "diffuseMap");
        position = (GLuint)glGetAttribLocation(program, "POSITION");
        const float quad[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
        const GLushort indices[6] = {0, 1, 2, 0, 2, 3};
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
        glGenTextures(4, textures);
        for (unsigned i = 0; i < 4; i++) {
            std::vector<unsigned char> pixels(16 * 16 * 4);
            for (size_t p = 0; p < pixels.size(); p++)
                pixels[p] = (unsigned char)(p % 4 == 3 ? 255 : (p * (7 + 13 * i)) & 255);
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    ~RawScene() {
        glDeleteTextures(4, textures);
        glDeleteBuffers(2, buffers);
        glDeleteProgram(program);
    }
    void draw(float time) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(program);
        glUniform1i(sampler, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glEnableVertexAttribArray(position);
        glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        float aspect = (float)WIDTH / (float)HEIGHT;
        for (int i = 0; i < DRAWS; i++) {
            float x = -0.97f + 1.94f * (float)(i % 50) / 49.0f, y = -0.95f + 1.9f * (float)(i / 50) / 39.0f;
            float wobble = 0.01f * std::sin(time * 3.0f + (float)i);
            mat4 place, spin, size;
            place.translation(x + wobble, y, 0);
            spin.rotation(time * 90.0f + (float)i * 7.0f, vec3(0, 0, 1));
            size.scale(0.018f / aspect, 0.018f, 1);
            mat4 m = place * size * spin;
            glUniformMatrix4fv(world, 1, GL_FALSE, m.m);
            glUniform4f(color, 0.6f + 0.4f * std::sin((float)i), 0.8f, 1.0f, 1.0f);
            glBindTexture(GL_TEXTURE_2D, textures[i % 4]);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDisableVertexAttribArray(position);
    }
    GLuint program = 0, buffers[2] = {0, 0}, textures[4] = {0, 0, 0, 0}, position = 0;
    GLint world = -1, color = -1, sampler = -1;
};

template <class Frame> void frames(benchmark::State& state, Frame frame) {
    glViewport(0, 0, WIDTH, HEIGHT);
    // The driver compiles its variants in the first frames.
    for (int i = 0; i < 3; i++)
        frame(0.0f);
    glFinish();
    double best = 1e9;
    float time = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT);
        frame(time += 0.016f);
        glFinish();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        state.SetIterationTime(seconds);
    }
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("a GL error in the frames");
    state.counters["best_fps"] = 1.0 / best;
    state.counters["us_per_draw"] = best * 1e6 / DRAWS;
}

void BM_DrawCallsEngine(benchmark::State& state) {
    Managed<System> system(create_system_backend());
    Managed<Context> context(system->createContext(WIDTH, HEIGHT, 24));
    std::unique_ptr<QELBench::BenchScene> scene = QELBench::findScene("draw-calls")->make(context, nullptr);
    frames(state, [&](float time) { scene->draw(time, WIDTH, HEIGHT); });
}

void BM_DrawCallsRawGL(benchmark::State& state) {
    Managed<System> system(create_system_backend());
    Managed<Context> context(system->createContext(WIDTH, HEIGHT, 24));
    RawScene scene;
    frames(state, [&](float time) { scene.draw(time); });
}

} // namespace

BENCHMARK(BM_DrawCallsEngine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_DrawCallsRawGL)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_DrawCallsEngine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_DrawCallsRawGL)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

BENCHMARK_MAIN();
