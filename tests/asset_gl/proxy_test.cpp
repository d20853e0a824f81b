/*
 * Exercises Proxy as an asset cache and loader dispatcher, against files written to a temporary
 * directory and a real GL context. Each test gets a fresh LIBCFileSystem and Proxy from
 * ProxyTest::SetUp. TearDown deletes the proxy before releasing the file system and then tearing
 * down the context fixture. The tests cover caching keyed by type and descriptor, brace
 * search-path lists and their cap, the exact layout of failure reports, priority loaders,
 * reloading, shader assets shared between program descriptors, and what deleting a proxy releases.
 * Leak checks compare alive() before and after an operation.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <functional>
#include <string>

#include "gl_fixture.h"
#include "image_files.h"
#include "qel/assets/proxy.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"
#include "gl_call_recorder.h"

using namespace QEL;

namespace {

// Precondition: asset is a TextAsset, for example one fetched as ASSET_TEXT. The static cast does
// not check the type.
std::string textOf(Asset* asset) { return static_cast<TextAsset*>(asset)->getString().getCharString(); }

// A proxy over files in a temporary directory and a real context.
class ProxyTest : public GLFixture {
protected:
    void SetUp() override {
        // The base SetUp runs first because the Proxy constructor needs its context.
        GLFixture::SetUp();
        fileSystem = new QELImpl::LIBCFileSystem(dir.path().c_str());
        proxy = new Proxy(fileSystem, context);
    }
    void TearDown() override {
        // The proxy goes first; afterwards fileSystem->release() drops the test's own reference to
        // the file system.
        delete proxy;
        fileSystem->release();
        GLFixture::TearDown();
    }
    // Objects alive now, as created minus deleted. Tests compare this value before and after an
    // operation to count what it left behind.
    unsigned alive() { return ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount(); }

    TempDir dir;
    FileSystem* fileSystem = nullptr;
    Proxy* proxy = nullptr;
};

// An application's loader: counts its calls and answers as told.
class TestLoader : public Loader {
public:
    // NOTHING returns null, BITMAP returns a fresh 1x1 RGB bitmap, and THROW throws. Each answer
    // yields a different line in the proxy's report.
    enum Answer { NOTHING, BITMAP, THROW };
    explicit TestLoader(Answer a) : answer(a) {}
    String getClassName() const override { return "TestLoader"; }
    bool canLoad(int type) override { return type == ASSET_BITMAP2D; }
    using Loader::loadAsset;
    Asset* loadAsset(int, String, Proxy*) override {
        calls++;
        if (answer == THROW)
            throw Exception("test loader refuses");
        return answer == BITMAP ? Bitmap2DAsset::create(1, 1, GL_RGB) : nullptr;
    }
    Answer answer;
    int calls = 0;
};

const char* const VS = "attribute vec4 POSITION;\nvoid main() { gl_Position = POSITION; }\n";
const char* const FS_RED = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* const FS_GREEN = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

} // namespace

// Once cached, the asset is returned as-is even after its file changes. Only unloadAsset makes the
// next get read the file again, which is why the final read sees "second".
TEST_F(ProxyTest, CachesByTypeAndDescriptor) {
    dir.write("a.txt", "first");
    Asset* text = proxy->getAsset(ASSET_TEXT, "a.txt");
    EXPECT_EQ(textOf(text), "first");
    EXPECT_STREQ(text->descriptor.getCharString(), "a.txt");
    dir.write("a.txt", "second");
    EXPECT_EQ(proxy->getAsset(ASSET_TEXT, "a.txt"), text);
    // getString answers from the same cached text entry, so it still returns the first contents.
    EXPECT_EQ(proxy->getString("a.txt"), String("first"));
    // The same file under another type is another entry: here it is no bitmap.
    EXPECT_NE(messageOf([&] { proxy->getAsset(ASSET_BITMAP2D, "a.txt"); }), "(nothing thrown)");
    // Descriptors compare exactly.
    dir.write("A.txt", "upper");
    EXPECT_EQ(textOf(proxy->getAsset(ASSET_TEXT, "A.txt")), "upper");

    proxy->unloadAsset(ASSET_TEXT, "a.txt");
    EXPECT_EQ(textOf(proxy->getAsset(ASSET_TEXT, "a.txt")), "second");
}

TEST_F(ProxyTest, SearchPathsAreTriedInOrderAndReleasedAfterTheLoad) {
    dir.write("maps/x.txt", "maps");
    dir.write("textures/x.txt", "textures");
    dir.write("textures/y.txt", "textures y");
    // z.txt exists at the root and under textures. The root copy wins, so the directory itself is
    // searched before the listed paths.
    dir.write("z.txt", "root z");
    dir.write("textures/z.txt", "textures z");
    struct Case {
        const char* descriptor;
        const char* text;
    };
    const Case cases[] = {
        {"x.txt{maps;textures}", "maps"},
        {"y.txt{maps;textures}", "textures y"},
        {"z.txt{maps;textures}", "root z"},
    };
    for (const Case& c : cases) {
        unsigned before = alive();
        Asset* asset = proxy->getAsset(ASSET_TEXT, c.descriptor);
        EXPECT_EQ(textOf(asset), c.text) << c.descriptor;
        // One asset more: the union, its subsets and the stream are gone.
        EXPECT_EQ(alive(), before + 1) << c.descriptor;
        // After each listed-path load, the proxy reports its original file system again.
        EXPECT_EQ(proxy->getFileSystem(), fileSystem);
    }
    // Reversing the list reverses the order of the search, so textures is found first now.
    Asset* x = proxy->getAsset(ASSET_TEXT, "x.txt{textures;maps}");
    EXPECT_EQ(textOf(x), "textures");
    EXPECT_STREQ(x->descriptor.getCharString(), "x.txt");
    // Cached under the name without the list, so only that finds it.
    EXPECT_EQ(proxy->getAsset(ASSET_TEXT, "x.txt"), proxy->getAsset(ASSET_TEXT, "x.txt"));
    // Each get with a list loads again, so two identical calls return two different assets.
    EXPECT_NE(proxy->getAsset(ASSET_TEXT, "x.txt{maps}"), proxy->getAsset(ASSET_TEXT, "x.txt{maps}"));

    dir.write("a", "plain a");
    // An empty brace list behaves like the plain name.
    EXPECT_EQ(textOf(proxy->getAsset(ASSET_TEXT, "a{}")), "plain a");
    EXPECT_EQ(proxy->getFileSystem(), fileSystem);
}

TEST_F(ProxyTest, SearchPathListsAreCapped) {
    // Builds "{p0;p1;...;p15" when the cap is the 16 named in the message below, so the file under
    // the last allowed path is still found.
    std::string paths = "{p0";
    for (unsigned i = 1; i < Proxy::MAX_SEARCH_PATHS; i++)
        paths += ";p" + std::to_string(i);
    dir.write("p15/t.txt", "found");
    EXPECT_EQ(textOf(proxy->getAsset(ASSET_TEXT, ("t.txt" + paths + "}").c_str())), "found");
    // A scene loaded with a list of 800 paths, naming a bitmap with a list of
    // 800 more, took two minutes to fail: every decoder's lookup tried each
    // inner path under each outer one.
    EXPECT_EQ(messageOf([&] { proxy->getAsset(ASSET_TEXT, ("t.txt" + paths + ";p16}").c_str()); }),
              "Invalid asset descriptor: more than 16 search paths");
    EXPECT_EQ(proxy->getFileSystem(), fileSystem);
}

// Each report is a header naming the type and descriptor, an optional "Searched paths" block, then
// one line per loader in the order tried. Without a list, each decoder's message carries the file
// system's full path; with a list, it carries only the bare name.
TEST_F(ProxyTest, FailureReportsListPathsAndEveryDecoder) {
    const std::string root = dir.path();
    EXPECT_EQ(messageOf([&] { proxy->getBitmap2DAsset("x.png"); }),
              "Proxy could not load the BITMAP2D asset: 'x.png'\n"
              "\n"
              "BITMAP2D loader messages:\n"
              "  JPEGBitmap2DLoader: I/O-Exception occured: File not found: " + root + "/x.png\n"
              "  PNGBitmap2DLoader: I/O-Exception occured: File not found: " + root + "/x.png\n"
              "  ETCBitmap2DLoader: I/O-Exception occured: File not found: " + root + "/x.png\n");
    // The empty entry between ";;" is kept and listed as an empty path.
    EXPECT_EQ(messageOf([&] { proxy->getBitmap2DAsset("x.png{maps;;textures}"); }),
              "Proxy could not load the BITMAP2D asset: 'x.png'\n"
              "Searched paths: \n"
              "  maps\n"
              "  \n"
              "  textures\n"
              "\n"
              "BITMAP2D loader messages:\n"
              "  JPEGBitmap2DLoader: File not found: x.png\n"
              "  PNGBitmap2DLoader: File not found: x.png\n"
              "  ETCBitmap2DLoader: File not found: x.png\n");
    dir.write("notes.png", "not an image at all");
    // A file that is not an image gets "Can't load asset" from the JPEG and PNG decoders, while
    // the ETC decoder reports its own format check.
    EXPECT_EQ(messageOf([&] { proxy->getBitmap2DAsset("notes.png"); }),
              "Proxy could not load the BITMAP2D asset: 'notes.png'\n"
              "\n"
              "BITMAP2D loader messages:\n"
              "  JPEGBitmap2DLoader: Can't load asset\n"
              "  PNGBitmap2DLoader: Can't load asset\n"
              "  ETCBitmap2DLoader: Not a valid PKM file\n");
    // No loader takes cameras.
    EXPECT_EQ(messageOf([&] { proxy->getAsset(ASSET_CAMERA, "cam"); }),
              "Proxy could not load the CAMERA asset: 'cam'\n\nCAMERA loader messages:\n");
    EXPECT_EQ(proxy->getFileSystem(), fileSystem);
}

// Shows that priority loaders run before the built-in decoders, that the last one added runs
// first, and that a successful result is cached.
TEST_F(ProxyTest, PriorityLoadersGoFirst) {
    TestLoader* quiet = new TestLoader(TestLoader::NOTHING);
    TestLoader* refusing = new TestLoader(TestLoader::THROW);
    proxy->addPriorityLoader(quiet);
    proxy->addPriorityLoader(refusing);
    // The one added last is tried first; both report, then the decoders.
    std::string report = messageOf([&] { proxy->getBitmap2DAsset("none.png"); });
    EXPECT_NE(report.find("\nBITMAP2D loader messages:\n"
                          "  TestLoader: test loader refuses\n"
                          "  TestLoader: Can't load asset\n"
                          "  JPEGBitmap2DLoader: "),
              std::string::npos)
        << report;

    TestLoader* answering = new TestLoader(TestLoader::BITMAP);
    proxy->addPriorityLoader(answering);
    // answering was added last, so it is tried first and succeeds. quiet is never reached, and its
    // count stays at 1 from the failed load above.
    Bitmap2DAsset* bitmap = proxy->getBitmap2DAsset("none.png");
    EXPECT_EQ(bitmap->getWidth(), 1u);
    EXPECT_EQ(answering->calls, 1);
    // The second request is answered from the cache, so answering is not called again.
    EXPECT_EQ(proxy->getBitmap2DAsset("none.png"), bitmap);
    EXPECT_EQ(answering->calls, 1);
    EXPECT_EQ(quiet->calls, 1);

    EXPECT_EQ(messageOf([&] { proxy->addLoader(nullptr); }), "loader was NULL");
    EXPECT_EQ(messageOf([&] { proxy->addPriorityLoader(nullptr); }), "loader was NULL");
    // These release the test's creation references to the loaders.
    quiet->release();
    refusing->release();
    answering->release();
}

// With false, the old asset is kept alive (count 1, held by the proxy) after a new one replaces it
// in the cache. With true, the replaced asset is freed: the new load adds one object and the freed
// one removes one, so alive() is unchanged.
TEST_F(ProxyTest, ReloadKeepsOldAssetsAliveUntilTheProxyGoes) {
    dir.write("t.txt", "old");
    Asset* old = proxy->getAsset(ASSET_TEXT, "t.txt");
    dir.write("t.txt", "new");
    proxy->reloadAsset(ASSET_TEXT, "t.txt", false);
    Asset* fresh = proxy->getAsset(ASSET_TEXT, "t.txt");
    EXPECT_NE(fresh, old);
    EXPECT_EQ(textOf(fresh), "new");
    EXPECT_EQ(textOf(old), "old");
    EXPECT_EQ(old->getRefCount(), 1u);

    unsigned before = alive();
    dir.write("t.txt", "newest");
    proxy->reloadAsset(ASSET_TEXT, "t.txt", true);
    EXPECT_EQ(alive(), before);
    EXPECT_EQ(textOf(proxy->getAsset(ASSET_TEXT, "t.txt")), "newest");
}

TEST_F(ProxyTest, ConstructionChecksItsArgumentsAndDeletionReleasesEverything) {
    EXPECT_EQ(messageOf([&] { Proxy p(nullptr, context); }), "fileSystem was NULL");
    EXPECT_EQ(messageOf([&] { Proxy p(fileSystem, nullptr); }), "context was NULL");
    EXPECT_STREQ(proxy->getClassName().getCharString(), "Proxy");
    EXPECT_EQ(proxy->getContext(), context);

    // Load one of everything, then let only the proxy hold it.
    dir.write("a.vert", VS);
    dir.write("b.frag", FS_RED);
    PngImage picture;
    picture.width = picture.height = 2;
    picture.colorType = PNG_COLOR_TYPE_RGB;
    picture.rows = patternPixels(2, 2, 3);
    dir.write("i.png", makePng(picture));
    // The program descriptor pulls in text, shader and program assets; the texture descriptor
    // pulls in a bitmap and a texture.
    proxy->getProgram("a.vert;b.frag");
    proxy->getTexture2D("i.png");
    unsigned before = alive();
    delete proxy;
    proxy = nullptr;
    // The system, context and file system are still held by the test.
    EXPECT_EQ(alive(), 3u) << "had " << before;
    EXPECT_EQ(context->getRefCount(), 1u);
    EXPECT_EQ(fileSystem->getRefCount(), 1u);
    proxy = new Proxy(fileSystem, context);

    // A pending GL error is reported, not thrown, once everything is released.
    glEnable(0xFFFF);
    testing::internal::CaptureStderr();
    delete proxy;
    std::string err = testing::internal::GetCapturedStderr();
    // The report is written to stderr and names both the destructor and the proxy's source path.
    EXPECT_NE(err.find("~Proxy"), std::string::npos) << err;
    EXPECT_NE(err.find("qel_library/src/assets/proxy"), std::string::npos) << err;
    // Recreated so that TearDown still has a proxy to delete.
    proxy = new Proxy(fileSystem, context);
}

// Two program descriptors that share a vertex file share its shader asset, so it is compiled only
// once. Compile counts come from the recorded GL calls.
TEST_F(ProxyTest, ProgramDescriptorsShareTheirShaders) {
    dir.write("a.vert", VS);
    dir.write("b.frag", FS_RED);
    dir.write("c.frag", FS_GREEN);
    glCallLog().clear();
    ProgramAsset* first = proxy->getProgramAsset("a.vert;b.frag");
    EXPECT_EQ(callsNamed("glCompileShader").size(), (size_t)2);
    EXPECT_STREQ(first->descriptor.getCharString(), "a.vert;b.frag");
    // Text and shader of each file, and the program: five cached assets.
    Asset* cached[] = {proxy->getAsset(ASSET_TEXT, "a.vert"), proxy->getAsset(ASSET_VERTEX_SHADER, "a.vert"),
                       proxy->getAsset(ASSET_TEXT, "b.frag"), proxy->getAsset(ASSET_FRAGMENT_SHADER, "b.frag"),
                       proxy->getAsset(ASSET_PROGRAM, "a.vert;b.frag")};
    // Looking up the cached parts compiles nothing new.
    EXPECT_EQ(callsNamed("glCompileShader").size(), (size_t)2);
    EXPECT_EQ(cached[1], first->getVertexShaderAsset());
    EXPECT_EQ(cached[3], first->getFragmentShaderAsset());
    EXPECT_EQ(cached[4], first);
    EXPECT_EQ(first->getVertexShaderAsset()->getSource(), cached[0]);
    EXPECT_EQ(first->getVertexShaderAsset()->getType(), ASSET_VERTEX_SHADER);
    EXPECT_EQ(first->getFragmentShaderAsset()->getType(), ASSET_FRAGMENT_SHADER);

    ProgramAsset* second = proxy->getProgramAsset("a.vert;c.frag");
    // Only c.frag is compiled; the cached vertex shader is reused, but the linked program is new.
    EXPECT_EQ(callsNamed("glCompileShader").size(), (size_t)3);
    EXPECT_EQ(second->getVertexShaderAsset(), first->getVertexShaderAsset());
    EXPECT_NE(second->getProgram(), first->getProgram());

    // An empty fragment part surfaces as ProgramLoader's nested failure for an empty descriptor.
    std::string report = messageOf([&] { proxy->getProgram("a.vert;"); });
    EXPECT_NE(report.find("  ProgramLoader: Proxy could not load the FRAGMENT_SHADER asset: ''\n"), std::string::npos)
        << report;
    // A missing file fails one level deeper: ShaderLoader reports the TEXT load failure, and that
    // report is nested in the program's report.
    report = messageOf([&] { proxy->getProgram("a.vert;missing.frag"); });
    EXPECT_NE(report.find("  ShaderLoader: Proxy could not load the TEXT asset: 'missing.frag'\n"), std::string::npos)
        << report;
}
