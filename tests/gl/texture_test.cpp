/*
 * Tests 2D and cube textures by drawing a full-frame quad and reading back pixels: building
 * mipmaps, filling cube faces, uploading ETC1 compressed data, default filter and wrap parameters,
 * and which texture each setter leaves bound. It also checks refused mipmap formats and how a
 * pending GL error is reported against each texture operation. The fixture creates one vertex
 * buffer holding four 2D corners and a declaration that maps them to POSITION. use() makes a
 * program, that declaration and that buffer current before each draw. Textures are attached to
 * sampler uniforms through the context after filter changes, because some setters leave the 2D
 * binding at 0.
 */
#include <gtest/gtest.h>

#ifdef QEL_HAVE_ETC1
#include <ETC1/etc1.h>
#endif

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

// Maps the quad's -1..1 corners to uv 0..1, so each pixel samples the texture at its own position
// across the frame.
const char* const QUAD_VS = "attribute vec4 POSITION;\n"
                            "varying vec2 uv;\n"
                            "void main() { gl_Position = POSITION; uv = POSITION.xy * 0.5 + 0.5; }\n";
// bias goes to texture2D's bias argument and shifts the mip level that is sampled.
const char* const TEXTURE_FS = "precision mediump float;\n"
                               "uniform sampler2D image;\n"
                               "uniform float bias;\n"
                               "varying vec2 uv;\n"
                               "void main() { gl_FragColor = texture2D(image, uv, bias); }\n";
// direction alone chooses which cube face, and which point on it, is sampled.
const char* const CUBE_FS = "precision mediump float;\n"
                            "uniform samplerCube cube;\n"
                            "uniform vec3 direction;\n"
                            "void main() { gl_FragColor = textureCube(cube, direction); }\n";

// Draws a full-frame quad with the given fragment shader.
class TextureTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        // Four corners in triangle-strip order, two floats each.
        const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        quad = context->createBuffer(GL_ARRAY_BUFFER, sizeof(corners), 8);
        quad->setData(0, sizeof(corners), corners);
        // One element reading two GL_FLOAT components per vertex as POSITION.
        VertexElement element = {POSITION, GL_FLOAT, 2, 0, 0, false};
        declaration = context->createVertexDeclaration(&element, 1);
    }
    // Buffer and declaration are released before GLFixture::TearDown, while the context that made
    // them still exists.
    void TearDown() override {
        quad->release();
        declaration->release();
        GLFixture::TearDown();
    }
    void use(Program* program) {
        context->setProgram(program);
        context->setVertexDeclaration(declaration);
        context->setVertexBuffer(0, quad);
    }
    void draw() { context->drawArrays(GL_TRIANGLE_STRIP, 0, 2); }

    // Created in SetUp and released in TearDown; the fixture holds the only references it took.
    Buffer* quad = nullptr;
    VertexDeclaration* declaration = nullptr;
};

TEST_F(TextureTest, BuiltMipmapsCompleteTheTextureAndHoldTheAverages) {
    // 8x8 RGBA, red = 30 x, green = 30 y.
    std::vector<unsigned char> image(8 * 8 * 4);
    // Texel (x, y) gets red 30x and green 30y, so x = 7 gives red 210; the values stay below 256.
    for (unsigned y = 0; y < 8; y++)
        for (unsigned x = 0; x < 8; x++) {
            unsigned char* p = &image[(y * 8 + x) * 4];
            p[0] = (unsigned char)(30 * x), p[1] = (unsigned char)(30 * y), p[2] = 0, p[3] = 255;
        }
    Managed<Texture2D> texture(context->createTexture2D());
    // Only level 0 is supplied; the smaller 4x4, 2x2 and 1x1 levels come from buildMipmaps.
    texture->buildMipmaps(0, 8, 8, GL_RGBA, image.data());
    Managed<Program> program(makeProgram(context, QUAD_VS, TEXTURE_FS));
    use(program);

    // The frame is 32 wide, so level 0 sits at lod -2 and a bias of 3 picks level 1.
    // Filter setters bind 0 on the active unit, so the sampler is set after them.
    texture->setFilterMode(GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST);
    context->setUniformSampler(String("image"), texture);
    context->setUniform(String("bias"), 3.0f);
    draw();
    // Level 1 is 4x4 spread over 32 pixels, 8 pixels per texel. Pixel x 4 falls in texel 0, which
    // averages level-0 x 0..1, giving red (0+30)/2 = 15; pixel 12 gives (60+90)/2 = 75; pixel 28
    // gives (180+210)/2 = 195.
    EXPECT_TRUE(near(pixel(4, 4), {15, 15, 0, 255}));     // texels (0..1, 0..1)
    EXPECT_TRUE(near(pixel(12, 4), {75, 15, 0, 255}));    // texels (2..3, 0..1)
    EXPECT_TRUE(near(pixel(28, 28), {195, 195, 0, 255})); // texels (6..7, 6..7)

    // The default trilinear filter needs the whole chain; far bias lands on 1x1.
    texture->setFilterMode(GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
    context->setUniformSampler(String("image"), texture);
    // A bias of 16 pushes the level of detail past the end of the chain, so sampling clamps to the
    // 1x1 level.
    context->setUniform(String("bias"), 16.0f);
    draw();
    // 1x1 = average of the 2x2 level: red (45+165+45+165)/4, green the same.
    EXPECT_TRUE(near(pixel(16, 16), {105, 105, 0, 255}));
    // A corner pixel matches the centre, showing the whole frame reads the single texel.
    EXPECT_TRUE(near(pixel(2, 30), {105, 105, 0, 255}));
}

TEST_F(TextureTest, CubeFacesSampleTheirOwnColours) {
    const GLenum faces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                             GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                             GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    const vec3 directions[6] = {vec3(1, 0, 0),  vec3(-1, 0, 0), vec3(0, 1, 0),
                                vec3(0, -1, 0), vec3(0, 0, 1),  vec3(0, 0, -1)};
    // One distinct colour per face, in the same order as faces and directions.
    const std::array<int, 4> colours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                           {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    Managed<TextureCube> cube(context->createTextureCube());
    for (int f = 0; f < 6; f++) {
        std::vector<unsigned char> face;
        // A 4x4 face filled with the face's colour, three bytes per texel for GL_RGB.
        for (int i = 0; i < 4 * 4; i++)
            for (int c = 0; c < 3; c++)
                face.push_back((unsigned char)colours[f][c]);
        // Even faces go through buildMipmaps and odd faces through setData, so both paths are
        // checked; the cube's default min filter is GL_LINEAR (checked below), so faces holding
        // only level 0 still sample.
        if (f % 2 == 0)
            cube->buildMipmaps(faces[f], 0, 4, 4, GL_RGB, face.data());
        else
            cube->setData(faces[f], 0, 4, 4, GL_RGB, face.data());
    }
    Managed<Program> program(makeProgram(context, QUAD_VS, CUBE_FS));
    use(program);
    context->setUniformSampler(String("cube"), cube);
    for (int f = 0; f < 6; f++) {
        // Each axis direction hits the centre of its face, which holds a single uniform colour.
        context->setUniform(String("direction"), directions[f]);
        draw();
        EXPECT_TRUE(near(pixel(16, 16), colours[f])) << "face " << f;
    }
}

#ifdef QEL_HAVE_ETC1
TEST_F(TextureTest, CompressedETC1LevelUploadsAndSamples) {
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    // The test cannot run without the ETC1 extension, so it stops here instead of failing later on
    // upload.
    ASSERT_NE(std::string(extensions).find("GL_OES_compressed_ETC1_RGB8_texture"), std::string::npos);
    // 8x8 RGB, the left half orange and the right half teal.
    std::vector<etc1_byte> rgb(8 * 8 * 3);
    for (unsigned y = 0; y < 8; y++)
        for (unsigned x = 0; x < 8; x++) {
            etc1_byte* p = &rgb[(y * 8 + x) * 3];
            p[0] = x < 4 ? 240 : 16, p[1] = x < 4 ? 128 : 160, p[2] = x < 4 ? 32 : 176;
        }
    // etc1_encode_image takes 3 bytes per pixel and a row stride of 8 × 3 = 24, and returns 0 on
    // success.
    std::vector<etc1_byte> encoded(etc1_get_encoded_data_size(8, 8));
    ASSERT_EQ(etc1_encode_image(rgb.data(), 8, 8, 3, 8 * 3, encoded.data()), 0);

    Managed<Texture2D> texture(context->createTexture2D());
    // The encoded byte count is passed explicitly, since the compressed block data carries no size
    // of its own.
    texture->setCompressedData(0, 8, 8, GL_ETC1_RGB8_OES, (unsigned)encoded.size(), encoded.data());
    // One level only: sampling needs a filter without mipmaps.
    texture->setFilterMode(GL_NEAREST, GL_NEAREST);
    Managed<Program> program(makeProgram(context, QUAD_VS, TEXTURE_FS));
    use(program);
    context->setUniformSampler(String("image"), texture);
    context->setUniform(String("bias"), 0.0f);
    draw();
    // ETC1 is lossy, hence the tolerance of 10. The 8x8 image covers 32 pixels, 4 per texel, so
    // pixel 6 reads texel 1 (orange half) and pixel 26 reads texel 6 (teal half).
    EXPECT_TRUE(near(pixel(6, 16), {240, 128, 32, 255}, 10));
    EXPECT_TRUE(near(pixel(26, 16), {16, 160, 176, 255}, 10));
}
#endif

TEST_F(TextureTest, NewTexturesStartWithTheirFiltersAndBindings) {
    Managed<Texture2D> texture(context->createTexture2D());
    Managed<TextureCube> cube(context->createTextureCube());
    EXPECT_EQ(String(texture->getClassName()), String("Texture2D (OpenGL20Texture2D)"));
    EXPECT_EQ(String(cube->getClassName()), String("TextureCube (OpenGL20TextureCube)"));
    EXPECT_EQ(texture->getTarget(), (GLenum)GL_TEXTURE_2D);
    EXPECT_EQ(cube->getTarget(), (GLenum)GL_TEXTURE_CUBE_MAP);
    // Binds the handle to query it and then binds 0, so calling it changes the current binding of
    // that target.
    auto parameter = [](GLenum target, GLuint handle, GLenum name) {
        GLint value = 0;
        glBindTexture(target, handle);
        glGetTexParameteriv(target, name, &value);
        glBindTexture(target, 0);
        return value;
    };
    // New 2D textures use trilinear min, linear mag and repeat wrap; new cubes use linear filters
    // and clamp-to-edge wrap.
    EXPECT_EQ(parameter(GL_TEXTURE_2D, texture->getHandle(), GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, texture->getHandle(), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, texture->getHandle(), GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube->getHandle(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube->getHandle(), GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube->getHandle(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, cube->getHandle(), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

    texture->setWrapMode(GL_MIRRORED_REPEAT);
    // Only GL_TEXTURE_WRAP_T is read back after setWrapMode, showing the single wrap mode reaches
    // the T axis too.
    EXPECT_EQ(parameter(GL_TEXTURE_2D, texture->getHandle(), GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    // Reads a binding on the currently active unit.
    auto bound = [](GLenum binding) {
        GLint value = -1;
        glGetIntegerv(binding, &value);
        return (GLuint)value;
    };
    // The binding each setter leaves behind is pinned here: cube setFilterMode and 2D setData
    // leave their texture bound, while 2D setFilterMode and cube setWrapMode leave 0 bound. The
    // mipmap test relies on the 2D case when it sets the sampler after the filter.
    cube->setFilterMode(GL_NEAREST, GL_NEAREST);
    EXPECT_EQ(bound(GL_TEXTURE_BINDING_CUBE_MAP), cube->getHandle()) << "the cube stays bound";
    texture->setData(0, 1, 1, GL_RGB, "abc");
    EXPECT_EQ(bound(GL_TEXTURE_BINDING_2D), texture->getHandle());
    texture->setFilterMode(GL_NEAREST, GL_NEAREST);
    EXPECT_EQ(bound(GL_TEXTURE_BINDING_2D), 0u);
    cube->setWrapMode(GL_REPEAT);
    EXPECT_EQ(bound(GL_TEXTURE_BINDING_CUBE_MAP), 0u);
}

TEST_F(TextureTest, MipmapsOfOtherFormatsAreRefusedAfterTheBaseLevel) {
    Managed<Texture2D> texture(context->createTexture2D());
    Managed<TextureCube> cube(context->createTextureCube());
    const unsigned char grey[16] = {};
    const char* message = "Can only build mipmaps for GL_RGB and GL_RGBA textures";
    // Formats other than GL_RGB and GL_RGBA are refused for both texture kinds.
    EXPECT_EQ(messageOf([&] { texture->buildMipmaps(0, 4, 4, GL_LUMINANCE, grey); }), message);
    EXPECT_EQ(messageOf([&] { cube->buildMipmaps(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, 4, 4, GL_ALPHA, grey); }),
              message);
    // A single pixel needs no smaller level, whatever its format.
    EXPECT_EQ(messageOf([&] { texture->buildMipmaps(0, 1, 1, GL_LUMINANCE, grey); }), "(nothing thrown)");
}

// A GL error left by an unrelated call is reported against the texture
// operation, with the operation's own line.
TEST_F(TextureTest, PendingErrorsCarryEachOperationsPosition) {
    Managed<Texture2D> texture(context->createTexture2D());
    Managed<TextureCube> cube(context->createTextureCube());
    const unsigned char pixels[64] = {};
    // The paths as they appear in the error messages.
    const std::string file2d = "qel_library/src/graphics/opengl2.0/opengl20_texture2d";
    const std::string fileCube = "qel_library/src/graphics/opengl2.0/opengl20_texture_cube";
    // file refers to one of the two strings above, which outlive the array.
    struct Case {
        std::function<void()> action;
        const char* function;
        const std::string& file;
        int line;
    } cases[] = {
        {[&] { context->createTexture2D()->release(); }, "setFilterMode", file2d, 60},
        {[&] { context->createTextureCube()->release(); }, "setFilterMode", fileCube, 68},
        {[&] { texture->setData(0, 2, 2, GL_RGBA, pixels); }, "setData", file2d, 43},
        {[&] { texture->setCompressedData(0, 4, 4, GL_ETC1_RGB8_OES, 8, pixels); }, "setCompressedData", file2d, 52},
        {[&] { texture->setFilterMode(GL_LINEAR, GL_LINEAR); }, "setFilterMode", file2d, 60},
        {[&] { texture->setWrapMode(GL_REPEAT); }, "setWrapMode", file2d, 68},
        {[&] { texture->buildMipmaps(0, 2, 2, GL_RGBA, pixels); }, "setData", file2d, 43},
        {[&] { cube->setData(GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, 2, 2, GL_RGBA, pixels); }, "setData", fileCube, 46},
        {[&] { cube->setFilterMode(GL_LINEAR, GL_LINEAR); }, "setFilterMode", fileCube, 68},
        {[&] { cube->setWrapMode(GL_REPEAT); }, "setWrapMode", fileCube, 81},
    };
    // glEnable(0x1234) leaves GL_INVALID_ENUM pending, so the first error check inside each action
    // throws and names that check's function, file and line. The cases show creation reaching
    // setFilterMode's check first, and buildMipmaps reaching setData's check first.
    for (const Case& c : cases) {
        glEnable(0x1234);
        // 1280 is the numeric value of GL_INVALID_ENUM, matching the name in the first line of the
        // message.
        EXPECT_EQ(messageOf(c.action), "GL error: GL_INVALID_ENUM\nGL-error occured: 1280: function '" +
                                           std::string(c.function) + "' in file '" + c.file + "' at line '" +
                                           std::to_string(c.line) + "'");
    }
    // Errors of the operation itself: a bad filter on the cube stops at its own check.
    EXPECT_EQ(messageOf([&] { cube->setFilterMode(GL_LINEAR, GL_REPEAT); }),
              "GL error: GL_INVALID_ENUM\nGL-error occured: 1280: function 'setFilterMode' in file '" + fileCube +
                  "' at line '70'");
    // No error is pending here; a mipmapping min filter on the cube is reported from a different
    // check position than the invalid mag filter above.
    EXPECT_EQ(messageOf([&] { cube->setFilterMode(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR); }),
              "GL error: GL_INVALID_ENUM\nGL-error occured: 1280: function 'setFilterMode' in file '" + fileCube +
                  "' at line '69'");
}

} // namespace
