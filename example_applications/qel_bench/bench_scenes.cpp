/*
 * Defines the benchmark's scenes, each of which loads the GPU in one way. Every scene is a
 * BenchScene that creates its programs, buffers and textures in its constructor and holds them
 * through Ref. After that, draw(time, width, height) is called for each frame. A constructor may
 * throw SceneUnsupported, as the ETC1 texture scene does when the driver lacks the extension, and
 * then the scene is never made. Each draw first sets the GL state it relies on, through
 * beginOpaque3D or beginFlat, because scenes follow one another on the same context. sceneCatalog
 * maps scene names to factory functions, findScene looks a name up, and encodeEtc1 builds the
 * compressed texture data.
 */
#include "bench_scenes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "qel/exceptions/exception.h"
#include "qel/templates/ref.h"
#include "sparkwell.h"

using namespace QEL;

namespace QELBench {

namespace {

// ---- Resources ---------------------------------------------------------

// Engine objects kept by a scene adopt the creator's reference and give it
// back when the scene goes.
template <class T> Ref<T> adopt(T* object) { return Ref<T>::adopt(object); }

// The vs and fs Refs give back their references when this function returns, after the program has
// been created from them.
Ref<Program> makeProgram(Context* context, const char* vertexSource, const char* fragmentSource) {
    Ref<Shader> vs = adopt(context->createShader(GL_VERTEX_SHADER, vertexSource));
    Ref<Shader> fs = adopt(context->createShader(GL_FRAGMENT_SHADER, fragmentSource));
    return adopt(context->createProgram(vs.get(), fs.get()));
}

// The byte count is narrowed to unsigned. The stride is 24 for the interleaved position and normal
// vertices, 8 for 2D positions and 2 for the 16-bit indices.
Ref<Buffer> makeBuffer(Context* context, GLenum target, const void* data, size_t bytes, unsigned stride) {
    return adopt(context->createFilledBuffer(target, (unsigned)bytes, stride, data));
}

// Positions and normals, interleaved, with 16-bit triangle indices.
struct Mesh {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    // Each vertex is six floats, three for the position and three for the normal.
    unsigned vertexCount() const { return (unsigned)(vertices.size() / 6); }
};

// A torus of `around` x `across` vertices (at most 65,536), radii R and r.
Mesh makeTorus(unsigned around, unsigned across, float R, float r) {
    Mesh mesh;
    const float TWO_PI = 6.2831853f;
    // u goes around the ring of radius R and v goes around the tube of radius r. The normal is the
    // unit direction from the tube's centre line, which also gives the vertex's offset from it.
    for (unsigned i = 0; i < around; i++) {
        float u = TWO_PI * (float)i / (float)around;
        for (unsigned j = 0; j < across; j++) {
            float v = TWO_PI * (float)j / (float)across;
            float nx = std::cos(u) * std::cos(v), ny = std::sin(u) * std::cos(v), nz = std::sin(v);
            float cx = std::cos(u) * R, cy = std::sin(u) * R;
            const float vertex[6] = {cx + r * nx, cy + r * ny, r * nz, nx, ny, nz};
            mesh.vertices.insert(mesh.vertices.end(), vertex, vertex + 6);
        }
    }
    for (unsigned i = 0; i < around; i++)
        for (unsigned j = 0; j < across; j++) {
            // The modulo wraps the last row and the last column back to the first, so the mesh
            // closes without seams. For example, 256 x 128 vertices give 256 * 128 * 2 = 65,536
            // triangles.
            unsigned i1 = (i + 1) % around, j1 = (j + 1) % across;
            // Indices are truncated to 16 bits, so around * across must stay at or below 65,536.
            uint16_t a = (uint16_t)(i * across + j), b = (uint16_t)(i1 * across + j);
            uint16_t c = (uint16_t)(i1 * across + j1), d = (uint16_t)(i * across + j1);
            const uint16_t quad[6] = {a, b, c, a, c, d};
            mesh.indices.insert(mesh.indices.end(), quad, quad + 6);
        }
    return mesh;
}

// Triangle indices of a grid of n x n vertices.
std::vector<uint16_t> gridIndices(unsigned n) {
    std::vector<uint16_t> indices;
    // Each of the (n-1) x (n-1) cells becomes two triangles. For n = 128 that is 127 * 127 * 2 =
    // 32,258 triangles.
    for (unsigned y = 0; y + 1 < n; y++)
        for (unsigned x = 0; x + 1 < n; x++) {
            uint16_t a = (uint16_t)(y * n + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + n + 1), d = (uint16_t)(a + n);
            const uint16_t quad[6] = {a, b, c, a, c, d};
            indices.insert(indices.end(), quad, quad + 6);
        }
    return indices;
}

// A procedural RGBA or RGB image: checks, rings and a gradient, so that
// every filter shows in it.
std::vector<unsigned char> patternImage(unsigned size, unsigned channels) {
    std::vector<unsigned char> pixels((size_t)size * size * channels);
    for (unsigned y = 0; y < size; y++)
        for (unsigned x = 0; x < size; x++) {
            // The image is split into a 16 x 16 checkerboard: the cell column and row are XORed
            // and the low bit is kept.
            unsigned check = ((x * 16 / size) ^ (y * 16 / size)) & 1;
            float dx = (float)x / size - 0.5f, dy = (float)y / size - 0.5f;
            float ring = 0.5f + 0.5f * std::sin(std::sqrt(dx * dx + dy * dy) * 90.0f);
            unsigned char* p = &pixels[((size_t)y * size + x) * channels];
            p[0] = (unsigned char)(check ? 220 : 40 + 120 * ring);
            p[1] = (unsigned char)(60 + 150 * ring);
            // Blue rises from left to right. The alpha channel, when there is one, is fully
            // opaque.
            p[2] = (unsigned char)(255 * x / size);
            if (channels == 4)
                p[3] = 255;
        }
    return pixels;
}

// The normal starts 12 bytes in, right after the three position floats, inside the 24-byte stride
// given to makeBuffer.
const VertexElement POSITION_NORMAL[2] = {{POSITION, GL_FLOAT, 3, 0, 0, false}, {NORMAL, GL_FLOAT, 3, 12, 0, false}};
const VertexElement POSITION_2D[1] = {{POSITION, GL_FLOAT, 2, 0, 0, false}};

Ref<VertexDeclaration> makeDeclaration(Context* context, const VertexElement* elements, unsigned count) {
    // The constant table is copied into a vector, and that vector's data is what gets passed to
    // the context.
    std::vector<VertexElement> copy(elements, elements + count);
    return adopt(context->createVertexDeclaration(copy.data(), count));
}

mat4 perspectiveFor(unsigned width, unsigned height) {
    mat4 projection;
    // A height of 0 falls back to an aspect ratio of 1 instead of dividing by zero.
    projection.perspective(60.0f, height ? (float)width / (float)height : 1.0f, 0.5f, 100.0f);
    return projection;
}

// Names set every frame, made once.
const String WORLD("WORLD"), VIEW_PROJECTION("VIEW_PROJECTION"), EYE("eye"), TIME("time"), COLOR("color");
const String DIFFUSE_MAP("diffuseMap");

// Gouraud-lit geometry: the vertex stage does the work.
const char* const LIT_VS = "attribute vec3 POSITION;\n"
                           "attribute vec3 NORMAL;\n"
                           "uniform mat4 WORLD;\n"
                           "uniform mat4 VIEW_PROJECTION;\n"
                           "varying vec3 shade;\n"
                           "void main() {\n"
                           "  vec3 n = normalize((WORLD * vec4(NORMAL, 0.0)).xyz);\n"
                           "  float d = max(dot(n, normalize(vec3(0.4, 0.7, 0.6))), 0.0);\n"
                           "  shade = vec3(0.12, 0.12, 0.16) + vec3(0.9, 0.75, 0.55) * d;\n"
                           "  gl_Position = VIEW_PROJECTION * WORLD * vec4(POSITION, 1.0);\n"
                           "}\n";
const char* const SHADE_FS = "precision mediump float;\n"
                             "varying vec3 shade;\n"
                             "void main() { gl_FragColor = vec4(shade, 1.0); }\n";

// A full-screen quad in clip space.
const float FULL_SCREEN[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
const uint16_t QUAD_INDICES[6] = {0, 1, 2, 0, 2, 3};

// Used by the lit 3D scenes: depth test and writes on, blending off, back faces culled.
void beginOpaque3D() {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

// Used by the 2D and full-screen scenes. Scenes that need blending or depth testing turn it on
// after this call.
void beginFlat() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

// ---- The sparkwell scene -----------------------------------------------

class SparkwellScene : public BenchScene {
public:
    SparkwellScene(Context* context, FileSystem* data) : state(data, context) {}
    // Turns depth testing off again, so that a scene run after this one does not inherit it.
    ~SparkwellScene() override { glDisable(GL_DEPTH_TEST); }
    void draw(float time, unsigned, unsigned) override {
        // The demo's wall-clock animation, from the scene's start.
        float animation = time * 0.3f;
        float sceneTime = animation;
        // Wraps the animation time into the demo's scene cycle. A value exactly equal to
        // SCENE_PERIOD is kept, because the test is strict.
        while (sceneTime > Sparkwell::SCENE_PERIOD)
            sceneTime -= Sparkwell::SCENE_PERIOD;
        // Depth testing is set on and culling off before each render, because other scenes change
        // both.
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        state.render(sceneTime, animation);
    }

private:
    Sparkwell::SceneState state;
};

// ---- Vertex throughput -------------------------------------------------

// Six tori of 32,768 vertices and 65,536 triangles each, in static buffers.
class VertexScene : public BenchScene {
public:
    VertexScene(Context* context, FileSystem*)
        : context(context), program(makeProgram(context, LIT_VS, SHADE_FS)),
          declaration(makeDeclaration(context, POSITION_NORMAL, 2)) {
        // 256 x 128 vertices give 32,768 vertices and 65,536 triangles. Six draws make the 393,216
        // triangles a frame named in the catalogue.
        Mesh torus = makeTorus(256, 128, 1.0f, 0.35f);
        vertices = makeBuffer(context, GL_ARRAY_BUFFER, torus.vertices.data(), torus.vertices.size() * 4, 24);
        indices = makeBuffer(context, GL_ELEMENT_ARRAY_BUFFER, torus.indices.data(), torus.indices.size() * 2, 2);
        triangles = (unsigned)torus.indices.size() / 3;
    }
    void draw(float time, unsigned width, unsigned height) override {
        beginOpaque3D();
        mat4 view;
        view.lookAt(vec3(0, -7.5f, 4.5f), vec3(0, 0, 0), vec3(0, 0, 1));
        context->setProgram(program.get());
        context->setUniformMatrix(VIEW_PROJECTION, perspectiveFor(width, height) * view);
        context->setVertexDeclaration(declaration.get());
        context->setVertexBuffer(0, vertices.get());
        for (int i = 0; i < 6; i++) {
            mat4 place, spin;
            // The six tori sit on a 3 x 2 grid: x is -3, -0.6 or 1.8, and y is -1.2 or 1.2.
            place.translation(-3.0f + 2.4f * (float)(i % 3), -1.2f + 2.4f * (float)(i / 3), 0);
            spin.rotation(time * 40.0f + 30.0f * (float)i, vec3(1, 0.5f, 0.2f));
            context->setUniformMatrix(WORLD, place * spin);
            // The count passed here is in triangles, as in every drawElements call in this file.
            context->drawElements(GL_TRIANGLES, 0, triangles, indices.get());
        }
    }

private:
    Context* context;
    Ref<Program> program;
    Ref<VertexDeclaration> declaration;
    Ref<Buffer> vertices, indices;
    unsigned triangles = 0;
};

// ---- Dynamic geometry --------------------------------------------------

// A rippling 128 x 128 grid whose positions and normals are computed on the
// CPU and uploaded again every frame.
class DynamicScene : public BenchScene {
public:
    static const unsigned N = 128;
    DynamicScene(Context* context, FileSystem*)
        : context(context), program(makeProgram(context, LIT_VS, SHADE_FS)),
          declaration(makeDeclaration(context, POSITION_NORMAL, 2)), data(N * N * 6) {
        std::vector<uint16_t> grid = gridIndices(N);
        triangles = (unsigned)grid.size() / 3;
        indices = makeBuffer(context, GL_ELEMENT_ARRAY_BUFFER, grid.data(), grid.size() * 2, 2);
        vertices = makeBuffer(context, GL_ARRAY_BUFFER, data.data(), data.size() * 4, 24);
    }
    void draw(float time, unsigned width, unsigned height) override {
        for (unsigned y = 0; y < N; y++)
            for (unsigned x = 0; x < N; x++) {
                // u and v span -4 to 4 across the grid.
                float u = ((float)x / (N - 1) - 0.5f) * 8.0f, v = ((float)y / (N - 1) - 0.5f) * 8.0f;
                float r = std::sqrt(u * u + v * v);
                float h = 0.35f * std::sin(r * 3.0f - time * 4.0f) + 0.15f * std::sin(u * 2.0f + time * 2.5f);
                // The slope of the height field, for the normal.
                float dr = r > 1e-4f ? 1.05f * std::cos(r * 3.0f - time * 4.0f) / r : 0.0f;
                float dhdu = dr * u + 0.3f * std::cos(u * 2.0f + time * 2.5f), dhdv = dr * v;
                float* p = &data[(y * N + x) * 6];
                // The normal is (-dh/du, -dh/dv, 1) divided by its length.
                float len = std::sqrt(dhdu * dhdu + dhdv * dhdv + 1.0f);
                p[0] = u;
                p[1] = v;
                p[2] = h;
                p[3] = -dhdu / len;
                p[4] = -dhdv / len;
                p[5] = 1.0f / len;
            }
        // The whole buffer is written again every frame. This upload is the cost this scene
        // measures.
        vertices->setData(0, (unsigned)(data.size() * 4), data.data());
        beginOpaque3D();
        // Culling is turned off so that the grid's triangles are drawn whichever way they face.
        glDisable(GL_CULL_FACE);
        mat4 view, world;
        view.lookAt(vec3(0, -7.0f, 5.0f), vec3(0, 0, 0), vec3(0, 0, 1));
        world.identity();
        context->setProgram(program.get());
        context->setUniformMatrix(VIEW_PROJECTION, perspectiveFor(width, height) * view);
        context->setUniformMatrix(WORLD, world);
        context->setVertexDeclaration(declaration.get());
        context->setVertexBuffer(0, vertices.get());
        context->drawElements(GL_TRIANGLES, 0, triangles, indices.get());
    }

private:
    Context* context;
    Ref<Program> program;
    Ref<VertexDeclaration> declaration;
    std::vector<float> data;
    Ref<Buffer> vertices, indices;
    unsigned triangles = 0;
};

// ---- Fill rate ---------------------------------------------------------

// Sixteen blended full-screen layers: every pixel written sixteen times.
class FillScene : public BenchScene {
public:
    FillScene(Context* context, FileSystem*)
        : context(context),
          program(makeProgram(context,
                              "attribute vec2 POSITION;\n"
                              "uniform vec4 placement;\n"
                              "void main() { gl_Position = vec4(POSITION * placement.xy + placement.zw, 0.0, 1.0); }\n",
                              "precision mediump float;\n"
                              "uniform vec4 color;\n"
                              "void main() { gl_FragColor = color; }\n")),
          declaration(makeDeclaration(context, POSITION_2D, 1)),
          vertices(makeBuffer(context, GL_ARRAY_BUFFER, FULL_SCREEN, sizeof FULL_SCREEN, 8)),
          indices(makeBuffer(context, GL_ELEMENT_ARRAY_BUFFER, QUAD_INDICES, sizeof QUAD_INDICES, 2)) {}
    void draw(float time, unsigned, unsigned) override {
        static const String PLACEMENT("placement");
        beginFlat();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        context->setProgram(program.get());
        context->setVertexDeclaration(declaration.get());
        context->setVertexBuffer(0, vertices.get());
        for (int i = 0; i < 16; i++) {
            float phase = time * 0.7f + (float)i * 0.4f;
            // Slightly larger than the screen and drifting, so every layer
            // covers it whole.
            context->setUniform(PLACEMENT, vec4(1.2f, 1.2f, 0.1f * std::sin(phase), 0.1f * std::cos(phase)));
            // The three channels are about a third of a turn (2.1 rad) apart in phase. An alpha of
            // 0.25 lets the layers show through one another.
            context->setUniform(COLOR, vec4(0.5f + 0.5f * std::sin(phase), 0.5f + 0.5f * std::sin(phase + 2.1f),
                                            0.5f + 0.5f * std::sin(phase + 4.2f), 0.25f));
            context->drawElements(GL_TRIANGLES, 0, 2, indices.get());
        }
        // Blending is turned off again, because the other scenes expect it off.
        glDisable(GL_BLEND);
    }

private:
    Context* context;
    Ref<Program> program;
    Ref<VertexDeclaration> declaration;
    Ref<Buffer> vertices, indices;
};

// ---- Texture sampling --------------------------------------------------

// A textured floor in perspective, repeated towards the horizon so that
// the far part is minified: the filter and the format decide the cost.
enum class TextureKind { NEAREST, BILINEAR, TRILINEAR, ETC1, LARGE };

class TextureScene : public BenchScene {
public:
    TextureScene(Context* context, TextureKind kind)
        : context(context),
          program(makeProgram(context,
                              "attribute vec2 POSITION;\n"
                              "uniform mat4 VIEW_PROJECTION;\n"
                              "uniform float time;\n"
                              "varying vec2 uv;\n"
                              "void main() {\n"
                              "  uv = POSITION * 6.0 + vec2(0.0, time * 0.5);\n"
                              "  gl_Position = VIEW_PROJECTION * vec4(POSITION * 20.0, 0.0, 1.0);\n"
                              "}\n",
                              "precision mediump float;\n"
                              "uniform sampler2D diffuseMap;\n"
                              "varying vec2 uv;\n"
                              "void main() {\n"
                              "  gl_FragColor = texture2D(diffuseMap, uv) * 0.5 + texture2D(diffuseMap, uv * 1.37) * 0.5;\n"
                              "}\n")),
          declaration(makeDeclaration(context, POSITION_2D, 1)),
          vertices(makeBuffer(context, GL_ARRAY_BUFFER, FULL_SCREEN, sizeof FULL_SCREEN, 8)),
          indices(makeBuffer(context, GL_ELEMENT_ARRAY_BUFFER, QUAD_INDICES, sizeof QUAD_INDICES, 2)),
          texture(adopt(context->createTexture2D())) {
        // The LARGE kind uses a 2048-pixel texture and every other kind a 512-pixel one. Both
        // sizes are multiples of 4, as encodeEtc1 needs.
        unsigned size = kind == TextureKind::LARGE ? 2048 : 512;
        if (kind == TextureKind::ETC1) {
            // If the extension string lacks ETC1, the constructor throws SceneUnsupported, so no
            // scene is created.
            const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            if (!extensions || !strstr(extensions, "GL_OES_compressed_ETC1_RGB8_texture"))
                throw SceneUnsupported{"the driver has no GL_OES_compressed_ETC1_RGB8_texture"};
            std::vector<unsigned char> blocks = encodeEtc1(patternImage(size, 3), size, size);
            texture->setCompressedData(0, size, size, GL_ETC1_RGB8_OES, (unsigned)blocks.size(), blocks.data());
            // Only level 0 is uploaded for ETC1, so minification uses plain linear filtering
            // without mipmaps.
            texture->setFilterMode(GL_LINEAR, GL_LINEAR);
        } else {
            std::vector<unsigned char> pixels = patternImage(size, 4);
            if (kind == TextureKind::TRILINEAR || kind == TextureKind::LARGE) {
                texture->buildMipmaps(0, size, size, GL_RGBA, pixels.data());
                texture->setFilterMode(GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
            } else {
                texture->setData(0, size, size, GL_RGBA, pixels.data());
                GLenum filter = kind == TextureKind::NEAREST ? GL_NEAREST : GL_LINEAR;
                texture->setFilterMode(filter, filter);
            }
        }
        // Repeat wrapping is needed because the shader scales uv by 6 and scrolls it with time,
        // taking it well beyond 0 to 1.
        texture->setWrapMode(GL_REPEAT);
    }
    void draw(float time, unsigned width, unsigned height) override {
        beginFlat();
        // beginFlat turns depth testing off, and this draw turns it back on for the floor plane.
        glEnable(GL_DEPTH_TEST);
        mat4 view;
        view.lookAt(vec3(0, -1.0f, 1.2f), vec3(0, 6.0f, 0), vec3(0, 0, 1));
        context->setProgram(program.get());
        context->setUniformMatrix(VIEW_PROJECTION, perspectiveFor(width, height) * view);
        context->setUniform(TIME, time);
        context->setUniformSampler(DIFFUSE_MAP, texture.get());
        context->setVertexDeclaration(declaration.get());
        context->setVertexBuffer(0, vertices.get());
        context->drawElements(GL_TRIANGLES, 0, 2, indices.get());
    }

private:
    Context* context;
    Ref<Program> program;
    Ref<VertexDeclaration> declaration;
    Ref<Buffer> vertices, indices;
    Ref<Texture2D> texture;
};

// Binds the texture kind at compile time, so each variant fits the catalogue's factory signature.
// The FileSystem argument is unused.
template <TextureKind KIND> std::unique_ptr<BenchScene> makeTextureScene(Context* context, FileSystem*) {
    return std::unique_ptr<BenchScene>(new TextureScene(context, KIND));
}

// ---- Per-pixel lighting ------------------------------------------------

// A large torus lit per pixel by four moving point lights with specular
// highlights and a procedural bump on the normal.
class LightingScene : public BenchScene {
public:
    LightingScene(Context* context, FileSystem*)
        : context(context),
          program(makeProgram(context,
                              "attribute vec3 POSITION;\n"
                              "attribute vec3 NORMAL;\n"
                              "uniform mat4 WORLD;\n"
                              "uniform mat4 VIEW_PROJECTION;\n"
                              "varying vec3 worldPosition;\n"
                              "varying vec3 worldNormal;\n"
                              "void main() {\n"
                              "  vec4 p = WORLD * vec4(POSITION, 1.0);\n"
                              "  worldPosition = p.xyz;\n"
                              "  worldNormal = (WORLD * vec4(NORMAL, 0.0)).xyz;\n"
                              "  gl_Position = VIEW_PROJECTION * p;\n"
                              "}\n",
                              "precision mediump float;\n"
                              "uniform vec3 lights[4];\n"
                              "uniform vec3 colors[4];\n"
                              "uniform vec3 eye;\n"
                              "varying vec3 worldPosition;\n"
                              "varying vec3 worldNormal;\n"
                              "void main() {\n"
                              "  vec3 bump = 0.15 * vec3(sin(worldPosition.x * 9.0), sin(worldPosition.y * 9.0),\n"
                              "                          sin(worldPosition.z * 9.0));\n"
                              "  vec3 n = normalize(normalize(worldNormal) + bump);\n"
                              "  vec3 v = normalize(eye - worldPosition);\n"
                              "  vec3 sum = vec3(0.05);\n"
                              "  for (int i = 0; i < 4; i++) {\n"
                              "    vec3 toLight = lights[i] - worldPosition;\n"
                              "    float distance2 = dot(toLight, toLight);\n"
                              "    vec3 l = toLight * inversesqrt(distance2);\n"
                              "    vec3 h = normalize(l + v);\n"
                              "    float attenuation = 4.0 / (1.0 + 0.2 * distance2);\n"
                              "    float diffuse = max(dot(n, l), 0.0);\n"
                              "    float specular = pow(max(dot(n, h), 0.0), 48.0);\n"
                              "    sum += colors[i] * attenuation * (diffuse * vec3(0.7, 0.65, 0.6) + specular);\n"
                              "  }\n"
                              "  gl_FragColor = vec4(sum, 1.0);\n"
                              "}\n")),
          declaration(makeDeclaration(context, POSITION_NORMAL, 2)) {
        // 96 x 48 vertices give 4,608 vertices and 9,216 triangles. The triangle count stays small
        // so that the per-fragment shader sets the cost.
        Mesh torus = makeTorus(96, 48, 1.6f, 0.9f);
        vertices = makeBuffer(context, GL_ARRAY_BUFFER, torus.vertices.data(), torus.vertices.size() * 4, 24);
        indices = makeBuffer(context, GL_ELEMENT_ARRAY_BUFFER, torus.indices.data(), torus.indices.size() * 2, 2);
        triangles = (unsigned)torus.indices.size() / 3;
    }
    void draw(float time, unsigned width, unsigned height) override {
        static const String LIGHTS("lights"), COLORS("colors");
        beginOpaque3D();
        vec3 eye(0, -4.2f, 2.2f);
        mat4 view, world;
        view.lookAt(eye, vec3(0, 0, 0), vec3(0, 0, 1));
        world.rotation(time * 20.0f, vec3(0, 0, 1));
        vec3 lights[4], colors[4];
        for (int i = 0; i < 4; i++) {
            // Each light moves at its own speed and starts about a quarter turn (1.57 rad) after
            // the previous one. The lights circle at radius 3 and bob up and down by up to 1.5.
            float a = time * (0.6f + 0.2f * (float)i) + 1.57f * (float)i;
            lights[i] = vec3(3.0f * std::cos(a), 3.0f * std::sin(a), 1.5f * std::sin(a * 1.3f));
            // Light 0 is reddish, light 1 greenish, light 2 blue and light 3 yellowish. At a
            // distance of 3, the shader's attenuation is 4 / (1 + 0.2 * 9), about 1.43.
            colors[i] = vec3(i == 0 || i == 3 ? 1.0f : 0.3f, i == 1 || i == 3 ? 1.0f : 0.3f, i == 2 ? 1.0f : 0.4f);
        }
        context->setProgram(program.get());
        context->setUniformMatrix(VIEW_PROJECTION, perspectiveFor(width, height) * view);
        context->setUniformMatrix(WORLD, world);
        context->setUniform(LIGHTS, 4, lights);
        context->setUniform(COLORS, 4, colors);
        context->setUniform(EYE, eye);
        context->setVertexDeclaration(declaration.get());
        context->setVertexBuffer(0, vertices.get());
        context->drawElements(GL_TRIANGLES, 0, triangles, indices.get());
    }

private:
    Context* context;
    Ref<Program> program;
    Ref<VertexDeclaration> declaration;
    Ref<Buffer> vertices, indices;
    unsigned triangles = 0;
};

// ---- Draw calls and state changes --------------------------------------

// 2,000 small textured quads, each its own draw with its own matrix and
// colour, the texture switched between four on every draw.
class DrawCallScene : public BenchScene {
public:
    // 2,000 draws fill 50 columns by 40 rows.
    static const int DRAWS = 2000;
    DrawCallScene(Context* context, FileSystem*)
        : context(context),
          program(makeProgram(context,
                              "attribute vec2 POSITION;\n"
                              "uniform mat4 WORLD;\n"
                              "varying vec2 uv;\n"
                              "void main() { uv = POSITION * 0.5 + 0.5; gl_Position = WORLD * vec4(POSITION, 0.0, 1.0); }\n",
                              "precision mediump float;\n"
                              "uniform sampler2D diffuseMap;\n"
                              "uniform vec4 color;\n"
                              "varying vec2 uv;\n"
                              "void main() { gl_FragColor = texture2D(diffuseMap, uv) * color; }\n")),
          declaration(makeDeclaration(context, POSITION_2D, 1)),
          vertices(makeBuffer(context, GL_ARRAY_BUFFER, FULL_SCREEN, sizeof FULL_SCREEN, 8)),
          indices(makeBuffer(context, GL_ELEMENT_ARRAY_BUFFER, QUAD_INDICES, sizeof QUAD_INDICES, 2)) {
        for (unsigned i = 0; i < 4; i++) {
            std::vector<unsigned char> pixels(16 * 16 * 4);
            for (size_t p = 0; p < pixels.size(); p++)
                pixels[p] = (unsigned char)(p % 4 == 3 ? 255 : (p * (7 + 13 * i)) & 255);
            textures.push_back(adopt(context->createTexture2D()));
            textures.back()->setData(0, 16, 16, GL_RGBA, pixels.data());
            textures.back()->setFilterMode(GL_NEAREST, GL_NEAREST);
        }
        // The locations are looked up once, so each of the 2,000 draws sets its matrix and colour
        // by location instead of by name.
        worldLocation = program->getUniformLocation(WORLD);
        colorLocation = program->getUniformLocation(COLOR);
    }
    void draw(float time, unsigned width, unsigned height) override {
        beginFlat();
        context->setProgram(program.get());
        context->setVertexDeclaration(declaration.get());
        context->setVertexBuffer(0, vertices.get());
        float aspect = height ? (float)width / (float)height : 1.0f;
        for (int i = 0; i < DRAWS; i++) {
            // Columns run from x = -0.97 to 0.97 and rows from y = -0.95 to 0.95 in clip space.
            float x = -0.97f + 1.94f * (float)(i % 50) / 49.0f, y = -0.95f + 1.9f * (float)(i / 50) / 39.0f;
            float wobble = 0.01f * std::sin(time * 3.0f + (float)i);
            mat4 place, spin, size;
            place.translation(x + wobble, y, 0);
            spin.rotation(time * 90.0f + (float)i * 7.0f, vec3(0, 0, 1));
            // Dividing x by the aspect ratio keeps each quad square on screen. The product place *
            // size * spin rotates the quad first, then scales it, then moves it.
            size.scale(0.018f / aspect, 0.018f, 1);
            context->setUniformMatrix(worldLocation, place * size * spin);
            context->setUniform(colorLocation, vec4(0.6f + 0.4f * std::sin((float)i), 0.8f, 1.0f, 1.0f));
            // i % 4 changes the texture on every draw.
            context->setUniformSampler(DIFFUSE_MAP, textures[i % 4].get());
            context->drawElements(GL_TRIANGLES, 0, 2, indices.get());
        }
    }

private:
    Context* context;
    Ref<Program> program;
    Ref<VertexDeclaration> declaration;
    Ref<Buffer> vertices, indices;
    std::vector<Ref<Texture2D>> textures;
    GLint worldLocation = -1, colorLocation = -1;
};

// ---- Shader control flow -----------------------------------------------

// A Julia set iterated per pixel with an early exit, and a branch by
// region: neighbouring pixels take different paths and loop counts.
class ControlFlowScene : public BenchScene {
public:
    ControlFlowScene(Context* context, FileSystem*)
        : context(context),
          program(makeProgram(context,
                              "attribute vec2 POSITION;\n"
                              "uniform float aspect;\n"
                              "varying vec2 z0;\n"
                              "void main() { z0 = POSITION * vec2(1.6 * aspect, 1.6); gl_Position = vec4(POSITION, 0.0, 1.0); }\n",
                              "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
                              "precision highp float;\n"
                              "#else\n"
                              "precision mediump float;\n"
                              "#endif\n"
                              "uniform float time;\n"
                              "varying vec2 z0;\n"
                              "void main() {\n"
                              "  vec2 c = vec2(-0.8 + 0.15 * sin(time * 0.5), 0.156 + 0.1 * cos(time * 0.37));\n"
                              "  vec2 z = z0;\n"
                              "  float n = 0.0;\n"
                              "  for (int i = 0; i < 64; i++) {\n"
                              "    if (dot(z, z) > 4.0) break;\n"
                              "    z = vec2(z.x * z.x - z.y * z.y, 2.0 * z.x * z.y) + c;\n"
                              "    n += 1.0;\n"
                              "  }\n"
                              "  vec3 color;\n"
                              "  if (n >= 64.0) {\n"
                              "    color = vec3(0.05, 0.02, 0.1);\n"
                              "  } else if (z0.x < 0.0) {\n"
                              "    float f = n / 64.0;\n"
                              "    color = vec3(f * 3.0, f * f * 2.0, sqrt(f));\n"
                              "  } else {\n"
                              "    float f = fract(n / 16.0);\n"
                              "    color = vec3(0.5 + 0.5 * sin(f * 6.2831), f, 1.0 - f);\n"
                              "  }\n"
                              "  gl_FragColor = vec4(color, 1.0);\n"
                              "}\n")),
          declaration(makeDeclaration(context, POSITION_2D, 1)),
          vertices(makeBuffer(context, GL_ARRAY_BUFFER, FULL_SCREEN, sizeof FULL_SCREEN, 8)),
          indices(makeBuffer(context, GL_ELEMENT_ARRAY_BUFFER, QUAD_INDICES, sizeof QUAD_INDICES, 2)) {}
    void draw(float time, unsigned width, unsigned height) override {
        static const String ASPECT("aspect");
        beginFlat();
        context->setProgram(program.get());
        // The aspect ratio widens the sampled region of the plane so that the fractal is not
        // stretched. A height of 0 gives an aspect of 1.
        context->setUniform(ASPECT, height ? (float)width / (float)height : 1.0f);
        context->setUniform(TIME, time);
        context->setVertexDeclaration(declaration.get());
        context->setVertexBuffer(0, vertices.get());
        context->drawElements(GL_TRIANGLES, 0, 2, indices.get());
    }

private:
    Context* context;
    Ref<Program> program;
    Ref<VertexDeclaration> declaration;
    Ref<Buffer> vertices, indices;
};

// The generic factory the catalogue uses for scenes whose constructor takes (Context*,
// FileSystem*).
template <class S> std::unique_ptr<BenchScene> make(Context* context, FileSystem* data) {
    return std::unique_ptr<BenchScene>(new S(context, data));
}

} // namespace

// ---- Catalogue ---------------------------------------------------------

const std::vector<SceneInfo>& sceneCatalog() {
    // The vector is static, so the pointers that findScene returns stay valid until the program
    // exits.
    static const std::vector<SceneInfo> scenes = {
        {"sparkwell", "the demo's scene: lit, normal-mapped geometry and a blended flare", make<SparkwellScene>},
        {"vertex", "vertex throughput: 393,216 Gouraud-lit triangles a frame from static buffers", make<VertexScene>},
        {"dynamic", "dynamic geometry: a 128 x 128 grid computed on the CPU and uploaded every frame",
         make<DynamicScene>},
        {"fill", "fill rate: 16 blended full-screen layers (16x overdraw)", make<FillScene>},
        {"texture-nearest", "texture sampling: 512 x 512 RGBA, nearest, minified in perspective",
         makeTextureScene<TextureKind::NEAREST>},
        {"texture-bilinear", "texture sampling: 512 x 512 RGBA, bilinear", makeTextureScene<TextureKind::BILINEAR>},
        {"texture-trilinear", "texture sampling: 512 x 512 RGBA, mipmapped, trilinear",
         makeTextureScene<TextureKind::TRILINEAR>},
        {"texture-etc1", "texture sampling: 512 x 512 ETC1, bilinear", makeTextureScene<TextureKind::ETC1>},
        {"texture-large", "texture sampling: 2048 x 2048 RGBA, mipmapped, trilinear",
         makeTextureScene<TextureKind::LARGE>},
        {"lighting", "per-pixel arithmetic: four point lights, specular and bump per fragment", make<LightingScene>},
        {"draw-calls", "draw calls and state: 2,000 textured quads, each its own matrix, colour and texture",
         make<DrawCallScene>},
        {"control-flow", "shader control flow: a Julia set with early exit and branches per pixel",
         make<ControlFlowScene>},
    };
    return scenes;
}

// A linear search by exact name. An unknown name gives nullptr.
const SceneInfo* findScene(const std::string& name) {
    for (const SceneInfo& scene : sceneCatalog())
        if (name == scene.name)
            return &scene;
    return nullptr;
}

// ---- ETC1 --------------------------------------------------------------

std::vector<unsigned char> encodeEtc1(const std::vector<unsigned char>& rgb, unsigned width, unsigned height) {
    // This encoder uses only ETC1's differential mode. Both halves of a block share one base
    // colour and codeword 3, and each pixel picks one of the four luminance offsets.
    static const int MODIFIERS[4] = {13, 42, -13, -42}; // table 3, by (msb, lsb) of the index
    std::vector<unsigned char> out;
    // Each 4 x 4 block becomes 8 bytes, so a 512 x 512 image needs 131,072 bytes. width and height
    // are read in whole blocks and must be multiples of 4.
    out.reserve((size_t)width * height / 2);
    for (unsigned by = 0; by < height; by += 4)
        for (unsigned bx = 0; bx < width; bx += 4) {
            int sum[3] = {0, 0, 0};
            for (unsigned y = 0; y < 4; y++)
                for (unsigned x = 0; x < 4; x++)
                    for (int c = 0; c < 3; c++)
                        sum[c] += rgb[(((size_t)(by + y) * width) + bx + x) * 3 + c];
            uint64_t block = 0;
            int base[3];
            for (int c = 0; c < 3; c++) {
                // The block's mean is cut to 5 bits and then widened back to 8 by repeating its
                // top bits. A mean of 200 gives c5 = 25 and a base of 200 | 6 = 206.
                int c5 = (sum[c] / 16) >> 3;
                base[c] = (c5 << 3) | (c5 >> 2);
                // Five bits of base, a zero delta: both halves share it.
                block |= (uint64_t)c5 << (59 - 8 * c);
            }
            // Bits 39 to 37 and 36 to 34 select table 3 for both halves. Bit 33 selects
            // differential mode, and bit 32, the flip bit, stays 0.
            block |= (uint64_t)3 << 37 | (uint64_t)3 << 34 | (uint64_t)1 << 33;
            for (unsigned y = 0; y < 4; y++)
                for (unsigned x = 0; x < 4; x++) {
                    const unsigned char* p = &rgb[(((size_t)(by + y) * width) + bx + x) * 3];
                    // The pixel's grey level is compared with the base's. On a tie the smaller
                    // index wins, because the test is strict. An offset of 30, for example, is 17
                    // from 13 and 12 from 42, so it picks index 1 (+42).
                    int offset = (p[0] + p[1] + p[2]) / 3 - (base[0] + base[1] + base[2]) / 3;
                    int best = 0;
                    for (int m = 1; m < 4; m++)
                        if (std::abs(MODIFIERS[m] - offset) < std::abs(MODIFIERS[best] - offset))
                            best = m;
                    // ETC1 numbers the pixels down the columns. The index's high bit goes in bits
                    // 31 to 16 and its low bit in bits 15 to 0.
                    unsigned bit = x * 4 + y;
                    block |= (uint64_t)(best >> 1) << (16 + bit) | (uint64_t)(best & 1) << bit;
                }
            // The block is written most significant byte first, as ETC1 stores it.
            for (int shift = 56; shift >= 0; shift -= 8)
                out.push_back((unsigned char)(block >> shift));
        }
    return out;
}

} // namespace QELBench
