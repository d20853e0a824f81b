/*
 * Checks the byte layout EKBWriter produces for scenes by building the expected bytes
 * independently with the Bytes helper and comparing whole buffers. Integers and floats are four
 * bytes, least significant first. Strings are a 32-bit length followed by their characters. Each
 * file opens with a fixed eleven-byte prefix followed by the scene id and name. Ten counted
 * sections follow in a fixed order: geometries, lights, cameras, bitmaps, textures, cube textures,
 * shaders, programs, materials and nodes. An empty section is just a zero count, which is why the
 * tests pad with zeros. Further tests cover validation by check and write, the unchecked writer,
 * and writing through an OutputStream.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qel/graphics/vertex_declaration.h"
#include "qel/host/ekb_writer.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"

using namespace QEL;

namespace {

// Builds the bytes a test expects, field by field.
struct Bytes {
    // Accumulated output, compared directly against the vector that write returns.
    std::vector<unsigned char> b;
    // Appends v least significant byte first, so 0x01020304 becomes 04 03 02 01.
    Bytes& u32(unsigned v) {
        for (int i = 0; i < 4; i++)
            b.push_back((unsigned char)(v >> (8 * i)));
        return *this;
    }
    Bytes& f32(float f) {
        // Copies the float's bit pattern rather than converting its value, so f32(1) writes the
        // IEEE bits of 1.0f.
        unsigned v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    // The length prefix counts the characters only; no terminator is written.
    Bytes& str(const std::string& s) {
        u32((unsigned)s.size());
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(std::vector<unsigned char> r) {
        b.insert(b.end(), r.begin(), r.end());
        return *this;
    }
    Bytes& header(const std::string& id, const std::string& name) {
        // Eleven fixed bytes, followed by the id and name as strings.
        raw({'O', 'L', 'K', '_', 'E', 'K', 'B', 0x04, 0x20, 0x00, 0x00});
        return str(id).str(name);
    }
    Bytes& zeros(int n) {
        for (int i = 0; i < n; i++)
            u32(0);
        return *this;
    }
};

} // namespace

TEST(EKBWriter, EmptySceneIsHeaderAndTenZeroCounts) {
    EKBScene s;
    s.id = "scene";
    s.name = "An empty scene";
    EXPECT_EQ(EKBWriter::write(s), Bytes().header("scene", "An empty scene").zeros(10).b);
}

TEST(EKBWriter, GeometryWithScaleBiasStreamAndIndices) {
    EKBScene s;
    EKBGeometry g;
    g.id = "g";
    g.name = "tri";
    g.primitiveType = EKBFormat::PRIMITIVE_TRIANGLE_FAN;
    g.vertexCount = 2;
    EKBStream st;
    st.components = 2;
    st.semantic = TEXCOORD0;
    st.dataType = EKBFormat::DATA_SHORT;
    st.mode = EKBFormat::MODE_SCALE_BIAS;
    st.scale = {0.5f, 0.25f};
    st.bias = {1, -1};
    st.data = EKBWriter::pack<int16_t>({1, -2, 3, -4});
    g.streams.push_back(st);
    g.indexFormat = EKBFormat::DATA_UNSIGNED_BYTE;
    g.indexCount = 3;
    g.indices = {0, 1, 0};
    s.geometries.push_back(g);

    Bytes e;
    // Geometry section: count 1, id, name, primitive type code, vertex count 2, stream count 1.
    e.header("", "").u32(1).str("g").str("tri").u32(6).u32(2).u32(1);
    // Stream header: components, semantic, data type code, mode code, then one scale float and one
    // bias float per component. The size check in ChecksSizesButCanWriteWrongFiles shows that a
    // plain-mode stream omits these floats.
    e.u32(2).u32(TEXCOORD0).u32(1).u32(2).f32(0.5f).f32(0.25f).f32(1).f32(-1);
    // Stream data follows raw with no length prefix: the int16 values 1, -2, 3 and -4, each least
    // significant byte first, so -2 becomes FE FF.
    e.raw({0x01, 0x00, 0xFE, 0xFF, 0x03, 0x00, 0xFC, 0xFF});
    // Index format code, index count 3, then the indices at one byte each, then the nine remaining
    // empty sections.
    e.u32(4).u32(3).raw({0, 1, 0}).zeros(9);
    EXPECT_EQ(EKBWriter::write(s), e.b);
}

TEST(EKBWriter, AttributesWithEveryControllerKind) {
    EKBScene s;
    EKBLight l;
    l.id = "l";
    l.targetNode = "t";
    l.lightType = 3;
    EKBKey k1{0, 1, 2, 3, 4, 5};
    EKBKey k2{1, 6, 7, 8, 9, 10};
    l.attributes.push_back({"color", {EKBChannel::constant(0.5f), EKBChannel::bezier({k1, k2}),
                                      EKBChannel::linear({k1})}});
    s.lights.push_back(l);
    EKBCamera c;
    c.id = "c";
    c.attributes.push_back({"fov", {EKBChannel::constant(45)}});
    s.cameras.push_back(c);

    Bytes e;
    // The geometry count is zero. Then come the light count, id, empty name, target node "t",
    // light type 3, attribute count, and the attribute name followed by its channel count 3.
    e.header("", "").u32(0).u32(1).str("l").str("").str("t").u32(3).u32(1).str("color").u32(3);
    // Each channel starts with its controller kind. Kind 0 (constant) carries one float.
    e.u32(0).f32(0.5f);
    // Kind 1 (bezier) carries a key count, then six floats per key: k1's values, then k2's.
    e.u32(1).u32(2);
    for (float f : {0, 1, 2, 3, 4, 5, 1, 6, 7, 8, 9, 10})
        e.f32(f);
    // Kind 2 (linear) writes a key count and then two floats per key, here the first two values of
    // k1.
    e.u32(2).u32(1).f32(0).f32(1);
    // A camera has the light's layout (id, name, target node and attributes) but no light type.
    e.u32(1).str("c").str("").str("").u32(1).str("fov").u32(1).u32(0).f32(45);
    // The seven sections after cameras are empty.
    e.zeros(7);
    EXPECT_EQ(EKBWriter::write(s), e.b);
}

TEST(EKBWriter, ResourceRecords) {
    EKBScene s;
    s.bitmaps.push_back({"b0", "ext", EKBFormat::BITMAP_EXTERNAL, "a.png", {}});
    s.bitmaps.push_back({"b1", "emb", EKBFormat::BITMAP_EMBEDDED, "", {9, 8, 7}});
    s.textures.push_back({"t", "tex", {"b0", "b1"}});
    EKBTextureCube cube;
    cube.id = "cube";
    cube.faces[0] = {"b0"};
    cube.faces[5] = {"b1", "b0"};
    s.cubeTextures.push_back(cube);
    s.shaders.push_back({"vs", "", EKBFormat::SHADER_VERTEX, EKBFormat::SOURCE_DESCRIPTOR, "a.vert"});
    s.shaders.push_back({"fs", "", EKBFormat::SHADER_FRAGMENT, EKBFormat::SOURCE_INLINE, "void main(){}"});
    s.programs.push_back({"p", "prog", "vs", "fs", "x"});
    EKBMaterial m;
    m.id = "m";
    m.maps = {{"diffuse", "t"}, {"env", "cube"}};
    m.program = "p";
    s.materials.push_back(m);

    Bytes e;
    e.header("", "").zeros(3);
    // Bitmaps: the external one stores its path string, while the embedded one stores a byte count
    // 3 and the raw bytes 9, 8, 7.
    e.u32(2).str("b0").str("ext").u32(0).str("a.png").str("b1").str("emb").u32(1).u32(3).raw({9, 8, 7});
    e.u32(1).str("t").str("tex").u32(2).str("b0").str("b1");
    // A cube texture is written as six faces, each a list of bitmap ids. Faces 1 to 4 were never
    // set, hence the four zero counts.
    e.u32(1).str("cube").str("").u32(1).str("b0").zeros(4).u32(2).str("b1").str("b0");
    // Each shader: id, name, shader kind code, source kind code, then one string holding either
    // the path or the inline source.
    e.u32(2).str("vs").str("").u32(0).u32(0).str("a.vert").str("fs").str("").u32(1).u32(1).str("void main(){}");
    e.u32(1).str("p").str("prog").str("vs").str("fs").str("x");
    // Material maps are written as pairs of name and texture id, and the program id comes last.
    e.u32(1).str("m").str("").u32(2).str("diffuse").str("t").str("env").str("cube").u32(0).str("p");
    // The node section is empty.
    e.u32(0);
    EXPECT_EQ(EKBWriter::write(s), e.b);
}

TEST(EKBWriter, NodesNestDepthFirst) {
    EKBScene s;
    EKBNode a, a1, a2, b;
    a.id = "a";
    a.batches = {{"g", ""}};
    a.lights = {"l"};
    a.cameras = {"c"};
    EKBTransformation t;
    t.code = EKBFormat::TRANSFORM_TRANSLATE;
    t.animation = {EKBChannel::constant(1), EKBChannel::constant(2), EKBChannel::constant(3)};
    a.transformations.push_back(t);
    a1.id = "a1";
    a2.id = "a2";
    b.id = "b";
    a1.children.push_back(a2);
    a.children.push_back(a1);
    s.nodes = {a, b};

    Bytes e;
    // Only the node section is filled. The nine before it are zero counts, and 2 is the number of
    // top-level nodes.
    e.header("", "").zeros(9).u32(2);
    // Node a: id, name, batch count with geometry and material ids, then the light id list and the
    // camera id list.
    e.str("a").str("").u32(1).str("g").str("").u32(1).str("l").u32(1).str("c");
    // One transformation with the translate code and its three constant channels. No channel count
    // is written because the code fixes it, which is why check rejects a mismatch. The final 1 is
    // a's child count, and the children follow at once.
    e.u32(1).u32(5).u32(0).f32(1).u32(0).f32(2).u32(0).f32(3).u32(1);
    // a1 has an empty name, four empty lists (batches, lights, cameras, transformations) and one
    // child.
    e.str("a1").str("").zeros(4).u32(1);
    // The fifth zero is a2's child count.
    e.str("a2").str("").zeros(5);
    // b comes only after a's whole subtree has been written.
    e.str("b").str("").zeros(5);
    EXPECT_EQ(EKBWriter::write(s), e.b);
}

TEST(EKBWriter, ChecksSizesButCanWriteWrongFiles) {
    EKBScene s;
    EKBGeometry g;
    g.id = "g";
    g.vertexCount = 2;
    EKBStream st;
    st.data = EKBWriter::pack<float>({1, 2, 3});
    g.streams.push_back(st);
    s.geometries.push_back(g);
    EXPECT_EQ(messageOf([&] { EKBWriter::write(s); }),
              "EKBWriter: geometry 'g' stream 0: data size does not match components x vertex count");
    // The unchecked writer still emits the inconsistent scene. The byte total is: 11 prefix, 8 for
    // the empty id and name, 4 geometry count, 9 for "g" and an empty name, 12 for primitive type,
    // vertex count and stream count, 16 stream header, 12 for the three floats, 8 index format and
    // count, and 36 for the nine empty sections.
    EXPECT_EQ(EKBWriter::writeUnchecked(s).size(), 11u + 8 + 4 + 9 + 12 + 16 + 12 + 8 + 36);

    s.geometries[0].vertexCount = 1;
    s.geometries[0].streams[0].mode = EKBFormat::MODE_SCALE_BIAS;
    EXPECT_EQ(messageOf([&] { EKBWriter::check(s); }),
              "EKBWriter: geometry 'g' stream 0: scale and bias need one float per component");
    s.geometries[0].streams[0].mode = EKBFormat::MODE_PLAIN;
    s.geometries[0].indexCount = 2;
    EXPECT_EQ(messageOf([&] { EKBWriter::check(s); }),
              "EKBWriter: geometry 'g': index data size does not match the index count");
    s.geometries[0].indexCount = 0;

    EKBNode n;
    n.id = "n";
    // A matrix transformation given only one channel is rejected by check.
    n.transformations.push_back({EKBFormat::TRANSFORM_MATRIX, {EKBChannel::constant(1)}});
    EKBNode parent;
    parent.children.push_back(n);
    s.nodes.push_back(parent);
    EXPECT_EQ(messageOf([&] { EKBWriter::check(s); }),
              "EKBWriter: node 'n': transformation code 1 needs another number of channels");
    // Codes the format does not know are written as given.
    s.nodes[0].children[0].transformations[0].code = 6;
    EXPECT_NO_THROW(EKBWriter::check(s));
}

TEST(EKBWriter, WritesToAnOutputStream) {
    TempDir dir;
    EKBScene s;
    s.id = "x";
    {
        // The inner scope releases the stream and the file system before the file is read back
        // below.
        Managed<QELImpl::LIBCFileSystem> fs(new QELImpl::LIBCFileSystem(dir.path().c_str()));
        Managed<OutputStream> out(fs->createOutputStream("x.EKB"));
        EKBWriter::write(s, out);
    }
    std::vector<unsigned char> expected = EKBWriter::write(s);
    std::string file = readFile(dir.path() + "/x.EKB");
    EXPECT_EQ(std::vector<unsigned char>(file.begin(), file.end()), expected);
    // A null stream is refused with an exception instead of being written to.
    EXPECT_EQ(messageOf([&] { EKBWriter::write(s, nullptr); }), "EKBWriter: stream was NULL");
}
