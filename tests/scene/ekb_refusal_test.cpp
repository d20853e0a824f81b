#include <gtest/gtest.h>

#include "image_bytes.h"
#include "qel/assets/loaders/ekb_loader.h"
#include "qel/assets/loaders/embedded_data_input_stream.h"
#include "qel/templates/managed.h"
#include "scene_fixture.h"

using namespace QEL;

namespace {

class EKBRefusal : public SceneFixture {};

// A complete scene with one of everything, embedded PNG included: the base
// of the truncation and corruption sweeps.
EKBScene representative() {
    EKBScene s;
    s.id = "rep";
    s.name = "Representative";
    EKBGeometry g = triangle("g");
    EKBStream uv = floatStream(TEXCOORD0, 2, {0, 0, 1, 0, 0, 1});
    uv.mode = EKBFormat::MODE_SCALE_BIAS;
    uv.scale = {1, 1};
    uv.bias = {0, 0};
    g.streams.push_back(uv);
    s.geometries.push_back(g);
    EKBKey k0{0, 0, 0, 0, 0.5f, 0}, k1{1, 1, 0.5f, 1, 1, 1};
    s.lights.push_back({"l", "", "n1", 1, {{"color", {EKBChannel::bezier({k0, k1}), EKBChannel::linear({k0, k1}),
                                                      EKBChannel::constant(1)}}}});
    s.cameras.push_back({"c", "", "n1", {{"fov", constants({45})}}});
    s.bitmaps.push_back({"b", "", EKBFormat::BITMAP_EMBEDDED, "", QELTest::makePng(2, 2, QELTest::solid(2, 2, 9, 8, 7))});
    s.textures.push_back({"t", "", {"b"}});
    EKBTextureCube cube;
    cube.id = "cube";
    for (auto& f : cube.faces)
        f = {"b"};
    s.cubeTextures.push_back(cube);
    s.shaders.push_back({"vs", "", EKBFormat::SHADER_VERTEX, EKBFormat::SOURCE_INLINE, TEST_VS});
    s.shaders.push_back({"fs", "", EKBFormat::SHADER_FRAGMENT, EKBFormat::SOURCE_INLINE, TEST_FS});
    s.programs.push_back({"p", "", "vs", "fs", ""});
    EKBMaterial m;
    m.id = "m";
    m.maps = {{"diffuse", "t"}, {"env", "cube"}};
    m.attributes.push_back({"tint", constants({1, 0, 0, 1})});
    m.program = "p";
    s.materials.push_back(m);
    EKBNode n0 = leaf("n0");
    n0.batches = {{"g", "m"}};
    n0.lights = {"l"};
    n0.cameras = {"c"};
    n0.transformations = {{EKBFormat::TRANSFORM_TRANSLATE, constants({1, 2, 3})},
                          {EKBFormat::TRANSFORM_ROTATE, {EKBChannel::linear({k0, k1}), EKBChannel::constant(0),
                                                         EKBChannel::constant(1), EKBChannel::constant(0)}}};
    n0.children.push_back(leaf("n1"));
    s.nodes.push_back(n0);
    return s;
}

EKBScene withGeometry(std::function<void(EKBGeometry&)> change) {
    EKBScene s;
    EKBGeometry g = triangle("g");
    change(g);
    s.geometries.push_back(g);
    return s;
}

} // namespace

TEST_F(EKBRefusal, RefusedCodesWithTheirMessages) {
    const struct {
        const char* what;
        std::function<void(EKBScene&)> change;
        const char* message;
    } cases[] = {
        {"primitive 7", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.primitiveType = 7; }); },
         "GL_TRIANGLES_WITH_ADJACENCY not supported"},
        {"primitive 8", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.primitiveType = 8; }); },
         "GL_TRIANGLE_STRIP_WITH_ADJACENCY not supported"},
        {"primitive 9", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.primitiveType = 9; }); },
         "GL_TRIANGLE_FAN_WITH_ADJACENCY not supported"},
        {"primitive 10", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.primitiveType = 10; }); },
         "Unknown primitive type"},
        {"index format 2",
         [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.indexFormat = 2; }); },
         "32 bit indices are not supported by OpenGLES"},
        {"index format 3", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.indexFormat = 3; }); },
         "Unknown index format"},
        {"index format 6", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.indexFormat = 6; }); },
         "Unknown index format"},
        {"semantic 32", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.streams[0].semantic = 32; }); },
         "Unknown semantic"},
        {"data type 7", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.streams[0].dataType = 7; }); },
         "Unknown attribute data type"},
        {"components 5", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.streams[0].components = 5; }); },
         "A vertex element can not have more than 4 components"},
        {"scaled components 5",
         [](EKBScene& s) {
             s = withGeometry([](EKBGeometry& g) {
                 g.streams[0].components = 5;
                 g.streams[0].mode = EKBFormat::MODE_SCALE_BIAS;
             });
         },
         "A vertex element can not have more than 4 components"},
        {"components 0", [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.streams[0].components = 0; }); },
         "Invalid component count in EKB vertex stream"},
        {"index past the vertices",
         [](EKBScene& s) { s = withGeometry([](EKBGeometry& g) { g.indices = EKBWriter::pack<uint16_t>({0, 1, 3}); }); },
         "EKB geometry index beyond its vertices"},
        {"light type 4", [](EKBScene& s) { s.lights.push_back({"l", "", "", 4, {}}); }, "Unknown light type"},
        {"controller 3",
         [](EKBScene& s) {
             EKBChannel bad;
             bad.controllerType = 3;
             s.cameras.push_back({"c", "", "", {{"a", {bad}}}});
         },
         "Unknown animation type (corrupt EKB file or out of memory)"},
        {"attribute of 0 components", [](EKBScene& s) { s.cameras.push_back({"c", "", "", {{"a", {}}}}); },
         "Can't create an animation with 0 components"},
        {"bitmap source 2", [](EKBScene& s) { s.bitmaps.push_back({"b", "", 2, "", {}}); },
         "Unknown Bitmap2D source type"},
        {"no mip levels", [](EKBScene& s) { s.textures.push_back({"t", "", {}}); },
         "Invalid EKB texture: No mip levels"},
        {"source location 5 before type 2",
         [](EKBScene& s) { s.shaders.push_back({"s", "", 2, 5, ""}); }, "Invalid shader source location"},
        {"shader type 2", [](EKBScene& s) { s.shaders.push_back({"s", "", 2, 1, ""}); },
         "Geometry shaders are not supported"},
        {"shader type 3", [](EKBScene& s) { s.shaders.push_back({"s", "", 3, 1, ""}); }, "Unknown shader type"},
        {"transformation code 6",
         [](EKBScene& s) {
             EKBNode n = leaf("n");
             n.transformations.push_back({6, {}});
             s.nodes.push_back(n);
         },
         "Unknown transformation type"},
        {"missing geometry id",
         [](EKBScene& s) {
             s.geometries.push_back(triangle("g"));
             EKBNode n = leaf("n");
             n.batches = {{"G", ""}};
             s.nodes.push_back(n);
         },
         "no assets of type GEOMETRY match the given id:G"},
        {"batch without geometry",
         [](EKBScene& s) {
             EKBNode n = leaf("n");
             n.batches = {{"", ""}};
             s.nodes.push_back(n);
         },
         "geometry was NULL"},
        {"missing target node", [](EKBScene& s) { s.lights.push_back({"l", "", "nowhere", 1, {}}); },
         "no assets of type NODE in the scene"},
        {"missing program", [](EKBScene& s) {
             EKBMaterial m;
             m.program = "p";
             s.materials.push_back(m);
         },
         "no assets of type PROGRAM in the scene"},
    };
    for (auto& c : cases) {
        EKBScene s;
        c.change(s);
        EXPECT_EQ(loadFailure(s), c.message) << c.what;
    }
}

// Indices are checked in blocks and a tail: one index past the vertices is
// found wherever it sits, in either width, and the last vertex itself is
// accepted.
TEST_F(EKBRefusal, AnIndexPastTheVerticesIsFoundAnywhere) {
    const unsigned count = 133; // blocks of 64 bytes (two) or 32 shorts (four), and a tail of 5
    for (unsigned format : {EKBFormat::DATA_UNSIGNED_BYTE, EKBFormat::DATA_UNSIGNED_SHORT}) {
        for (unsigned at : {0u, 7u, 16u, 31u, 47u, 63u, 64u, 100u, 127u, 128u, 132u}) {
            for (unsigned value : {3u, 4u}) {
                EKBScene s = withGeometry([&](EKBGeometry& g) {
                    g.vertexCount = 4;
                    g.streams[0].data = EKBWriter::pack(std::vector<float>(12, 0.5f));
                    std::vector<unsigned> indices(count, 1);
                    indices[at] = value;
                    g.indexFormat = format;
                    g.indexCount = count;
                    if (format == EKBFormat::DATA_UNSIGNED_BYTE)
                        g.indices = EKBWriter::pack(std::vector<uint8_t>(indices.begin(), indices.end()));
                    else
                        g.indices = EKBWriter::pack(std::vector<uint16_t>(indices.begin(), indices.end()));
                });
                EXPECT_EQ(loadFailure(s), value == 4 ? "EKB geometry index beyond its vertices" : "<loaded>")
                    << "format " << format << ", index " << value << " at " << at;
            }
        }
    }
    // A 16-bit index whose high byte alone is out of range.
    EKBScene s = withGeometry([](EKBGeometry& g) { g.indices = EKBWriter::pack<uint16_t>({0, 1, 0x0100}); });
    EXPECT_EQ(loadFailure(s), "EKB geometry index beyond its vertices");
}

TEST_F(EKBRefusal, HeaderFaults) {
    EKBScene s;
    std::vector<unsigned char> bytes = EKBWriter::write(s);
    bytes[7] = 5;
    EXPECT_EQ(loadFailure(bytes), "Wrong EKB version number");
    bytes = EKBWriter::write(s);
    bytes[3] = 'e';
    EXPECT_EQ(loadFailure(bytes), "File was not an EKB file");
    EXPECT_EQ(loadFailure(std::vector<unsigned char>{'O', 'L', 'K'}), "File was not an EKB file");
}

TEST_F(EKBRefusal, AStreamThatIsNoEKBFileIsLeftWhereItWas) {
    writeFile("other.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Managed<InputStream> stream(fileSystem->createInputStream("other.bin"));
    stream->setPosition(2);
    Managed<EKBLoader> loader(EKBLoader::create());
    try {
        loader->loadAsset(ASSET_SCENE, stream, proxy);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.getMessage().getCharString()), "File was not an EKB file");
    }
    EXPECT_EQ(stream->getPosition(), 2u);
    EXPECT_EQ(loader->loadAsset(ASSET_BITMAP2D, stream, proxy), nullptr);
    EXPECT_FALSE(loader->canLoad(ASSET_NODE));
    EXPECT_EQ(loader->getClassName(), String("EKBLoader"));
}

TEST_F(EKBRefusal, FullReportNamesTheLoader) {
    writeFile("x.EKB", {'n', 'o', 'p', 'e', '!', '!', '!', '!'});
    try {
        proxy->getSceneAsset("x.EKB");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.getMessage().getCharString()),
                  "Proxy could not load the SCENE asset: 'x.EKB'\n\nSCENE loader messages:\n"
                  "  EKBLoader: File was not an EKB file\n");
    }
}

TEST_F(EKBRefusal, ShortFieldsNameWhatWasCutOff) {
    std::vector<unsigned char> bytes = EKBWriter::write(representative());
    const struct {
        size_t length;
        const char* message;
    } cases[] = {
        {11, "Unexpected end of EKB file reading scene id"},
        {13, "Unexpected end of EKB file reading scene id"},
        {11 + 7, "Unexpected end of EKB file reading scene name"},
        {11 + 7 + 4 + 3, "EKB string longer than the rest of the file: scene name"},
        // magic and version, "rep", "Representative", the geometry count,
        // "g", "g name", primitiveType, half of vertexCount.
        {11 + 7 + 18 + 4 + 5 + 10 + 4 + 2, "Unexpected end of EKB file reading vertexCount"},
    };
    for (auto& c : cases)
        EXPECT_EQ(loadFailure(std::vector<unsigned char>(bytes.begin(), bytes.begin() + c.length)), c.message)
            << c.length;
}

TEST_F(EKBRefusal, EveryTruncatedPrefixFails) {
    std::vector<unsigned char> bytes = EKBWriter::write(representative());
    ASSERT_EQ(loadFailure(bytes), "<loaded>");
    for (size_t length = 0; length < bytes.size(); length++) {
        std::string message = loadFailure(std::vector<unsigned char>(bytes.begin(), bytes.begin() + length));
        EXPECT_NE(message, "<loaded>") << "prefix of " << length << " bytes";
    }
}

TEST_F(EKBRefusal, CorruptedWordsNeverCrashOrOverAllocate) {
    std::vector<unsigned char> bytes = EKBWriter::write(representative());
    const unsigned patterns[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x40000001u, 2u};
    int failures = 0;
    for (unsigned pattern : patterns)
        for (size_t at = 7; at + 4 <= bytes.size(); at++) {
            std::vector<unsigned char> bad = bytes;
            for (int i = 0; i < 4; i++)
                bad[at + i] = (unsigned char)(pattern >> (8 * i));
            if (loadFailure(bad) != "<loaded>")
                failures++;
        }
    EXPECT_GT(failures, 0);
}

TEST_F(EKBRefusal, CorruptedBytesNeverCrash) {
    std::vector<unsigned char> bytes = EKBWriter::write(representative());
    for (size_t at = 7; at < bytes.size(); at++) {
        std::vector<unsigned char> bad = bytes;
        bad[at] ^= 0x5A;
        loadFailure(bad);
    }
    SUCCEED();
}

TEST_F(EKBRefusal, HugeCountsAreRefusedBeforeAllocating) {
    // Counts and sizes far beyond the file: each is checked against the
    // bytes left, so none reaches an allocation.
    EKBScene s = withGeometry([](EKBGeometry& g) { g.vertexCount = 0x40000000u; });
    EXPECT_EQ(loadFailure(s), "EKB vertex stream larger than the rest of the file");
    s = withGeometry([](EKBGeometry& g) { g.indexCount = 0x80000001u; });
    EXPECT_EQ(loadFailure(s), "EKB index data larger than the rest of the file");
    // 4 components x 4 bytes x 0x10000000 vertices wraps to 0 in 32 bits.
    s = withGeometry([](EKBGeometry& g) {
        g.vertexCount = 0x10000000u;
        g.streams[0].components = 4;
    });
    EXPECT_EQ(loadFailure(s), "EKB vertex stream larger than the rest of the file");
    std::vector<unsigned char> bytes = EKBWriter::write(EKBScene());
    bytes[19] = 0xFF; // geometry count
    bytes[20] = 0xFF;
    EXPECT_EQ(loadFailure(bytes), "EKB geometry count larger than the rest of the file allows");
}

TEST(EmbeddedDataInputStream, WindowOverItsParent) {
    TempDir dir;
    dir.write("f", "0123456789");
    Managed<QELImpl::LIBCFileSystem> fs(new QELImpl::LIBCFileSystem(dir.path().c_str()));
    Managed<InputStream> parent(fs->createInputStream("f"));
    parent->setPosition(2);
    Managed<EmbeddedDataInputStream> w(new EmbeddedDataInputStream(parent, 6));
    EXPECT_EQ(w->getClassName(), String("EmbeddedDataInputStream"));
    EXPECT_EQ(w->getLength(), 4u);
    EXPECT_EQ(w->getPosition(), 0u);
    char b[8] = {};
    EXPECT_EQ(w->read(b, 1, 3), 3u);
    EXPECT_EQ(std::string(b, 3), "234");
    EXPECT_EQ(parent->getPosition(), 5u) << "reading the window advances the parent";
    try {
        w->read(b, 2, 1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.getMessage().getCharString()), "Trying to read outside of stream");
    }
    EXPECT_EQ(w->read(b, 1, 1), 1u) << "exactly up to the end is allowed";
    EXPECT_EQ(b[0], '5');
    w->setPosition(4);
    EXPECT_EQ(w->getPosition(), 4u);
    w->setPosition(1);
    EXPECT_EQ(parent->getPosition(), 3u);
    try {
        w->setPosition(5);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.getMessage().getCharString()), "Trying to set position outside of stream");
    }
}
