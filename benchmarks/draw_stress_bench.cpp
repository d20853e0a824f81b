// How many small textured draws, each with its own world matrix, fit in a
// 16.7 ms frame at 1280 x 720 on the headless context: through the engine
// as an application draws objects (per object the world matrix by name and
// the geometry's buffers, declaration and indexed draw), and as raw GL as a
// hand-written loop would issue them (the state set once per frame, per
// object the matrix and the draw).
//
// Each iteration times a frame of FEW and one of MANY draws, cleared first
// and finished with glFinish; the best times of the run give the frame's
// fixed cost and the cost per draw, and so the draws that fit in 16.7 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "qel/graphics/context.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace {

const unsigned WIDTH = 1280, HEIGHT = 720;
const int FEW = 250, MANY = 4000;
const double FRAME_MS = 16.7;

const char* const VS = "attribute vec4 POSITION;\n"
                       "attribute vec2 TEXCOORD0;\n"
                       "uniform mat4 WORLD;\n"
                       "varying vec2 uv;\n"
                       "void main() { gl_Position = WORLD * POSITION; uv = TEXCOORD0; }\n";
const char* const FS = "precision mediump float;\n"
                       "uniform sampler2D diffuseMap;\n"
                       "varying vec2 uv;\n"
                       "void main() { gl_FragColor = texture2D(diffuseMap, uv); }\n";

struct Stress {
    Stress() : system(create_system_backend()), context(system->createContext(WIDTH, HEIGHT, 24)) {
        Managed<Shader> vs(context->createShader(GL_VERTEX_SHADER, VS));
        Managed<Shader> fs(context->createShader(GL_FRAGMENT_SHADER, FS));
        program = context->createProgram(vs, fs);
        // A quad of 16 x 16 pixels at the origin: x, y, u, v.
        const float w = 32.0f / WIDTH, h = 32.0f / HEIGHT;
        const float vertices[] = {0, 0, 0, 0, w, 0, 1, 0, w, h, 1, 1, 0, h, 0, 1};
        vertexBuffer = context->createFilledBuffer(GL_ARRAY_BUFFER, sizeof vertices, 16, vertices);
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        indexBuffer = context->createFilledBuffer(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, 2, indices);
        VertexElement elements[2] = {{POSITION, GL_FLOAT, 2, 0, 0, false}, {TEXCOORD0, GL_FLOAT, 2, 8, 0, false}};
        declaration = context->createVertexDeclaration(elements, 2);
        std::vector<unsigned char> pixels(32 * 32 * 4);
        for (size_t i = 0; i < pixels.size(); i++)
            pixels[i] = (unsigned char)(i * 7);
        texture = context->createTexture2D();
        texture->buildMipmaps(0, 32, 32, GL_RGBA, pixels.data());
        // Every object a place of its own on the screen.
        for (int i = 0; i < MANY; i++) {
            mat4 m;
            m.translation(-1.0f + 2.0f * (float)(i % 61) / 61, -1.0f + 2.0f * (float)(i / 61 % 67) / 67, 0);
            worlds.push_back(m);
        }
        glViewport(0, 0, WIDTH, HEIGHT);
        glClearColor(0.1f, 0.1f, 0.1f, 1);
    }
    ~Stress() {
        texture->release();
        declaration->release();
        indexBuffer->release();
        vertexBuffer->release();
        program->release();
    }
    Managed<System> system;
    Managed<Context> context;
    Program* program;
    Buffer* vertexBuffer;
    Buffer* indexBuffer;
    VertexDeclaration* declaration;
    Texture2D* texture;
    std::vector<mat4> worlds;
};

void engineFrame(Stress& s, int draws) {
    static const String WORLD("WORLD"), DIFFUSE("diffuseMap");
    Context* context = s.context;
    glClear(GL_COLOR_BUFFER_BIT);
    context->setProgram(s.program);
    context->setUniformSampler(DIFFUSE, s.texture);
    for (int i = 0; i < draws; i++) {
        context->setUniformMatrix(WORLD, s.worlds[(size_t)i]);
        context->setVertexBuffer(0, s.vertexBuffer);
        context->setVertexDeclaration(s.declaration);
        context->drawElements(GL_TRIANGLES, 0, 2, s.indexBuffer);
    }
    glFinish();
}

void rawFrame(Stress& s, int draws) {
    static GLint world = -1, diffuse = -1;
    const GLuint program = s.program->getHandle();
    if (world == -1) {
        world = glGetUniformLocation(program, "WORLD");
        diffuse = glGetUniformLocation(program, "diffuseMap");
    }
    const GLuint position = (GLuint)s.program->getAttribLocation(POSITION);
    const GLuint uv = (GLuint)s.program->getAttribLocation(TEXCOORD0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.texture->getHandle());
    glUniform1i(diffuse, 0);
    glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer->getHandle());
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 16, (const void*)0);
    glEnableVertexAttribArray(uv);
    glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 16, (const void*)8);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer->getHandle());
    for (int i = 0; i < draws; i++) {
        glUniformMatrix4fv(world, 1, GL_FALSE, s.worlds[(size_t)i].m);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, (const void*)0);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableVertexAttribArray(position);
    glDisableVertexAttribArray(uv);
    glFinish();
}

double millisecondsOf(void (*frame)(Stress&, int), Stress& s, int draws) {
    auto start = std::chrono::steady_clock::now();
    frame(s, draws);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void stress(benchmark::State& state, void (*frame)(Stress&, int)) {
    Stress s;
    // The driver compiles its shader variants in the first frames.
    for (int i = 0; i < 3; i++)
        frame(s, FEW);
    double few = 1e9, many = 1e9;
    for (auto _ : state) {
        double a = millisecondsOf(frame, s, FEW), b = millisecondsOf(frame, s, MANY);
        few = std::min(few, a);
        many = std::min(many, b);
        state.SetIterationTime((a + b) / 1000);
    }
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("a GL error in the frames");
    const double perDraw = (many - few) / (MANY - FEW);
    const double fixed = std::max(0.0, few - perDraw * FEW);
    state.counters["us_per_draw"] = perDraw * 1000;
    state.counters["frame_fixed_ms"] = fixed;
    state.counters["draws_in_16.7ms"] = perDraw > 0 ? (FRAME_MS - fixed) / perDraw : 0;
}

void BM_StressEngine(benchmark::State& state) { stress(state, engineFrame); }
void BM_StressRawGL(benchmark::State& state) { stress(state, rawFrame); }

} // namespace

BENCHMARK(BM_StressEngine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_StressRawGL)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

BENCHMARK_MAIN();
