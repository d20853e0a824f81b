/*
 * Loads textures through a Proxy from PNG or PKM files and checks two things: what reached the
 * driver, as recorded texture uploads, and what a full-frame quad samples from the result.
 * TextureLoading builds the file system, proxy, quad buffer, vertex declaration and sampling
 * program in SetUp, then clears the call log. uploads() therefore sees only the test's own calls.
 * draw() binds all of these each time, so any call order works. The tests cover generated mipmap
 * chains, multi-file level lists, optional levels, and single-level versus full-chain ETC1
 * textures.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "gl_fixture.h"
#include "gl_fixture_programs.h"
#include "image_files.h"
#include "qel/assets/proxy.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"
#include "gl_call_recorder.h"

using namespace QEL;

namespace {

// A texture upload as it reached the driver.
struct Upload {
    std::string call; // "glTexImage2D" or "glCompressedTexImage2D"
    unsigned level, width, height, format;
    // Two uploads are equal when the call and all four numbers match.
    bool operator==(const Upload& o) const {
        return call == o.call && level == o.level && width == o.width && height == o.height && format == o.format;
    }
};

// The uploads since the call log was last cleared.
std::vector<Upload> uploads() {
    // Keeps the recorded calls' order, so level order can be compared with a vector literal.
    std::vector<Upload> found;
    for (const GLCall& c : glCallLog())
        if (c.name == "glTexImage2D" || c.name == "glCompressedTexImage2D")
            found.push_back({c.name, (unsigned)c.args[1], (unsigned)c.args[2], (unsigned)c.args[3], (unsigned)c.args[4]});
    return found;
}

const char* const QUAD_VS = "attribute vec4 POSITION;\n"
                            "varying vec2 uv;\n"
                            "void main() { gl_Position = POSITION; uv = POSITION.xy * 0.5 + 0.5; }\n";
const char* const TEXTURE_FS = "precision mediump float;\n"
                               "uniform sampler2D image;\n"
                               "uniform float bias;\n"
                               "varying vec2 uv;\n"
                               "void main() { gl_FragColor = texture2D(image, uv, bias); }\n";

// Builds a size x size RGB PNG of one colour. The rows vector is flat, with three bytes appended
// per pixel.
std::string solidPng(unsigned size, uint8_t r, uint8_t g, uint8_t b) {
    PngImage picture;
    picture.width = picture.height = size;
    picture.colorType = PNG_COLOR_TYPE_RGB;
    for (unsigned i = 0; i < size * size; i++)
        picture.rows.insert(picture.rows.end(), {r, g, b});
    return makePng(picture);
}

// Textures from files through a proxy, drawn on a full-frame quad.
class TextureLoading : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        fileSystem = new QELImpl::LIBCFileSystem(dir.path().c_str());
        proxy = new Proxy(fileSystem, context);
        // Four corners covering clip space, drawn as a strip, so the quad fills the whole frame.
        const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        quad = context->createBuffer(GL_ARRAY_BUFFER, sizeof(corners), 8);
        quad->setData(0, sizeof(corners), corners);
        VertexElement element = {POSITION, GL_FLOAT, 2, 0, 0, false};
        declaration = context->createVertexDeclaration(&element, 1);
        program = makeProgram(context, QUAD_VS, TEXTURE_FS);
        // Cleared last, so compiling the fixture's program and uploading the quad stay out of
        // uploads().
        glCallLog().clear();
    }
    void TearDown() override {
        program->release();
        quad->release();
        declaration->release();
        delete proxy;
        fileSystem->release();
        GLFixture::TearDown();
    }
    // Draws the texture with an LOD bias: 32 frame pixels over `size` texels
    // sit at lod log2(size / 32), and the bias moves from there.
    void draw(Texture2D* texture, float bias) {
        context->setProgram(program);
        context->setVertexDeclaration(declaration);
        context->setVertexBuffer(0, quad);
        context->setUniformSampler(String("image"), texture);
        context->setUniform(String("bias"), bias);
        context->drawArrays(GL_TRIANGLE_STRIP, 0, 2);
    }
    // Reads the filter straight from GL. It leaves texture unit binding 0 in place afterwards.
    GLint minFilterOf(Texture2D* texture) {
        GLint filter = 0;
        glBindTexture(GL_TEXTURE_2D, texture->getHandle());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glBindTexture(GL_TEXTURE_2D, 0);
        return filter;
    }

    TempDir dir;
    FileSystem* fileSystem = nullptr;
    Proxy* proxy = nullptr;
    Buffer* quad = nullptr;
    VertexDeclaration* declaration = nullptr;
    Program* program = nullptr;
};

} // namespace

TEST_F(TextureLoading, OneBitmapGetsAFullMipmapChain) {
    dir.write("flare.png", solidPng(4, 200, 100, 50));
    Texture2DAsset* asset = proxy->getTexture2DAsset("flare.png");
    // A single 4x4 bitmap yields levels at 4, 2 and 1 texels: the chain is generated down to 1x1.
    EXPECT_EQ(uploads(), (std::vector<Upload>{{"glTexImage2D", 0, 4, 4, GL_RGB},
                                              {"glTexImage2D", 1, 2, 2, GL_RGB},
                                              {"glTexImage2D", 2, 1, 1, GL_RGB}}));
    EXPECT_EQ(minFilterOf(asset->getTexture2D()), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(asset->getTexture(), asset->getTexture2D());
    // The bitmap stays cached beside the texture.
    EXPECT_EQ(proxy->getBitmap2DAsset("flare.png")->getWidth(), 4u);
    draw(asset->getTexture2D(), 4.0f);
    // The texture is one solid colour, so any level sampled at the centre must give it back.
    EXPECT_TRUE(near(pixel(16, 16), {200, 100, 50, 255}));
}

TEST_F(TextureLoading, SeveralLevelsUploadLevelByLevel) {
    dir.write("a.png", solidPng(8, 255, 0, 0));
    dir.write("b.png", solidPng(4, 0, 255, 0));
    Texture2D* texture = proxy->getTexture2D("a.png;b.png");
    // a.png fills level 0 and b.png level 1. Levels 2 and 3 are uploaded although no file names
    // them, so the chain continues to 1x1.
    EXPECT_EQ(uploads(), (std::vector<Upload>{{"glTexImage2D", 0, 8, 8, GL_RGB},
                                              {"glTexImage2D", 1, 4, 4, GL_RGB},
                                              {"glTexImage2D", 2, 2, 2, GL_RGB},
                                              {"glTexImage2D", 3, 1, 1, GL_RGB}}));
    // 8 texels over 32 pixels: lod -2; a bias of 2 is level 0, 3 is level 1.
    texture->setFilterMode(GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST);
    draw(texture, 2.0f);
    EXPECT_TRUE(near(pixel(16, 16), {255, 0, 0, 255}));
    draw(texture, 3.0f);
    EXPECT_TRUE(near(pixel(16, 16), {0, 255, 0, 255}));
}

TEST_F(TextureLoading, OptionalLevelsAreTriedWithoutTheQuestionMark) {
    dir.write("a.png", solidPng(2, 10, 20, 30));
    dir.write("b.png", solidPng(1, 40, 50, 60));
    proxy->getTexture2D("a.png;b.png?");
    // "b.png?" loads b.png. b.png is already 1x1, so nothing further is generated.
    EXPECT_EQ(uploads(), (std::vector<Upload>{{"glTexImage2D", 0, 2, 2, GL_RGB}, {"glTexImage2D", 1, 1, 1, GL_RGB}}));
    // The level is asked for as written when the plain name fails.
    try {
        proxy->getTexture2D("a.png;c.png?");
        ADD_FAILURE();
    } catch (const Exception& e) {
        std::string report = e.getMessage().getCharString();
        // The top-level report names the whole descriptor and starts at offset 0; the failing
        // level is quoted inside it with its question mark.
        EXPECT_EQ(report.find("Proxy could not load the TEXTURE2D asset: 'a.png;c.png?'\n"), 0u) << report;
        EXPECT_NE(report.find("  Texture2DLoader: Proxy could not load the BITMAP2D asset: 'c.png?'\n"),
                  std::string::npos)
            << report;
    }
}

#ifdef QEL_HAVE_ETC1
TEST_F(TextureLoading, Etc1LevelsStayCompressedAndSample) {
    // Flat quadrants survive ETC1 nearly unchanged.
    std::vector<uint8_t> rgb(8 * 8 * 3);
    for (unsigned y = 0; y < 8; y++)
        for (unsigned x = 0; x < 8; x++) {
            uint8_t* p = &rgb[(y * 8 + x) * 3];
            bool right = x >= 4, top = y >= 4;
            p[0] = right ? 220 : 30, p[1] = top ? 200 : 40, p[2] = 90;
        }
    std::string pkm = makePkm(8, 8, rgb);
    // Reference colours are decoded from the same blocks, so the comparison allows only for
    // sampling, not for compression error.
    std::vector<uint8_t> decoded = decodePkmBlocks(pkm, 8, 8);
    dir.write("e.pkm", pkm);
    Texture2D* texture = proxy->getTexture2D("e.pkm");
    EXPECT_EQ(uploads(), (std::vector<Upload>{{"glCompressedTexImage2D", 0, 8, 8, GL_ETC1_RGB8_OES}}));
    // The bitmap keeps the compressed format rather than being expanded to RGB.
    EXPECT_EQ(proxy->getBitmap2DAsset("e.pkm")->getPixelFormat(), (GLenum)GL_ETC1_RGB8_OES);
    // One level only: mipmapped minification would leave it incomplete (black).
    EXPECT_EQ(minFilterOf(texture), GL_LINEAR);
    draw(texture, 1.0f);
    // Texture rows go up from the bottom, as the file's rows go down from the top.
    struct Probe {
        int x, y;
        unsigned texelX, texelY;
    };
    const Probe probes[] = {{4, 4, 1, 1}, {28, 4, 6, 1}, {4, 28, 1, 6}, {28, 28, 6, 6}};
    // Each probe sits well inside one flat quadrant, so neighbouring texels share the expected
    // colour. A tolerance of 4 covers filtering.
    for (const Probe& p : probes) {
        const uint8_t* t = &decoded[(p.texelY * 8 + p.texelX) * 3];
        EXPECT_TRUE(near(pixel(p.x, p.y), {t[0], t[1], t[2], 255}, 4)) << p.x << ", " << p.y;
    }
}
#endif

#ifdef QEL_HAVE_ETC1
TEST_F(TextureLoading, Etc1ChainDownToOnePixelKeepsMipmapFiltering) {
    std::vector<uint8_t> grey(4 * 4 * 3, 128);
    dir.write("4.pkm", makePkm(4, 4, grey));
    dir.write("2.pkm", makePkm(2, 2, grey));
    dir.write("1.pkm", makePkm(1, 1, grey));
    // Three files give a complete chain from 4x4 to 1x1. Compressed levels are not generated, so
    // there are exactly three uploads.
    Texture2D* texture = proxy->getTexture2D("4.pkm;2.pkm;1.pkm");
    EXPECT_EQ(uploads().size(), 3u);
    EXPECT_EQ(minFilterOf(texture), GL_LINEAR_MIPMAP_LINEAR);
    draw(texture, 4.0f);
    // With the chain complete, mipmapped filtering stays on and samples grey; the tolerance of 6
    // allows for ETC1 rounding.
    EXPECT_TRUE(near(pixel(16, 16), {128, 128, 128, 255}, 6));
}
#endif
