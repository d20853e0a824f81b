/*
 * Tests the asset loaders. The text loader turns a file into a text asset whose string stops at
 * the first zero byte, and it declines other asset types. Each loader reports a class name and a
 * set of accepted asset types. The texture, shader and program loaders produce nothing from a
 * stream, and they reject a wrong type or a malformed descriptor with a message. Each input file
 * is written into a temporary folder and read back through a LIBC input stream.
 */
#include <gtest/gtest.h>

#include "qel/assets/loaders/etc_loader.h"
#include "qel/assets/loaders/jpeg_loader.h"
#include "qel/assets/loaders/png_loader.h"
#include "qel/assets/loaders/program_loader.h"
#include "qel/assets/loaders/shader_loader.h"
#include "qel/assets/loaders/text_loader.h"
#include "qel/assets/loaders/texture_loader.h"
#include "qel/assets/text_asset.h"
#include "qel/exceptions/exception.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"

using namespace QEL;

TEST(TextLoader, ReadsTheWholeFileUpToAZeroByte) {
    TempDir dir;
    struct Case {
        std::string bytes;
        std::string text;
    };
    // An empty file still yields an asset with an empty string. The explicit length 12 keeps the
    // embedded zero and the word after it in the file, yet the text ends at the zero.
    const Case cases[] = {
        {"void main() {}\n", "void main() {}\n"},
        {"", ""},
        {std::string("before\0after", 12), "before"},
    };
    Managed<Loader> loader(TextLoader::create());
    for (const Case& c : cases) {
        Managed<InputStream> stream(new QELImpl::LIBCInputStream(dir.write("t.txt", c.bytes).c_str()));
        Asset* asset = loader->loadAsset(ASSET_TEXT, (InputStream*)stream, nullptr);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->getType(), ASSET_TEXT);
        EXPECT_EQ(std::string(static_cast<TextAsset*>(asset)->getString().getCharString()), c.text);
        asset->release();
        // Asking the text loader for a bitmap gives null rather than an exception.
        EXPECT_EQ(loader->loadAsset(ASSET_BITMAP2D, (InputStream*)stream, nullptr), nullptr);
    }
}

TEST(Loaders, NamesAndAcceptedTypes) {
    struct Case {
        Loader* loader;
        const char* name;
        std::vector<int> types;
    };
    Case cases[] = {
        {JPEGBitmap2DLoader::create(), "JPEGBitmap2DLoader", {1}},
        {PNGBitmap2DLoader::create(), "PNGBitmap2DLoader", {1}},
        {ETCBitmap2DLoader::create(), "ETCBitmap2DLoader", {1}},
        {Texture2DLoader::create(), "Texture2DLoader", {2}},
        {TextLoader::create(), "TextLoader", {3}},
        {ShaderLoader::create(), "ShaderLoader", {4, 5}},
        {ProgramLoader::create(), "ProgramLoader", {6}},
    };
    for (Case& c : cases) {
        EXPECT_STREQ(c.loader->getClassName().getCharString(), c.name);
        // Each loader starts with one reference, released at the end of its case.
        EXPECT_EQ(c.loader->getRefCount(), 1u);
        // The check runs from -1 to 14, so a loader must refuse every type outside its list, -1
        // included.
        for (int type = -1; type <= 14; type++) {
            bool expected = std::find(c.types.begin(), c.types.end(), type) != c.types.end();
            EXPECT_EQ(c.loader->canLoad(type), expected) << c.name << " type " << type;
        }
        c.loader->release();
    }
    // With every loader released, no monitored object remains.
    EXPECT_FALSE(ObjectMonitor::anyAlive());
}

TEST(Loaders, DescriptorLoadersGiveNothingForAStreamAndRefuseOtherTypes) {
    TempDir dir;
    Managed<InputStream> stream(new QELImpl::LIBCInputStream(dir.write("a.vert", "x").c_str()));
    Loader* loaders[] = {Texture2DLoader::create(), ShaderLoader::create(), ProgramLoader::create()};
    for (Loader* loader : loaders) {
        // Given a stream, these loaders return null for every type from 0 to 13.
        for (int type = 0; type <= 13; type++)
            EXPECT_EQ(loader->loadAsset(type, (InputStream*)stream, nullptr), nullptr);
        loader->release();
    }
    Managed<Loader> programs(ProgramLoader::create());
    try {
        // A descriptor string for a type the program loader does not handle throws instead of
        // returning null.
        programs->loadAsset(ASSET_TEXT, String("a.vert;b.frag"), nullptr);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage().getCharString(), "Can't load this asset type");
    }
    // A descriptor naming a single file is refused even for ASSET_PROGRAM.
    EXPECT_EQ(messageOf([&] { programs->loadAsset(ASSET_PROGRAM, String("a.vert"), nullptr); }),
              "Not a valid ProgramAsset descriptor");
}
