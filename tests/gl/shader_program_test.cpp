/*
 * Tests compiling shaders, linking programs and looking up attributes, uniforms and samplers
 * through the fixture's context, and checks the exception text for each kind of failure. Each test
 * builds shaders or programs from inline GLSL and wraps them in Managed so they are released at
 * scope end. Results are compared against direct GL queries on the same handles. messageOf turns a
 * thrown exception into its message text, and the cases here expect "(nothing thrown)" when the
 * call does not throw. Shader reference counts show that a linked program holds both shaders and
 * gives them back when released.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gl_fixture.h"
#include "gl_fixture_programs.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"
#include "test_support.h"

using namespace QEL;

namespace {

// Adds nothing to GLFixture; the tests use its context member to create every object.
class ShaderProgramTest : public GLFixture {};

// Declares exactly two attributes, named like the POSITION and TEXCOORD0 semantics; both feed
// outputs so the linker keeps them active.
const char* const TWO_ATTRIBUTE_VS = "attribute vec4 POSITION;\n"
                                     "attribute vec2 TEXCOORD0;\n"
                                     "varying vec2 uv;\n"
                                     "void main() { gl_Position = POSITION; uv = TEXCOORD0; }\n";
// Three samplers of two kinds, with a non-sampler vec4 declared between them; all four are used so
// none is dropped, and the test expects only the three samplers to be counted.
const char* const THREE_SAMPLER_FS = "precision mediump float;\n"
                                     "varying vec2 uv;\n"
                                     "uniform sampler2D diffuseMap;\n"
                                     "uniform vec4 tint;\n"
                                     "uniform samplerCube reflection;\n"
                                     "uniform sampler2D normalMap;\n"
                                     "void main() {\n"
                                     "  gl_FragColor = tint * texture2D(diffuseMap, uv) + texture2D(normalMap, uv)\n"
                                     "               + textureCube(reflection, vec3(uv, 1.0));\n"
                                     "}\n";

TEST_F(ShaderProgramTest, ProgramFindsSemanticAttributesAndSamplers) {
    Managed<Program> program(makeProgram(context, TWO_ATTRIBUTE_VS, THREE_SAMPLER_FS));
    // Walks every semantic below MAX_SEMANTICS; only the two declared ones may resolve, and each
    // other one must report -1.
    for (unsigned s = 0; s < (unsigned)MAX_SEMANTICS; s++) {
        GLint location = program->getAttribLocation((Semantic)s);
        if (s == POSITION || s == TEXCOORD0)
            EXPECT_GE(location, 0) << s;
        else
            EXPECT_EQ(location, -1) << s;
    }
    // The program's semantic lookup must match GL's lookup by the attribute name of the same
    // spelling.
    EXPECT_EQ(program->getAttribLocation(POSITION), glGetAttribLocation(program->getHandle(), "POSITION"));
    EXPECT_EQ(program->getAttribLocation(TEXCOORD0), glGetAttribLocation(program->getHandle(), "TEXCOORD0"));
    // ASSERT stops the test on a wrong count, since the loop below indexes sampler slots 0 to 2.
    ASSERT_EQ(program->getSamplerCount(), 3u);
    GLint diffuse = program->getUniformLocation("diffuseMap");
    GLint normal = program->getUniformLocation("normalMap");
    GLint reflection = program->getUniformLocation("reflection");
    GLint tint = program->getUniformLocation("tint");
    EXPECT_EQ(program->getUniformLocation("nothing"), -1);
    // The order of sampler slots is not pinned, so each slot only has to equal one of the three
    // sampler locations and never the tint location.
    for (unsigned i = 0; i < 3; i++) {
        GLint location = program->getSamplerLocation(i);
        EXPECT_TRUE(location == diffuse || location == normal || location == reflection) << location;
        EXPECT_NE(location, tint);
    }
    EXPECT_EQ(String(program->getClassName()), String("Program (OpenGL20Program)"));
}

TEST_F(ShaderProgramTest, AttributeOfTheUnnamedSemanticIsAbsent) {
    // Every named semantic at once: 15 stays -1 even though all others exist.
    std::string vs;
    const char* names[] = {"POSITION", "NORMAL", "TEXCOORD0", "COLOR", "BLENDWEIGHTS", "ATTR0", "ATTR15"};
    for (const char* name : names)
        vs += std::string("attribute vec4 ") + name + ";\n";
    // Every attribute is summed into gl_Position so none is optimised away and each gets a
    // location.
    vs += "void main() { gl_Position = POSITION + NORMAL + TEXCOORD0 + COLOR + BLENDWEIGHTS + ATTR0 + ATTR15; }\n";
    Managed<Program> program(makeProgram(context, vs.c_str(), glsl::WHITE_FS));
    EXPECT_EQ(program->getAttribLocation((Semantic)15), -1);
    for (Semantic s : {POSITION, NORMAL, TEXCOORD0, COLOR, BLENDWEIGHTS, ATTR0, ATTR15})
        EXPECT_GE(program->getAttribLocation(s), 0) << s;
}

TEST_F(ShaderProgramTest, ShaderFailuresCarryTheirText) {
    // 0x1234 is neither a vertex nor a fragment type, so creation throws before any compile;
    // release is reached only if creation wrongly succeeds, which keeps that case from leaking.
    EXPECT_EQ(messageOf([&] { context->createShader(0x1234, "void main() {}")->release(); }), "Invalid shader type");
    EXPECT_EQ(messageOf([&] { context->createShader(GL_VERTEX_SHADER, "")->release(); }), "Source string was empty");

    // An undefined identifier fails compilation; the compiler log after the fixed prefix differs
    // between drivers, so only the prefix and the offending name are checked.
    try {
        context->createShader(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = undefinedThing; }\n")->release();
        FAIL() << "compiled";
    } catch (const Exception& e) {
        std::string message = e.getMessage().getCharString();
        const std::string prefix = "Shader compile error: \n";
        ASSERT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
        EXPECT_NE(message.find("undefinedThing"), std::string::npos) << message;
    }
    Managed<Shader> vs(context->createShader(GL_VERTEX_SHADER, glsl::COLOR_VS));
    EXPECT_EQ(vs->getType(), (GLenum)GL_VERTEX_SHADER);
    EXPECT_EQ(String(vs->getClassName()), String("Shader (OpenGL20Shader)"));
    GLint compiled = 0;
    glGetShaderiv(vs->getHandle(), GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(compiled, GL_TRUE);
}

TEST_F(ShaderProgramTest, ProgramRefusesWrongShadersAndFailedLinks) {
    Managed<Shader> vs(context->createShader(GL_VERTEX_SHADER, glsl::COLOR_VS));
    Managed<Shader> fs(context->createShader(GL_FRAGMENT_SHADER, glsl::COLOR_FS));
    // Passing a fragment shader in the vertex slot fails on the vertex check, which comes first.
    EXPECT_EQ(messageOf([&] { context->createProgram(fs, fs)->release(); }), "Vertex shader not valid");
    EXPECT_EQ(messageOf([&] { context->createProgram(vs, vs)->release(); }), "Fragment shader given not valid");

    // A varying the vertex shader never writes does not link.
    Managed<Shader> needsVarying(context->createShader(GL_FRAGMENT_SHADER, "precision mediump float;\n"
                                                                          "varying vec4 missing;\n"
                                                                          "void main() { gl_FragColor = missing; }\n"));
    // The message is the 20-character prefix "Program link error: " followed by the linker log, so
    // a length above 20 shows the log was appended.
    std::string message = messageOf([&] { context->createProgram(vs, needsVarying)->release(); });
    EXPECT_EQ(message.compare(0, 20, "Program link error: "), 0) << message;
    EXPECT_GT(message.size(), 20u) << "the linker's log follows";

    // A failed link keeps no reference to the shaders.
    EXPECT_EQ(vs->getRefCount(), 1u);
    // A raw pointer so the release point is explicit; a successful link takes one reference on
    // each shader.
    Program* program = context->createProgram(vs, fs);
    EXPECT_EQ(vs->getRefCount(), 2u);
    EXPECT_EQ(fs->getRefCount(), 2u);
    program->release();
    EXPECT_EQ(vs->getRefCount(), 1u);
}

TEST_F(ShaderProgramTest, MoreSamplersThanUnitsAreRefused) {
    // Builds a fragment shader with n sampler2D uniforms, each read into the output so all n stay
    // active.
    auto samplers = [](int n) {
        std::string fs = "precision mediump float;\n";
        std::string sum = "vec4(0.0)";
        for (int i = 0; i < n; i++) {
            fs += "uniform sampler2D s" + std::to_string(i) + ";\n";
            sum += " + texture2D(s" + std::to_string(i) + ", vec2(0.5))";
        }
        return fs + "void main() { gl_FragColor = " + sum + "; }\n";
    };
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // The driver must be able to link 17 samplers, so the refusal below comes from the library's
    // limit of 16 and not from the GL link.
    ASSERT_GT(units, 16) << "the driver must link 17 samplers for this test";
    Managed<Program> sixteen(makeProgram(context, glsl::COLOR_VS, samplers(16).c_str()));
    EXPECT_EQ(sixteen->getSamplerCount(), 16u);
    // Seventeen samplers link in the GL but are refused with the library's own message.
    EXPECT_EQ(messageOf([&] { makeProgram(context, glsl::COLOR_VS, samplers(17).c_str())->release(); }),
              "Program has more than 16 sampler uniforms");
}

} // namespace
