// 1,000 small indexed draws through the context next to the same draws as
// raw GL calls: exactly the calls the context issues for them (the state
// cache tests pin that sequence down), each loop ending in glFinish so both
// include the driver's work.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "qel/graphics/context.h"
#include "qel/system/system.h"

using namespace QEL;

namespace {

const int DRAWS = 1000;

const char* const VS = "attribute vec4 POSITION;\n"
                       "attribute vec4 COLOR;\n"
                       "varying vec4 color;\n"
                       "void main() { gl_Position = POSITION; color = COLOR; }\n";
const char* const FS = "precision mediump float;\n"
                       "varying vec4 color;\n"
                       "void main() { gl_FragColor = color; }\n";

// One small quad (a few pixels) with interleaved position and colour.
struct Scene {
    // The shaders are released once the program is made from them; the scene keeps only the
    // program.
    Scene() {
        system = create_system_backend();
        context = system->createContext(64, 64, 0);
        Shader* vs = context->createShader(GL_VERTEX_SHADER, VS);
        Shader* fs = context->createShader(GL_FRAGMENT_SHADER, FS);
        program = context->createProgram(vs, fs);
        vs->release();
        fs->release();
        // Four vertices of five floats (x, y, r, g, b), 20 bytes each; clip space spans 2 units
        // over 64 pixels, so the 0.05-wide quad covers about 1.6 pixels.
        const float vertices[] = {0, 0, 1, 0, 0, 0.05f, 0, 0, 1, 0, 0.05f, 0.05f, 0, 0, 1, 0, 0.05f, 0, 1, 1};
        // The last argument equals the byte size of one element here: 20 for a vertex, 2 for a
        // uint16_t index.
        vertexBuffer = context->createBuffer(GL_ARRAY_BUFFER, sizeof(vertices), 20);
        vertexBuffer->setData(0, sizeof(vertices), vertices);
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        indexBuffer = context->createBuffer(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), 2);
        indexBuffer->setData(0, sizeof(indices), indices);
        // POSITION is 2 floats at offset 0 and COLOR 3 floats at offset 8; rawDraws repeats these
        // offsets with the 20-byte stride, so the two must change together.
        VertexElement elements[2] = {{POSITION, GL_FLOAT, 2, 0, 0, false}, {COLOR, GL_FLOAT, 3, 8, 0, false}};
        declaration = context->createVertexDeclaration(elements, 2);
    }
    // Released in reverse order of creation, with the context before the system that made it.
    ~Scene() {
        declaration->release();
        indexBuffer->release();
        vertexBuffer->release();
        program->release();
        context->release();
        system->release();
    }
    System* system;
    Context* context;
    Program* program;
    Buffer* vertexBuffer;
    Buffer* indexBuffer;
    VertexDeclaration* declaration;
};

// The loops out of line, so that a profiler can count one of them alone
// (valgrind --tool=callgrind --toggle-collect='*contextDraws*').
__attribute__((noinline)) void contextDraws(Scene& scene) {
    Context* context = scene.context;
    for (int i = 0; i < DRAWS; i++) {
        // The same objects are set before every draw, so the loop times what the context does per
        // call when nothing changes.
        context->setProgram(scene.program);
        context->setVertexDeclaration(scene.declaration);
        context->setVertexBuffer(0, scene.vertexBuffer);
        // The raw loop draws the same six indices of this index buffer.
        context->drawElements(GL_TRIANGLES, 0, 2, scene.indexBuffer);
    }
    // Waiting for the driver makes the time include the rendering and not just the queuing of
    // calls.
    glFinish();
}

// GL names read from the Scene's objects, so both loops draw with the same program and buffers.
struct RawNames {
    GLuint program, position, colour, vertices, indices;
};

__attribute__((noinline)) void rawDraws(const RawNames& n) {
    for (int i = 0; i < DRAWS; i++) {
        glUseProgram(n.program);
        glEnableVertexAttribArray(n.position);
        glBindBuffer(GL_ARRAY_BUFFER, n.vertices);
        glVertexAttribPointer(n.position, 2, GL_FLOAT, GL_FALSE, 20, (const void*)0);
        glEnableVertexAttribArray(n.colour);
        glVertexAttribPointer(n.colour, 3, GL_FLOAT, GL_FALSE, 20, (const void*)8);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, n.indices);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, (const void*)0);
        // Unbinding the index buffer after every draw keeps this loop's calls the same as the
        // context's.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glFinish();
}

void BM_ContextDrawLoop(benchmark::State& state) {
    Scene scene;
    for (auto _ : state)
        contextDraws(scene);
    // One item per draw, so the report reads as draws per second.
    state.SetItemsProcessed((int64_t)state.iterations() * DRAWS);
}
BENCHMARK(BM_ContextDrawLoop)->Unit(benchmark::kMillisecond);

void BM_RawGLDrawLoop(benchmark::State& state) {
    Scene scene;
    RawNames names{scene.program->getHandle(), (GLuint)scene.program->getAttribLocation(POSITION),
                   (GLuint)scene.program->getAttribLocation(COLOR), scene.vertexBuffer->getHandle(),
                   scene.indexBuffer->getHandle()};
    for (auto _ : state)
        rawDraws(names);
    state.SetItemsProcessed((int64_t)state.iterations() * DRAWS);
}
BENCHMARK(BM_RawGLDrawLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
