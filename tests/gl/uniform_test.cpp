/*
 * Tests the context's uniform setters on a program whose vertex shader uses one uniform of each
 * float, vector and matrix shape, an array of each, and an int, plus a second program with two
 * samplers and a vec4. Values go in through every overload, by name and by location, and come back
 * through glGetUniformfv or glGetUniformiv for comparison element by element. Other tests cover
 * refusal when no program is active, refused sizes, whether a pending GL error is reported before
 * or after the upload, and which texture unit each sampler uniform receives. glMessage rebuilds
 * the exact text of a GL error raised from a check in the context header.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "gl_fixture_programs.h"
#include "qel/exceptions/gl_exception.h"
#include "qel/templates/managed.h"
#include "test_support.h"

using namespace QEL;

namespace {

// Every uniform kind the context sets, each one used so the GL keeps it.
const char* const UNIFORM_VS =
    "attribute vec4 POSITION;\n"
    "uniform float f; uniform float fa[3];\n"
    "uniform vec2 v2; uniform vec2 v2a[2];\n"
    "uniform vec3 v3; uniform vec3 v3a[2];\n"
    "uniform vec4 v4; uniform vec4 v4a[2];\n"
    "uniform mat2 m2; uniform mat2 m2a[2];\n"
    "uniform mat3 m3; uniform mat3 m3a[2];\n"
    "uniform mat4 m4; uniform mat4 m4a[2];\n"
    "uniform int i;\n"
    "void main() {\n"
    "  float s = f + fa[0] + fa[1] + fa[2] + float(i);\n"
    "  vec2 a = v2 + v2a[0] + v2a[1] + m2 * v2 + m2a[0] * v2 + m2a[1] * v2;\n"
    "  vec3 b = v3 + v3a[0] + v3a[1] + m3 * v3 + m3a[0] * v3 + m3a[1] * v3;\n"
    "  vec4 c = v4 + v4a[0] + v4a[1] + m4 * v4 + m4a[0] * v4 + m4a[1] * v4;\n"
    "  gl_Position = POSITION + vec4(a, s, 1.0) + vec4(b, 1.0) + c;\n"
    "}\n";

// A and B are samplers, and notASampler is a vec4 that the sampler setters are expected to ignore.
const char* const SAMPLER_FS = "precision mediump float;\n"
                               "uniform sampler2D A;\n"
                               "uniform sampler2D B;\n"
                               "uniform vec4 notASampler;\n"
                               "void main() { gl_FragColor = texture2D(A, vec2(0.5)) + texture2D(B, vec2(0.5))"
                               " + notASampler; }\n";

// Each test gets a fresh UNIFORM_VS program, created raw in SetUp and released in TearDown before
// the base fixture.
class UniformTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        program = makeProgram(context, UNIFORM_VS, glsl::WHITE_FS);
    }
    void TearDown() override {
        program->release();
        GLFixture::TearDown();
    }

    // 16 floats hold the largest uniform, a mat4; the buffer starts at -1 and is then cut to the
    // requested count, so any component the GL left unwritten shows as -1.
    std::vector<float> read(const std::string& name, int floats) {
        std::vector<float> out(16, -1.0f);
        // The location is looked up per element name, such as "fa[1]", so array elements are read
        // one at a time.
        glGetUniformfv(program->getHandle(), glGetUniformLocation(program->getHandle(), name.c_str()), out.data());
        out.resize(floats);
        return out;
    }
    // Asks GL directly, so the by-location overloads get GL's own locations and not the context's.
    GLint location(const char* name) { return glGetUniformLocation(program->getHandle(), name); }

    Program* program = nullptr;
};

// Only the error name, its numeric code, the function and the line vary; the file is always the
// context header.
std::string glMessage(const char* error, int code, const char* function, int line) {
    return std::string("GL error: ") + error + "\nGL-error occured: " + std::to_string(code) + ": function '" +
           function + "' in file 'qel_library/src/graphics/opengl2.0/opengl20_context.h' at line '" +
           std::to_string(line) + "'";
}

// Each overload, in both its name and its location form, must reach the
// right uniform with the right number of components and elements.
TEST_F(UniformTest, EveryOverloadUploadsItsComponents) {
    // byName and byLocation adapt a flat float array to the argument type of one overload pair.
    struct Case {
        const char* uniform;
        int elements, floats; // floats per element
        std::function<void(Context*, const char*, const float*)> byName;
        std::function<void(Context*, int, const float*)> byLocation;
    };
    auto v2 = [](const float* p) { return vec2(p[0], p[1]); };
    auto v3 = [](const float* p) { return vec3(p[0], p[1], p[2]); };
    auto v4 = [](const float* p) { return vec4(p[0], p[1], p[2], p[3]); };
    // Matrices are filled straight into m.m in array order, so the readback compares in the same
    // order.
    auto m2 = [](const float* p) { mat2 m; for (int j = 0; j < 4; j++) m.m[j] = p[j]; return m; };
    auto m3 = [](const float* p) { mat3 m; for (int j = 0; j < 9; j++) m.m[j] = p[j]; return m; };
    auto m4 = [](const float* p) { mat4 m; for (int j = 0; j < 16; j++) m.m[j] = p[j]; return m; };
    // Arrays of two matrices take consecutive blocks, such as p and p + 4 for mat2.
    auto m2s = [m2](const float* p) { return std::vector<mat2>{m2(p), m2(p + 4)}; };
    auto m3s = [m3](const float* p) { return std::vector<mat3>{m3(p), m3(p + 9)}; };
    auto m4s = [m4](const float* p) { return std::vector<mat4>{m4(p), m4(p + 16)}; };
    // elements × floats values are consumed per upload; "m3a" takes 2 × 9 = 18.
    std::vector<Case> cases = {
        {"f", 1, 1, [](Context* c, const char* n, const float* p) { c->setUniform(n, p[0]); },
         [](Context* c, int l, const float* p) { c->setUniform(l, 1, p); }},
        {"fa", 3, 1, [](Context* c, const char* n, const float* p) { c->setUniform(n, 3, p); },
         [](Context* c, int l, const float* p) { c->setUniform(l, 3, p); }},
        {"v2", 1, 2, [=](Context* c, const char* n, const float* p) { c->setUniform(n, v2(p)); },
         [=](Context* c, int l, const float* p) { c->setUniform(l, v2(p)); }},
        {"v2a", 2, 2,
         [=](Context* c, const char* n, const float* p) { vec2 a[2] = {v2(p), v2(p + 2)}; c->setUniform(n, 2, a); },
         [=](Context* c, int l, const float* p) { vec2 a[2] = {v2(p), v2(p + 2)}; c->setUniform(l, 2, a); }},
        {"v3", 1, 3, [=](Context* c, const char* n, const float* p) { c->setUniform(n, v3(p)); },
         [=](Context* c, int l, const float* p) { c->setUniform(l, v3(p)); }},
        {"v3a", 2, 3,
         [=](Context* c, const char* n, const float* p) { vec3 a[2] = {v3(p), v3(p + 3)}; c->setUniform(n, 2, a); },
         [=](Context* c, int l, const float* p) { vec3 a[2] = {v3(p), v3(p + 3)}; c->setUniform(l, 2, a); }},
        {"v4", 1, 4, [=](Context* c, const char* n, const float* p) { c->setUniform(n, v4(p)); },
         [=](Context* c, int l, const float* p) { c->setUniform(l, v4(p)); }},
        {"v4a", 2, 4,
         [=](Context* c, const char* n, const float* p) { vec4 a[2] = {v4(p), v4(p + 4)}; c->setUniform(n, 2, a); },
         [=](Context* c, int l, const float* p) { vec4 a[2] = {v4(p), v4(p + 4)}; c->setUniform(l, 2, a); }},
        {"m2", 1, 4, [=](Context* c, const char* n, const float* p) { c->setUniformMatrix(n, m2(p)); },
         [=](Context* c, int l, const float* p) { c->setUniformMatrix(l, m2(p)); }},
        {"m2a", 2, 4, [=](Context* c, const char* n, const float* p) { c->setUniformMatrix(n, 2, m2s(p).data()); },
         [=](Context* c, int l, const float* p) { c->setUniformMatrix(l, 2, m2s(p).data()); }},
        {"m3", 1, 9, [=](Context* c, const char* n, const float* p) { c->setUniformMatrix(n, m3(p)); },
         [=](Context* c, int l, const float* p) { c->setUniformMatrix(l, m3(p)); }},
        {"m3a", 2, 9, [=](Context* c, const char* n, const float* p) { c->setUniformMatrix(n, 2, m3s(p).data()); },
         [=](Context* c, int l, const float* p) { c->setUniformMatrix(l, 2, m3s(p).data()); }},
        {"m4", 1, 16, [=](Context* c, const char* n, const float* p) { c->setUniformMatrix(n, m4(p)); },
         [=](Context* c, int l, const float* p) { c->setUniformMatrix(l, m4(p)); }},
        {"m4a", 2, 16, [=](Context* c, const char* n, const float* p) { c->setUniformMatrix(n, 2, m4s(p).data()); },
         [=](Context* c, int l, const float* p) { c->setUniformMatrix(l, 2, m4s(p).data()); }},
    };
    // Every setter needs an active program.
    context->setProgram(program);
    // seed grows by 0.5 for every value across all cases and both forms: "f" gets 1.5 by name and
    // 2.0 by location. Each upload therefore differs from the last, and a readback cannot pass on
    // values left by the other form.
    float seed = 1.0f;
    for (const Case& c : cases) {
        for (int form = 0; form < 2; form++) {
            std::vector<float> values(c.elements * c.floats);
            for (float& v : values)
                v = seed += 0.5f;
            if (form == 0)
                c.byName(context, c.uniform, values.data());
            else
                c.byLocation(context, location(c.uniform), values.data());
            for (int e = 0; e < c.elements; e++) {
                std::string name = c.elements > 1 ? std::string(c.uniform) + "[" + std::to_string(e) + "]" : c.uniform;
                // The slice for element e; for "v3a" element 1 it is values 3 to 5.
                std::vector<float> expected(values.begin() + e * c.floats, values.begin() + (e + 1) * c.floats);
                EXPECT_EQ(read(name, c.floats), expected) << name << (form == 0 ? " by name" : " by location");
            }
        }
    }
    // The int overload is read back with glGetUniformiv, since the float readback does not cover
    // it.
    context->setUniform(String("i"), 42);
    GLint i = 0;
    glGetUniformiv(program->getHandle(), location("i"), &i);
    EXPECT_EQ(i, 42);
}

TEST_F(UniformTest, SizesAndMissingProgramAreRefused) {
    const float values[16] = {};
    const char* noProgram = "Attempting to set a uniform before a program is set active.";
    EXPECT_EQ(messageOf([&] { context->setUniform(String("f"), 1.0f); }), noProgram);
    // The int overload fails at its location lookup, hence a different message.
    EXPECT_EQ(messageOf([&] { context->setUniform(String("i"), 1); }),
              "Attempting to get a uniform location before a program is set active.");
    EXPECT_EQ(messageOf([&] { context->setUniformMatrix(String("m2"), mat2()); }), noProgram);
    // With no program, a null texture gets the no-program message, so the program check runs
    // before the null check (compare the null-texture case at the end of the sampler test).
    EXPECT_EQ(messageOf([&] { context->setUniformSampler(String("A"), (Texture*)nullptr); }), noProgram);
    EXPECT_EQ(messageOf([&] { context->setUniformSampler(String("A"), GL_TEXTURE_2D, 0); }), noProgram);

    context->setProgram(program);
    struct Case {
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {[&] { context->setUniform(String("v4"), 5, 1, values); }, "Wrong vector size (min 1, max 4)"},
        {[&] { context->setUniform(String("nothing"), 0, 1, values); }, "Wrong vector size (min 1, max 4)"},
        {[&] { context->setUniformMatrix(String("m2"), 1, 1, values); }, "Wrong matrix size (min 2, max 4)"},
        {[&] { context->setUniformMatrix(String("nothing"), 5, 1, values); }, "Wrong matrix size (min 2, max 4)"},
        {[&] { context->setUniform(location("v4"), 5, 1, values); }, "Invalid vector size"},
        {[&] { context->setUniformMatrix(location("m2"), 1, 1, values); }, "invalid matrix size"},
        // Names and locations the program lacks do nothing.
        {[&] { context->setUniform(String("nothing"), 4, 1, values); }, "(nothing thrown)"},
        {[&] { context->setUniform(String("nothing"), 3); }, "(nothing thrown)"},
        {[&] { context->setUniformMatrix(String("nothing"), mat4()); }, "(nothing thrown)"},
        {[&] { context->setUniform(-1, 9, 1, values); }, "(nothing thrown)"},
        {[&] { context->setUniformMatrix(-1, 9, 1, values); }, "(nothing thrown)"},
    };
    // By name, a vector size outside 1..4 or a matrix size outside 2..4 is refused even for a
    // missing name, so size is checked before lookup. By location the wording differs. Location -1
    // returns quietly even with size 9, so it is tested before size.
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(c.action), c.message);
}

TEST_F(UniformTest, PendingErrorStopsMatrixBeforeUploadAndVectorAfter) {
    context->setProgram(program);
    mat2 before;
    for (int j = 0; j < 4; j++)
        before.m[j] = 1.0f + j;
    context->setUniformMatrix(String("m2"), before);

    mat2 after;
    glEnable(0x1234); // leaves GL_INVALID_ENUM pending
    // The matrix setter checks for a pending error before uploading, so m2 keeps 1, 2, 3, 4.
    EXPECT_EQ(messageOf([&] { context->setUniformMatrix(String("m2"), after); }),
              glMessage("GL_INVALID_ENUM", 1280, "setUniformMatrix", 172));
    EXPECT_EQ(read("m2", 4), (std::vector<float>{1, 2, 3, 4})) << "nothing was sent";

    glEnable(0x1234);
    // The float setter uploads first and checks afterwards, so f holds 7.5 even though the call
    // throws.
    EXPECT_EQ(messageOf([&] { context->setUniform(String("f"), 7.5f); }),
              glMessage("GL_INVALID_ENUM", 1280, "setUniform", 161));
    EXPECT_EQ(read("f", 1), (std::vector<float>{7.5f})) << "uploaded first";

    glEnable(0x1234);
    // The int setter also uploads before its check, so 9 is stored.
    EXPECT_EQ(messageOf([&] { context->setUniform(String("i"), 9); }),
              glMessage("GL_INVALID_ENUM", 1280, "setUniform", 201));
    GLint i = 0;
    glGetUniformiv(program->getHandle(), location("i"), &i);
    EXPECT_EQ(i, 9);

    // An upload the GL refuses is reported after it.
    EXPECT_EQ(messageOf([&] { context->setUniformMatrix(location("m4"), after); }),
              glMessage("GL_INVALID_OPERATION", 1282, "setUniformMatrix", 189));
    // A vec4 sent to the vec2 location, like the mat2 sent to m4 above, is a shape mismatch the GL
    // rejects with GL_INVALID_OPERATION (1282).
    EXPECT_EQ(messageOf([&] { context->setUniform(location("v2"), vec4()); }),
              glMessage("GL_INVALID_OPERATION", 1282, "setUniform", 161));
}

TEST_F(UniformTest, SamplerUnitsFollowTheProgramNotTheCallOrder) {
    Managed<Program> samplers(makeProgram(context, glsl::COLOR_VS, SAMPLER_FS));
    Managed<Texture2D> first(context->createTexture2D());
    Managed<Texture2D> second(context->createTexture2D());
    Managed<TextureCube> cube(context->createTextureCube());
    context->setProgram(samplers);
    GLuint handle = samplers->getHandle();
    GLint a = glGetUniformLocation(handle, "A"), b = glGetUniformLocation(handle, "B");
    // A is sampler slot 0 and B is slot 1, which fixes the units they must get below.
    ASSERT_EQ(samplers->getSamplerCount(), 2u);
    ASSERT_EQ(samplers->getSamplerLocation(0), a);
    ASSERT_EQ(samplers->getSamplerLocation(1), b);

    // Returns the unit the context left active, and the 2D texture bound on the given unit,
    // restoring the active unit afterwards.
    auto state = [&](GLenum unit) {
        GLint active = 0, bound = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glActiveTexture((GLenum)active);
        return std::make_pair(active, bound);
    };
    auto unitOf = [&](GLint location) {
        GLint unit = -1;
        glGetUniformiv(handle, location, &unit);
        return unit;
    };

    // Setting B first still places it on unit 1, because its unit is its sampler slot and not the
    // order of calls; the call leaves unit 1 active.
    context->setUniformSampler(String("B"), first);
    EXPECT_EQ(state(GL_TEXTURE1), std::make_pair((GLint)GL_TEXTURE1, (GLint)first->getHandle()));
    EXPECT_EQ(unitOf(b), 1);
    context->setUniformSampler(a, second);
    EXPECT_EQ(state(GL_TEXTURE0), std::make_pair((GLint)GL_TEXTURE0, (GLint)second->getHandle()));
    EXPECT_EQ(unitOf(a), 0);
    // The target-and-handle form binds a raw GL handle, here moving second onto B's unit.
    context->setUniformSampler(String("B"), GL_TEXTURE_2D, second->getHandle());
    EXPECT_EQ(state(GL_TEXTURE1), std::make_pair((GLint)GL_TEXTURE1, (GLint)second->getHandle()));
    EXPECT_EQ(unitOf(b), 1);

    // A uniform that is no sampler binds nothing; neither does a missing name.
    context->setUniformSampler(String("notASampler"), first);
    // A missing name is ignored just like the non-sampler uniform above.
    context->setUniformSampler(String("missing"), first);
    context->setUniformSampler(String("notASampler"), GL_TEXTURE_2D, first->getHandle());
    // The calls above bound and activated nothing: unit 1 is still active with second, and unit 0
    // still holds second.
    EXPECT_EQ(state(GL_TEXTURE1), std::make_pair((GLint)GL_TEXTURE1, (GLint)second->getHandle()));
    EXPECT_EQ(state(GL_TEXTURE0).second, (GLint)second->getHandle());

    const std::string samplerFile = "' in file 'qel_library/src/graphics/opengl2.0/opengl20_context' at line '";
    // With an error pending, even a non-sampler name reaches a GL check and throws; the texture
    // and the handle overloads report different check positions.
    glEnable(0x1234);
    EXPECT_EQ(messageOf([&] { context->setUniformSampler(String("notASampler"), first); }),
              "GL error: GL_INVALID_ENUM\nGL-error occured: 1280: function 'setUniformSampler" + samplerFile + "31'");
    glEnable(0x1234);
    EXPECT_EQ(messageOf([&] { context->setUniformSampler(String("notASampler"), GL_TEXTURE_2D, 0); }),
              "GL error: GL_INVALID_ENUM\nGL-error occured: 1280: function 'setUniformSampler" + samplerFile + "49'");
    // With a program active, the null texture is now the first failure.
    EXPECT_EQ(messageOf([&] { context->setUniformSampler(a, (Texture*)nullptr); }),
              "Context::setUniformSampler(): Texture was NULL");
    // The last successful sampler call left unit 1 active; this puts the GL default, unit 0, back.
    glActiveTexture(GL_TEXTURE0);
}

} // namespace
