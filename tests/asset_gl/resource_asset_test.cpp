/*
 * Checks the text name of each asset type code, that each GL-resource asset refuses a null
 * resource, and the reference counting between assets and what they wrap. Counts are read while
 * the test's Managed holders still keep one reference each, so a count of 2 means the asset added
 * exactly one. Releasing an asset must bring its resource back to the holder's single reference.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gl_fixture.h"
#include "gl_fixture_programs.h"
#include "qel/assets/program_asset.h"
#include "qel/assets/texture_asset.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"
#include "test_support.h"

using namespace QEL;

namespace {

using ResourceAssets = GLFixture;

} // namespace

TEST(AssetTypes, TextOfEveryCode) {
    const char* names[] = {"UNKNOWN", "BITMAP2D", "TEXTURE2D", "TEXT",     "VERTEX_SHADER", "FRAGMENT_SHADER", "PROGRAM",
                           "CAMERA",  "LIGHT",    "SCENE",     "GEOMETRY", "TEXTURE_CUBE",  "MATERIAL",        "NODE"};
    // Codes 0 to 13 index names directly.
    for (int t = 0; t <= 13; t++)
        EXPECT_STREQ(Asset::textOfType(t).getCharString(), names[t]);
    // Every code outside 0 to 13, above or below, yields the same fallback text.
    for (int t : {14, -1, 1000})
        EXPECT_EQ(std::string(Asset::textOfType(t).getCharString()), "\x40\xEF\xBF\xBD%*! Bad Type value");
}

TEST_F(ResourceAssets, NullResourcesAreRefused) {
    EXPECT_EQ(messageOf([] { ShaderAsset::create(nullptr, nullptr); }), "ShaderAsset::create(): shader was NULL");
    EXPECT_EQ(messageOf([] { ProgramAsset::create(nullptr, nullptr, nullptr); }), "Program was NULL");
    EXPECT_EQ(messageOf([] { Texture2DAsset::create(nullptr); }), "Texture2DAsset::create(): texture was NULL");
    EXPECT_EQ(messageOf([] { TextureCubeAsset::create(nullptr); }), "TextureCubeAsset::create(): texture was NULL");
}

// Each create adds exactly one reference to its resource, and each release removes it again.
TEST_F(ResourceAssets, AssetsHoldOneReferenceToWhatTheyWrap) {
    Managed<Texture2D> texture(context->createTexture2D());
    Texture2DAsset* t = Texture2DAsset::create(texture);
    EXPECT_EQ(texture->getRefCount(), 2u);
    EXPECT_EQ(t->getType(), ASSET_TEXTURE2D);
    EXPECT_STREQ(t->getClassName().getCharString(), "Texture2DAsset");
    t->release();
    EXPECT_EQ(texture->getRefCount(), 1u);

    Managed<TextureCube> cube(context->createTextureCube());
    TextureCubeAsset* c = TextureCubeAsset::create(cube);
    EXPECT_EQ(cube->getRefCount(), 2u);
    // For a cube asset, the generic and cube-specific accessors return the same texture.
    EXPECT_EQ(c->getTexture(), c->getTextureCube());
    EXPECT_EQ(c->getType(), ASSET_TEXTURE_CUBE);
    EXPECT_STREQ(c->getClassName().getCharString(), "TextureCubeAsset");
    c->release();
    EXPECT_EQ(cube->getRefCount(), 1u);

    Managed<Shader> vs(context->createShader(GL_VERTEX_SHADER, glsl::COLOR_VS));
    Managed<Shader> fs(context->createShader(GL_FRAGMENT_SHADER, glsl::COLOR_FS));
    Managed<TextAsset> source(TextAsset::create(glsl::COLOR_VS));
    ShaderAsset* vertex = ShaderAsset::create(vs, source);
    // A shader asset may have no source text.
    ShaderAsset* fragment = ShaderAsset::create(fs, nullptr);
    EXPECT_EQ(vertex->getType(), ASSET_VERTEX_SHADER);
    EXPECT_EQ(fragment->getType(), ASSET_FRAGMENT_SHADER);
    EXPECT_EQ(fragment->getSource(), nullptr);
    EXPECT_EQ(source->getRefCount(), 2u);
    Managed<Program> program(context->createProgram(vs, fs));
    ProgramAsset* bare = ProgramAsset::create(program, nullptr, nullptr);
    ProgramAsset* full = ProgramAsset::create(program, vertex, fragment);
    // 3 = the Managed holder plus one reference each from bare and full. vertex is at 2: the
    // test's reference plus full's.
    EXPECT_EQ(program->getRefCount(), 3u);
    EXPECT_EQ(vertex->getRefCount(), 2u);
    EXPECT_EQ(full->getVertexShaderAsset(), vertex);
    EXPECT_EQ(full->getFragmentShaderAsset(), fragment);
    EXPECT_EQ(bare->getVertexShaderAsset(), nullptr);
    EXPECT_STREQ(full->getClassName().getCharString(), "ProgramAsset");
    bare->release();
    full->release();
    vertex->release();
    fragment->release();
    // Releasing the program assets released their shader assets too, which let source fall back to
    // its Managed holder alone.
    EXPECT_EQ(program->getRefCount(), 1u);
    EXPECT_EQ(source->getRefCount(), 1u);
}
