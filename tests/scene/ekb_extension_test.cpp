/*
 * Tests the optional extension block that can be appended to EKB scene files: what it holds, how
 * it is written, and what loading does with it. Most tests build an EKBScene in code, write it
 * with EKBWriter, load it through the fixture's proxy and inspect the resulting SceneAsset; others
 * append hand-made Bytes to a plain file. Each block's effect is judged against the same plain
 * scene from sceneWithNodes. Load failures are checked for their exact message and for leaving
 * ObjectMonitor's count of live objects unchanged. writeUnchecked is used where a file must hold
 * content that write refuses.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qel/system/object_monitor.h"
#include "scene_description.h"
#include "scene_fixture.h"

using namespace QEL;

namespace {

class EKBExtension : public SceneFixture {
protected:
    // Loads bytes, expecting success, and hands the scene to check before
    // unloading it.
    template <class F> void loaded(const std::vector<unsigned char>& bytes, F check) {
        // Every call reuses the name x.EKB, and the scene is unloaded after check, so each load
        // reads the newly written bytes.
        writeFile("x.EKB", bytes);
        SceneAsset* scene = proxy->getSceneAsset("x.EKB");
        check(scene);
        proxy->unloadAsset(ASSET_SCENE, "x.EKB");
    }
};

// Created minus deleted gives the objects currently alive. Comparing it before and after a failed
// load shows whether the partly built scene was freed.
unsigned alive() { return ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount(); }

// Little-endian bytes put together by hand, for blocks the writer would
// not make.
struct Bytes {
    std::vector<unsigned char> b;
    // Appends the lowest byte first, e.g. u32(1) appends 01 00 00 00 and u32(0x20000000) appends
    // 00 00 00 20.
    Bytes& u32(unsigned v) {
        for (int i = 0; i < 4; i++)
            b.push_back((unsigned char)(v >> (8 * i)));
        return *this;
    }
    Bytes& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const char* s, size_t n) { return raw(std::string(s, n)); }
    // Appends every byte of the EXTENSION_MAGIC array. TheWriterAppendsTheBlockAsDocumented
    // expects these to be the eight bytes "QELEXT\0\0".
    Bytes& magic() { return raw(std::string(EKBFormat::EXTENSION_MAGIC, sizeof EKBFormat::EXTENSION_MAGIC)); }
};

// a is taken by value, so the plain file passed in stays untouched and each case gets its own
// copy.
std::vector<unsigned char> operator+(std::vector<unsigned char> a, const Bytes& tail) {
    a.insert(a.end(), tail.b.begin(), tail.b.end());
    return a;
}

// Nodes with transformations and a batch: enough to tell a tree that was
// read whole from one that was not.
EKBScene sceneWithNodes() {
    // The resulting scene has three nodes (root, child and second) and one geometry, g. Tests
    // compare against those counts.
    EKBScene s;
    s.id = "ext";
    s.name = "Extended";
    s.geometries.push_back(triangle("g"));
    EKBNode root = leaf("root");
    root.batches = {{"g", ""}};
    root.transformations = {{EKBFormat::TRANSFORM_TRANSLATE, constants({1, 2, 3})}};
    EKBNode child = leaf("child");
    child.transformations = {{EKBFormat::TRANSFORM_SCALE, constants({2, 2, 2})}};
    root.children.push_back(child);
    s.nodes.push_back(root);
    s.nodes.push_back(leaf("second"));
    return s;
}

// The tag is the four characters taken as a little-endian 32-bit value. The payload is length
// bytes of 0xA5, so its content has no meaning for the loader.
EKBExtensionRecord unknownRecord(const char (&tag)[5], unsigned length) {
    EKBExtensionRecord r;
    r.tag = EKBFormat::tagOf(tag);
    r.payload.assign(length, 0xA5);
    return r;
}

} // namespace

// Each up-axis code written must come back as the matching UpAxis value. It must also appear as a
// block of version 1 holding one UPAX record of 4 bytes.
TEST_F(EKBExtension, TheUpAxisComesBackWithTheScene) {
    const struct {
        unsigned code;
        SceneAsset::UpAxis axis;
    } cases[] = {{EKBFormat::UP_AXIS_Y, SceneAsset::UP_Y},
                 {EKBFormat::UP_AXIS_Z, SceneAsset::UP_Z},
                 {EKBFormat::UP_AXIS_X, SceneAsset::UP_X}};
    for (auto& c : cases) {
        EKBScene s = sceneWithNodes();
        s.extensions.push_back(EKBExtensionRecord::upAxis(c.code));
        loaded(EKBWriter::write(s), [&](SceneAsset* scene) {
            EXPECT_EQ(scene->getUpAxis(), c.axis) << c.code;
            const SceneFileExtensions& block = scene->getFileExtensions();
            EXPECT_TRUE(block.present);
            EXPECT_EQ(block.version, 1u);
            ASSERT_EQ(block.records.size(), 1u);
            EXPECT_EQ(block.records[0].tag, EKBFormat::TAG_UP_AXIS);
            EXPECT_EQ(block.records[0].length, 4u);
        });
    }
}

// The block is only appended: cut off, the file is the plain format and
// loads the same assets and tree, without a hint.
TEST_F(EKBExtension, CutOffItLeavesThePlainSceneUnchanged) {
    EKBScene s = sceneWithNodes();
    const std::vector<unsigned char> plain = EKBWriter::write(s);
    s.extensions.push_back(EKBExtensionRecord::upAxis(EKBFormat::UP_AXIS_Z));
    const std::vector<unsigned char> full = EKBWriter::write(s);
    // The block must only add bytes after the plain file, never change it; the first plain.size()
    // bytes of both must be equal.
    ASSERT_GT(full.size(), plain.size());
    ASSERT_TRUE(std::equal(plain.begin(), plain.end(), full.begin()));

    std::string withBlock, withoutBlock;
    loaded(full, [&](SceneAsset* scene) { withBlock = describeScene(scene); });
    // Cutting the full file back to the plain size removes exactly the block.
    loaded(std::vector<unsigned char>(full.begin(), full.begin() + plain.size()), [&](SceneAsset* scene) {
        withoutBlock = describeScene(scene);
        EXPECT_EQ(scene->getUpAxis(), SceneAsset::UP_UNKNOWN);
        EXPECT_FALSE(scene->getFileExtensions().present);
    });
    EXPECT_NE(withoutBlock.find("\"child\""), std::string::npos);
    // The only difference allowed in the description is the block's own lines; the tree and assets
    // must describe the same.
    EXPECT_EQ(withBlock, withoutBlock + "extensions version 1 records 1\n  UPAX 4 up +Z\n");
}

// Unknown tags are passed over, also one longer than the loader's read
// window, and the records after them still count.
TEST_F(EKBExtension, UnknownRecordsAreSkipped) {
    EKBScene s = sceneWithNodes();
    // BIGG's 307200 bytes exceed the read window, so the loader has to skip it rather than read it
    // in. The records before and after it must still load.
    s.extensions = {unknownRecord("ABCD", 5), unknownRecord("NONE", 0), unknownRecord("BIGG", 300 * 1024),
                    EKBExtensionRecord::upAxis(EKBFormat::UP_AXIS_Z), unknownRecord("LAST", 3)};
    loaded(EKBWriter::write(s), [&](SceneAsset* scene) {
        EXPECT_EQ(scene->getUpAxis(), SceneAsset::UP_Z);
        // root, child and second: the tree must still load whole after the unknown records.
        EXPECT_EQ(scene->getAssetCount(ASSET_NODE), 3u);
        const std::vector<SceneFileExtensions::Record>& r = scene->getFileExtensions().records;
        ASSERT_EQ(r.size(), 5u);
        const unsigned lengths[] = {5, 0, 300 * 1024, 4, 3};
        for (unsigned i = 0; i < 5; i++) {
            EXPECT_EQ(r[i].tag, s.extensions[i].tag) << i;
            EXPECT_EQ(r[i].length, lengths[i]) << i;
        }
        // Only the part of the description from "extensions" onward is compared. It lists each
        // record's tag and length, and the up-axis record also shows its decoded value.
        EXPECT_EQ(describeScene(scene).substr(describeScene(scene).find("extensions")),
                  "extensions version 1 records 5\n  ABCD 5\n  NONE 0\n  BIGG 307200\n  UPAX 4 up +Z\n  LAST 3\n");
    });
}

// None of these tails holds the full extension magic, so each is ignored as trailing bytes. The
// near magic differs only in its last byte, and the plain format's own magic does not start a
// block either.
TEST_F(EKBExtension, TrailingBytesWithoutTheWholeMagicAreIgnored) {
    const std::vector<unsigned char> plain = EKBWriter::write(sceneWithNodes());
    const struct {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"text", Bytes().raw("trailing notes")},
        {"a short tail", Bytes().raw("QE")},
        {"the magic less its last byte", Bytes().raw(std::string("QELEXT\0", 7))},
        {"a near magic", Bytes().raw(std::string("QELEXT\0\1", 8)).u32(1).u32(0)},
        {"the plain format's magic", Bytes().raw("OLK_EKB").u32(EKBFormat::VERSION)},
        {"zeros", Bytes().u32(0).u32(0).u32(0)},
    };
    for (auto& c : cases)
        loaded(plain + c.tail, [&](SceneAsset* scene) {
            EXPECT_FALSE(scene->getFileExtensions().present) << c.what;
            EXPECT_EQ(scene->getUpAxis(), SceneAsset::UP_UNKNOWN) << c.what;
            EXPECT_EQ(scene->getAssetCount(ASSET_NODE), 3u) << c.what;
        });
}

// Bytes after the last record are trailing bytes too, and an empty block
// is a block.
TEST_F(EKBExtension, AnEmptyBlockAndBytesAfterTheRecordsLoad) {
    const std::vector<unsigned char> plain = EKBWriter::write(sceneWithNodes());
    // Magic, version 1 and a record count of 0 make a present block with no records.
    loaded(plain + Bytes().magic().u32(1).u32(0), [](SceneAsset* scene) {
        EXPECT_TRUE(scene->getFileExtensions().present);
        EXPECT_TRUE(scene->getFileExtensions().records.empty());
        EXPECT_EQ(scene->getUpAxis(), SceneAsset::UP_UNKNOWN);
    });
    loaded(plain + Bytes().magic().u32(1).u32(1).raw("UPAX").u32(4).u32(1).raw("more"),
           [](SceneAsset* scene) { EXPECT_EQ(scene->getUpAxis(), SceneAsset::UP_Z); });
}

// A damaged block fails the whole file with a message naming the damage,
// and the partly built scene leaves no object behind.
TEST_F(EKBExtension, ADamagedBlockIsRefusedAndLeavesNothing) {
    // Each case appends a damaged block to the same plain file. The version is checked before the
    // count, and the count is checked against the bytes left before any record is read. Each
    // record's length is then checked against what remains, and the up-axis record also checks its
    // size and code.
    const std::vector<unsigned char> plain = EKBWriter::write(sceneWithNodes());
    const struct {
        const char* what;
        Bytes block;
        const char* message;
    } cases[] = {
        {"magic alone", Bytes().magic(), "Unexpected end of EKB file reading extension block version"},
        {"half a version", Bytes().magic().raw("\x01\x00", 2),
         "Unexpected end of EKB file reading extension block version"},
        {"no record count", Bytes().magic().u32(1), "Unexpected end of EKB file reading extension record count"},
        {"version 0", Bytes().magic().u32(0).u32(0), "Unsupported EKB extension block version 0"},
        {"version 2", Bytes().magic().u32(2).u32(0), "Unsupported EKB extension block version 2"},
        {"version 2^32-1", Bytes().magic().u32(0xFFFFFFFFu).u32(0),
         "Unsupported EKB extension block version 4294967295"},
        {"more records than bytes", Bytes().magic().u32(1).u32(2).raw("ABCD").u32(0),
         "EKB extension record count larger than the rest of the file allows"},
        {"a huge record count", Bytes().magic().u32(1).u32(0x20000000u),
         "EKB extension record count larger than the rest of the file allows"},
        // The count promises whole record headers: one cut short is caught there.
        {"a record header cut short", Bytes().magic().u32(1).u32(1).raw("ABCD").raw("\x01\x00\x00", 3),
         "EKB extension record count larger than the rest of the file allows"},
        {"length past the end", Bytes().magic().u32(1).u32(1).raw("ABCD").u32(9).raw("12345678"),
         "EKB extension record ABCD longer than the rest of the file"},
        {"length 2^32-1", Bytes().magic().u32(1).u32(1).raw("ABCD").u32(0xFFFFFFFFu),
         "EKB extension record ABCD longer than the rest of the file"},
        {"a binary tag past the end", Bytes().magic().u32(1).u32(1).u32(7).u32(100),
         "EKB extension record 0x00000007 longer than the rest of the file"},
        {"second record past the end", Bytes().magic().u32(1).u32(2).raw("ABCD").u32(0).raw("UPAX").u32(4).raw("\x01"),
         "EKB extension record UPAX longer than the rest of the file"},
        {"up axis of 2 bytes", Bytes().magic().u32(1).u32(1).raw("UPAX").u32(2).raw("\x01\x00", 2),
         "EKB up-axis record of 2 bytes, not 4"},
        {"up axis of 8 bytes", Bytes().magic().u32(1).u32(1).raw("UPAX").u32(8).u32(1).u32(0),
         "EKB up-axis record of 8 bytes, not 4"},
        {"up axis 3", Bytes().magic().u32(1).u32(1).raw("UPAX").u32(4).u32(3), "Unknown up axis 3 in EKB file"},
    };
    // The live count is taken per case, so a leak is tied to the case that caused it.
    for (auto& c : cases) {
        const unsigned before = alive();
        EXPECT_EQ(loadFailure(plain + c.block), c.message) << c.what;
        EXPECT_EQ(alive(), before) << c.what << ": objects left alive\n"
                                   << ObjectMonitor::getStatusLog().getCharString();
    }
}

// An empty scene is used, so the expected bytes are the plain file followed by a block laid out
// entirely by hand.
TEST_F(EKBExtension, TheWriterAppendsTheBlockAsDocumented) {
    EKBScene s;
    const std::vector<unsigned char> plain = EKBWriter::write(s);
    s.extensions = {EKBExtensionRecord::upAxis(EKBFormat::UP_AXIS_Z), unknownRecord("XY\x01Z", 2)};
    const std::vector<unsigned char> full = EKBWriter::write(s);
    const Bytes block = Bytes()
                            .raw("QELEXT\0\0", 8)
                            .u32(1)
                            .u32(2)
                            .raw("UPAX")
                            .u32(4)
                            .u32(1)
                            .raw("XY\x01Z")
                            .u32(2)
                            .raw("\xA5\xA5");
    const std::vector<unsigned char> expected = plain + block;
    EXPECT_EQ(full, expected);
    // The tag holds a non-printable byte, so its text is the hex of the little-endian value. X is
    // 0x58, Y 0x59, then 0x01 and Z 0x5A, read from high byte to low as 0x5A015958.
    EXPECT_EQ(std::string(EKBFormat::textOfTag(EKBFormat::tagOf("XY\x01Z")).getCharString()), "0x5A015958");
}

// write checks the up-axis payload, which must be 4 bytes holding a known code, and throws
// otherwise. writeUnchecked writes the same records without that check, which is how the damaged
// files in later tests are made.
TEST_F(EKBExtension, TheWriterRefusesAnUpAxisItCannotName) {
    const struct {
        const char* what;
        std::vector<unsigned char> payload;
    } cases[] = {{"code 3", {3, 0, 0, 0}}, {"code 256", {0, 1, 0, 0}}, {"two bytes", {1, 0}}, {"empty", {}}};
    for (auto& c : cases) {
        EKBScene s;
        EKBExtensionRecord r;
        r.tag = EKBFormat::TAG_UP_AXIS;
        r.payload = c.payload;
        s.extensions.push_back(r);
        EXPECT_THROW(EKBWriter::write(s), Exception) << c.what;
        EXPECT_NO_THROW(EKBWriter::writeUnchecked(s)) << c.what;
    }
}

namespace {

// sceneWithNodes with its triangle on joints: vertex k on joint jointOf[k]
// with weight 1.
EKBScene skinnedScene(const std::vector<unsigned char>& jointOf = {0, 1, 1}) {
    // Adds BLENDINDICES as four unsigned bytes per vertex, with the joint in the first byte.
    // BLENDWEIGHTS are four floats per vertex, each weight 1 on its first joint. The default {0,
    // 1, 1} puts vertex 0 on joint 0 and vertices 1 and 2 on joint 1.
    EKBScene s = sceneWithNodes();
    EKBGeometry& g = s.geometries[0];
    EKBStream indices;
    indices.semantic = BLENDINDICES;
    indices.components = 4;
    indices.dataType = EKBFormat::DATA_UNSIGNED_BYTE;
    for (unsigned char j : jointOf)
        indices.data.insert(indices.data.end(), {j, 0, 0, 0});
    g.streams.push_back(indices);
    g.streams.push_back(floatStream(BLENDWEIGHTS, 4, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    return s;
}

// Joint j points at node nodes[j]. Element 12 of its inverse bind matrix is set to -j, so the test
// can check that each matrix came back to the right joint, e.g. -1 for joint 1.
EKBSkin skinOf(const std::string& geometry, std::vector<std::string> nodes) {
    EKBSkin skin;
    skin.geometry = geometry;
    for (unsigned j = 0; j < nodes.size(); j++) {
        EKBJoint joint;
        joint.node = nodes[j];
        joint.inverseBind[12] = -(float)j; // a translation by -j along x
        skin.joints.push_back(joint);
    }
    return skin;
}

} // namespace

// The skins come back by their geometry and nodes; cut off with the block,
// the geometry is plain, drawn where it was modelled.
TEST_F(EKBExtension, SkinsComeBackWithTheSceneAndGoWithTheBlock) {
    EKBScene s = skinnedScene();
    const std::vector<unsigned char> plain = EKBWriter::write(s);
    // The skin binds geometry g to joints root and child, in that order.
    s.extensions.push_back(EKBExtensionRecord::skins({skinOf("g", {"root", "child"})}));
    const std::vector<unsigned char> full = EKBWriter::write(s);
    loaded(full, [&](SceneAsset* scene) {
        ASSERT_EQ(scene->getSkins().size(), 1u);
        const Skin& skin = scene->getSkins()[0];
        EXPECT_EQ(skin.geometry, scene->getAsset(ASSET_GEOMETRY, "g"));
        EXPECT_EQ(scene->findSkin(skin.geometry), &skin);
        ASSERT_EQ(skin.joints.size(), 2u);
        EXPECT_EQ(skin.joints[0], scene->getAsset(ASSET_NODE, "root"));
        EXPECT_EQ(skin.joints[1], scene->getAsset(ASSET_NODE, "child"));
        // Joint 1 was written with -1 in element 12 by skinOf.
        EXPECT_EQ(skin.inverseBind[1].m[12], -1.0f);
        EXPECT_NE(describeScene(scene).find("  SKIN 158 skins 1\nskin \"g\" joints 2: \"root\" \"child\"\n"),
                  std::string::npos)
            << describeScene(scene);
    });
    // Without the block, the same file has no skins.
    loaded(std::vector<unsigned char>(full.begin(), full.begin() + plain.size()),
           [&](SceneAsset* scene) { EXPECT_TRUE(scene->getSkins().empty()); });
}

TEST_F(EKBExtension, ADamagedSkinIsRefusedAndLeavesNothing) {
    auto withSkins = [](const std::vector<EKBSkin>& skins, std::vector<unsigned char> joints = {0, 1, 1}) {
        EKBScene s = skinnedScene(joints);
        s.extensions.push_back(EKBExtensionRecord::skins(skins));
        // writeUnchecked keeps skins that write might refuse, so the damage reaches the loader.
        return EKBWriter::writeUnchecked(s);
    };
    auto longer = [&](std::vector<unsigned char> file) {
        // The record claims 4 bytes more than its skins take, and they are there.
        const size_t lengthAt = file.size() - 158 - 4;
        file[lengthAt] += 4;
        file.insert(file.end(), {0, 0, 0, 0});
        return file;
    };
    // 33 joints, one more than the 32 a skin may take, all naming root so that only the count is
    // wrong.
    std::vector<EKBSkin> tooMany(1, skinOf("g", std::vector<std::string>(33, "root")));
    const struct {
        const char* what;
        std::vector<unsigned char> file;
        const char* message;
    } cases[] = {
        {"an unknown geometry", withSkins({skinOf("nothing", {"root"})}),
         "no assets of type GEOMETRY match the given id:nothing"},
        {"an unknown joint", withSkins({skinOf("g", {"root", "nobody"})}),
         "no assets of type NODE match the given id:nobody"},
        {"no joints", withSkins({skinOf("g", {})}), "EKB skin of geometry 'g' has 0 joints; a skin takes 1 to 32"},
        {"33 joints", withSkins(tooMany), "EKB skin of geometry 'g' has 33 joints; a skin takes 1 to 32"},
        {"a vertex past the joints", withSkins({skinOf("g", {"root", "child"})}, {0, 1, 2}),
         "EKB skin of geometry 'g' has 2 joints; vertex 2 names joint 2"},
        {"a record longer than its skins", longer(withSkins({skinOf("g", {"root", "child"})})),
         "EKB skin record of 162 bytes does not match its content"},
    };
    // Each case must fail with its message and free everything it built.
    for (auto& c : cases) {
        const unsigned before = alive();
        EXPECT_EQ(loadFailure(c.file), c.message) << c.what;
        EXPECT_EQ(alive(), before) << c.what;
    }
    // A geometry without joints per vertex cannot be skinned.
    EKBScene rigid = sceneWithNodes();
    rigid.extensions.push_back(EKBExtensionRecord::skins({skinOf("g", {"root"})}));
    EXPECT_EQ(loadFailure(EKBWriter::write(rigid)),
              "EKB skin of geometry 'g': the geometry has no BLENDINDICES and BLENDWEIGHTS");
    // A SKIN record of length 4 whose payload is a skin count of 0x40000000, which cannot fit in
    // those 4 bytes.
    Bytes huge = Bytes().magic().u32(1).u32(1).raw("SKIN").u32(4).u32(0x40000000u);
    EXPECT_EQ(loadFailure(EKBWriter::write(sceneWithNodes()) + huge),
              "EKB skin record holds more skins than its length allows");
}

namespace {

// The triangle of sceneWithNodes with one target that moves every vertex
// by (1, 0, 0), at weight 0.5.
EKBMorph morphOf(const std::string& geometry, unsigned vertices = 3) {
    EKBMorph morph;
    morph.geometry = geometry;
    // One delta of (1, 0, 0) per vertex; fewer vertices than the triangle's three makes the data
    // too short.
    for (unsigned v = 0; v < vertices; v++)
        morph.positions.insert(morph.positions.end(), {1, 0, 0});
    morph.weights = constants({0.5f});
    return morph;
}

} // namespace

TEST_F(EKBExtension, MorphsComeBackAndADamagedOneIsRefused) {
    EKBScene s = sceneWithNodes();
    s.extensions.push_back(EKBExtensionRecord::morphs({morphOf("g")}));
    loaded(EKBWriter::write(s), [&](SceneAsset* scene) {
        ASSERT_EQ(scene->getMorphs().size(), 1u);
        const Morph& morph = *scene->getMorphs()[0];
        EXPECT_EQ(morph.getGeometry(), scene->getAsset(ASSET_GEOMETRY, "g"));
        vec3 low, high;
        morph.getBounds(low, high);
        EXPECT_EQ(high.x, 4.0f); // (3, -1) moved by (1, 0) at weight 1
        // Applies the stored weight of 0.5, so the first float of vertex buffer 0 moves by half of
        // the target's delta of 1.
        scene->updateMorphs(0);
        const float* p = reinterpret_cast<const float*>(morph.getGeometry()->getVertexBuffer(0)->getDataPtr());
        EXPECT_EQ(p[0], -0.5f);
    });

    auto withMorph = [](EKBMorph morph) {
        EKBScene s = sceneWithNodes();
        s.extensions.push_back(EKBExtensionRecord::morphs({morph}));
        // writeUnchecked is used so a morph the loader must refuse still reaches the file.
        return EKBWriter::writeUnchecked(s);
    };
    EKBMorph noTargets = morphOf("g");
    noTargets.positions.clear();
    noTargets.weights.clear();
    EKBMorph withNormals = morphOf("g");
    withNormals.normals = withNormals.positions; // the triangle has no normals
    std::vector<unsigned char> badFlags = withMorph(morphOf("g"));
    // The flags follow the count, the id "g" and the target count.
    const size_t flagsAt = badFlags.size() - (4 + 5 + 4 + 4 + 36 + 8) + 4 + 5 + 4;
    // 6 is not a flag value the loader knows, so loading must fail with that value in the message.
    badFlags[flagsAt] = 6;
    const struct {
        const char* what;
        std::vector<unsigned char> file;
        const char* message;
    } cases[] = {
        {"an unknown geometry", withMorph(morphOf("nothing")), "no assets of type GEOMETRY match the given id:nothing"},
        {"no targets", withMorph(noTargets), "EKB morph of geometry 'g' has no targets"},
        {"unknown flags", badFlags, "Unknown EKB morph flags 6"},
        {"deltas of fewer vertices", withMorph(morphOf("g", 2)),
         "EKB morph record holds more target data than its length allows"},
        {"normals the geometry lacks", withMorph(withNormals),
         "EKB morph of geometry 'g': Morph: the geometry's normals are not 3 floats a vertex in a buffer of their "
         "own"},
    };
    // As with skins, each refused morph must leave the live object count where it was.
    for (auto& c : cases) {
        const unsigned before = alive();
        EXPECT_EQ(loadFailure(c.file), c.message) << c.what;
        EXPECT_EQ(alive(), before) << c.what;
    }
}
