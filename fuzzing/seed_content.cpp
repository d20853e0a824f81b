/*
 * Builds the seed corpora in memory from four sources: images from the host encoders filled by
 * patternPixels, EKB scenes described as writer structs and serialised with the checked
 * EKBWriter::write, encoded descriptor inputs, and DejaVu fonts read from disk. The
 * anonymous-namespace helpers build from the bottom up: png and pkm give image bytes, stream, quad
 * and points give geometries, and animation gives channels. The scene builders join these pieces,
 * and several of them start from geometryScene. The public functions return NamedFiles, which are
 * pairs of file name and contents.
 */
#include "seed_content.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "image_files.h"
#include "qel/graphics/vertex_declaration.h"
#include "qel/host/ekb_writer.h"

#include <png.h>

using namespace QEL;

namespace QELFuzz {

namespace {

// Its attributes are named POSITION and TEXCOORD0, after the quad's stream semantics. It serves as
// the textured scene's inline vertex shader and as the side file a.vert.
const char* const VERTEX_SOURCE = "attribute vec4 POSITION;\n"
                                  "attribute vec2 TEXCOORD0;\n"
                                  "varying vec2 uv;\n"
                                  "uniform mat4 modelView;\n"
                                  "void main() { uv = TEXCOORD0; gl_Position = modelView * POSITION; }\n";
// Its vec4 tint and diffuse sampler match the textured material's four-channel tint attribute and
// its diffuse map. Scenes reach it only by the descriptor a.frag.
const char* const FRAGMENT_SOURCE = "precision mediump float;\n"
                                    "varying vec2 uv;\n"
                                    "uniform sampler2D diffuse;\n"
                                    "uniform vec4 tint;\n"
                                    "void main() { gl_FragColor = tint * texture2D(diffuse, uv); }\n";

// Sizes the pattern by bytes per pixel: RGB 3, RGBA 4, grey with alpha 2, grey and palette 1,
// doubled at 16 bits. So the 4x4 rgba16 seed gets 8 bytes per pixel.
std::string png(unsigned w, unsigned h, int colorType, int bitDepth = 8, bool interlaced = false) {
    PngImage image;
    image.width = w;
    image.height = h;
    image.colorType = colorType;
    image.bitDepth = bitDepth;
    image.interlaced = interlaced;
    unsigned channels = colorType == PNG_COLOR_TYPE_RGB         ? 3
                        : colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                        : colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
    image.rows = patternPixels(w, h, channels * (bitDepth == 16 ? 2 : 1));
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        // Masking to 0..3 keeps every index inside the palette below, whose 12 bytes are four RGB
        // triples.
        for (auto& index : image.rows)
            index &= 3;
        image.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    }
    return makePng(image);
}

std::string pkm(unsigned w, unsigned h) { return makePkm(w, h, patternPixels(w, h, 3)); }

std::vector<unsigned char> bytesOf(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// Fills scale and bias only in scale-bias mode, one float per component each, as the writer's
// check expects. For example, the quad's two-component texture coordinates get scale {0.5, 0.5}
// and bias {0.25, 0.25}, while other modes leave both empty.
EKBStream stream(unsigned semantic, unsigned components, unsigned dataType, unsigned mode,
                 std::vector<unsigned char> data) {
    EKBStream s;
    s.semantic = semantic;
    s.components = components;
    s.dataType = dataType;
    s.mode = mode;
    s.data = std::move(data);
    if (mode == EKBFormat::MODE_SCALE_BIAS) {
        s.scale.assign(components, 0.5f);
        s.bias.assign(components, 0.25f);
    }
    return s;
}

// Four vertices with components x 4 values per stream: 12 floats, 8 shorts and 16 bytes, covering
// plain float, scale-bias short and normalised byte data. The six indices form two triangles in
// the default unsigned short index format, which pack<uint16_t> matches.
EKBGeometry quad(const std::string& id) {
    EKBGeometry g;
    g.id = id;
    g.name = id;
    g.vertexCount = 4;
    g.streams.push_back(stream(POSITION, 3, EKBFormat::DATA_FLOAT, EKBFormat::MODE_PLAIN,
                               EKBWriter::pack<float>({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0})));
    g.streams.push_back(stream(TEXCOORD0, 2, EKBFormat::DATA_SHORT, EKBFormat::MODE_SCALE_BIAS,
                               EKBWriter::pack<int16_t>({0, 0, 2, 0, 2, 2, 0, 2})));
    g.streams.push_back(stream(COLOR, 4, EKBFormat::DATA_UNSIGNED_BYTE, EKBFormat::MODE_NORMALIZED,
                               EKBWriter::pack<uint8_t>({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9})));
    g.indexCount = 6;
    g.indices = EKBWriter::pack<uint16_t>({0, 1, 2, 0, 2, 3});
    return g;
}

// A three-vertex line loop over byte, fixed and unsigned byte streams. indexFormat is set to
// unsigned byte so that the three packed indices, given in reverse order, take the three bytes
// indexCount implies.
EKBGeometry points(const std::string& id) {
    EKBGeometry g;
    g.id = id;
    g.name = id;
    g.primitiveType = EKBFormat::PRIMITIVE_LINE_LOOP;
    g.vertexCount = 3;
    g.streams.push_back(
        stream(POSITION, 2, EKBFormat::DATA_BYTE, EKBFormat::MODE_PLAIN, EKBWriter::pack<int8_t>({0, 0, 1, 0, 0, 1})));
    g.streams.push_back(stream(NORMAL, 1, EKBFormat::DATA_FIXED, EKBFormat::MODE_PLAIN,
                               EKBWriter::pack<int32_t>({65536, 0, -65536})));
    g.streams.push_back(
        stream(ATTR3, 1, EKBFormat::DATA_UNSIGNED_BYTE, EKBFormat::MODE_PLAIN, EKBWriter::pack<uint8_t>({1, 2, 3})));
    g.indexFormat = EKBFormat::DATA_UNSIGNED_BYTE;
    g.indexCount = 3;
    g.indices = EKBWriter::pack<uint8_t>({2, 1, 0});
    return g;
}

// Channel c cycles on c % 3 through a constant of 1 + c, a three-key linear curve and a two-key
// Bezier curve. The keys list time, value, in and out handles in EKBKey order. For example, 4
// components give constant 1, linear, Bezier, constant 4.
EKBAnimation animation(unsigned components) {
    EKBAnimation a;
    for (unsigned c = 0; c < components; c++) {
        if (c % 3 == 0)
            a.push_back(EKBChannel::constant(1.0f + c));
        else if (c % 3 == 1)
            a.push_back(EKBChannel::linear({{0, 0}, {1, 2}, {3, -1}}));
        else
            a.push_back(EKBChannel::bezier({{0, 1, -0.5f, 1, 0.5f, 1}, {2, 4, 1.5f, 4, 2.5f, 4}}));
    }
    return a;
}

EKBAttribute attribute(const std::string& name, unsigned components) { return {name, animation(components)}; }

EKBNode node(const std::string& id) {
    EKBNode n;
    n.id = id;
    n.name = id;
    return n;
}

EKBScene emptyScene() {
    EKBScene s;
    s.id = "empty";
    s.name = "Empty";
    return s;
}

EKBScene geometryScene() {
    EKBScene s;
    s.id = "geo";
    s.name = "Geometry";
    s.geometries.push_back(quad("quad"));
    s.geometries.push_back(points("loop"));
    EKBNode n = node("root");
    // An empty material id means none.
    n.batches.push_back({"quad", ""});
    n.batches.push_back({"loop", ""});
    s.nodes.push_back(n);
    return s;
}

EKBScene animatedScene() {
    EKBScene s;
    s.id = "anim";
    s.name = "Animated";
    EKBLight light;
    light.id = "omni";
    light.name = "Omni";
    // targetNode names a node of the file; "target" sits two levels down, under root and holder.
    light.targetNode = "target";
    light.lightType = 1;
    light.attributes = {attribute("color", 3), attribute("range", 1)};
    s.lights.push_back(light);
    EKBCamera camera;
    camera.id = "cam";
    camera.name = "Camera";
    camera.targetNode = "target";
    camera.attributes = {attribute("fov", 1)};
    s.cameras.push_back(camera);
    EKBNode root = node("root");
    // The two arrays pair by index, giving each transformation code the channel count the writer
    // checks for it: lookat 9, matrix 16, rotate 4, scale 3, skew 7, translate 3.
    const unsigned codes[] = {EKBFormat::TRANSFORM_LOOKAT, EKBFormat::TRANSFORM_MATRIX, EKBFormat::TRANSFORM_ROTATE,
                              EKBFormat::TRANSFORM_SCALE,  EKBFormat::TRANSFORM_SKEW,   EKBFormat::TRANSFORM_TRANSLATE};
    const unsigned components[] = {9, 16, 4, 3, 7, 3};
    for (unsigned i = 0; i < 6; i++)
        root.transformations.push_back({codes[i], animation(components[i])});
    EKBNode holder = node("holder");
    holder.lights.push_back("omni");
    holder.cameras.push_back("cam");
    holder.transformations.push_back({EKBFormat::TRANSFORM_TRANSLATE, animation(3)});
    EKBNode target = node("target");
    // Root holds holder and sibling, holder holds target, target holds leaf, and a second root
    // node stands beside root.
    target.children.push_back(node("leaf"));
    holder.children.push_back(target);
    root.children.push_back(holder);
    root.children.push_back(node("sibling"));
    s.nodes.push_back(root);
    s.nodes.push_back(node("second root"));
    return s;
}

// The id doubles as the name, the descriptor stays empty and the image carries the whole encoded
// file.
EKBBitmap embedded(const std::string& id, const std::string& image) {
    return {id, id, EKBFormat::BITMAP_EMBEDDED, "", bytesOf(image)};
}

// References point by id to records of earlier sections. Textures and the cube's faces name
// bitmaps, the program names shaders, the material names textures and the program, and the batch
// names geometry and material.
EKBScene texturedScene(bool embedJpeg) {
    EKBScene s;
    s.id = embedJpeg ? "full" : "tex";
    s.name = "Textured";
    s.geometries.push_back(quad("quad"));
    s.bitmaps.push_back(embedded("png", png(4, 4, PNG_COLOR_TYPE_RGB)));
    s.bitmaps.push_back(embedded("half", png(2, 2, PNG_COLOR_TYPE_RGB_ALPHA)));
    s.bitmaps.push_back(embedded("etc", pkm(4, 4)));
    if (embedJpeg)
        s.bitmaps.push_back(embedded("jpeg", makeJpeg(8, 8, 3, patternPixels(8, 8, 3), 50)));
    // This external bitmap and the descriptor shader below name a.png and a.frag, which
    // sceneSideFiles supplies.
    s.bitmaps.push_back({"ext", "ext", EKBFormat::BITMAP_EXTERNAL, "a.png", {}});
    // Two levels, the 4x4 image then the 2x2 one, level 0 first.
    s.textures.push_back({"diffuse", "diffuse", {"png", "half"}});
    s.textures.push_back({"compressed", "compressed", {"etc"}});
    s.textures.push_back({"external", "external", {"ext"}});
    EKBTextureCube cube;
    cube.id = "sky";
    cube.name = "sky";
    for (auto& face : cube.faces)
        face = {"png"};
    // Face 5 is -Z, and it alone gets a second, 2x2 level.
    cube.faces[5] = {"png", "half"};
    s.cubeTextures.push_back(cube);
    s.shaders.push_back({"vs", "vs", EKBFormat::SHADER_VERTEX, EKBFormat::SOURCE_INLINE, VERTEX_SOURCE});
    s.shaders.push_back({"fs", "fs", EKBFormat::SHADER_FRAGMENT, EKBFormat::SOURCE_DESCRIPTOR, "a.frag"});
    s.programs.push_back({"prog", "prog", "vs", "fs", ""});
    EKBMaterial material;
    material.id = "mat";
    material.name = "mat";
    material.maps = {{"diffuse", "diffuse"}, {"environment", "sky"}, {"detail", "compressed"}};
    material.attributes = {attribute("tint", 4)};
    material.program = "prog";
    s.materials.push_back(material);
    EKBNode n = node("root");
    n.batches.push_back({"quad", "mat"});
    n.transformations.push_back({EKBFormat::TRANSFORM_ROTATE, animation(4)});
    s.nodes.push_back(n);
    return s;
}

// Scenes with an extension block: the up axis alone, and the up axis
// between records of tags the loader does not know.
EKBScene extendedScene(bool unknownRecords) {
    EKBScene s = geometryScene();
    // The unknown NEXT record, with a five-byte payload, goes before the up axis, and NONE, with
    // an empty payload, goes after it. So a reader has to skip unknown tags on both sides.
    if (unknownRecords) {
        EKBExtensionRecord future;
        future.tag = EKBFormat::tagOf("NEXT");
        future.payload = {1, 2, 3, 4, 5};
        s.extensions.push_back(future);
    }
    s.extensions.push_back(EKBExtensionRecord::upAxis(EKBFormat::UP_AXIS_Z));
    if (unknownRecords)
        s.extensions.push_back(EKBExtensionRecord{EKBFormat::tagOf("NONE"), {}});
    return s;
}

// A quad on two joints (the scene's root and a node below it), with two
// morph targets.
EKBScene skinnedScene() {
    EKBScene s = geometryScene();
    EKBGeometry& g = s.geometries[0];
    // Vertex 0 follows joint 0 and vertices 1 and 2 follow joint 1. Vertex 3 splits 0.5 and 0.5
    // between joints 0 and 1, matching the weights below.
    g.streams.push_back(stream(BLENDINDICES, 4, EKBFormat::DATA_UNSIGNED_BYTE, EKBFormat::MODE_PLAIN,
                               EKBWriter::pack<uint8_t>({0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0})));
    g.streams.push_back(stream(BLENDWEIGHTS, 4, EKBFormat::DATA_FLOAT, EKBFormat::MODE_PLAIN,
                               EKBWriter::pack<float>({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0})));
    s.nodes[0].children.push_back(node("bone"));
    EKBSkin skin;
    skin.geometry = "quad";
    skin.joints.resize(2);
    skin.joints[0].node = "root";
    skin.joints[1].node = "bone";
    // In column-major order element 12 is the x translation, so this joint's inverse bind shifts
    // by -1 in x. The first joint keeps the identity.
    skin.joints[1].inverseBind[12] = -1;
    s.extensions.push_back(EKBExtensionRecord::skins({skin}));
    EKBMorph morph;
    morph.geometry = "quad";
    // Two targets x 4 vertices x 3 components is 24 deltas. Normals stay empty, meaning none, and
    // weights has one channel per target.
    morph.positions.assign(2 * 4 * 3, 0.25f);
    morph.weights = {EKBChannel::constant(0.5f), EKBChannel::linear({{0, 0}, {1, 1}})};
    s.extensions.push_back(EKBExtensionRecord::morphs({morph}));
    return s;
}

// The checked write: a description whose sizes disagree with its counts throws here.
std::string written(const EKBScene& scene) {
    std::vector<unsigned char> bytes = EKBWriter::write(scene);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// An unknown format yields an empty list. The sizes include some off any block grid, such as 7x5
// interlaced PNG, 13x7 JPEG and 13x5 PKM, as well as a 1x1 PKM.
NamedFiles sampleImages(const std::string& format) {
    if (format == "png")
        return {{"rgb.png", png(8, 8, PNG_COLOR_TYPE_RGB)},
                {"rgba.png", png(5, 3, PNG_COLOR_TYPE_RGB_ALPHA)},
                {"rgba16.png", png(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 16)},
                {"interlaced.png", png(7, 5, PNG_COLOR_TYPE_RGB, 8, true)},
                {"palette.png", png(4, 4, PNG_COLOR_TYPE_PALETTE)},
                {"grey.png", png(3, 3, PNG_COLOR_TYPE_GRAY)}};
    if (format == "jpeg")
        return {{"rgb.jpg", makeJpeg(16, 16, 3, patternPixels(16, 16, 3), 90)},
                {"odd.jpg", makeJpeg(13, 7, 3, patternPixels(13, 7, 3), 40)},
                {"grey.jpg", makeJpeg(8, 8, 1, patternPixels(8, 8, 1), 75)},
                {"cmyk.jpg", makeJpeg(8, 8, 4, patternPixels(8, 8, 4), 75)}};
    if (format == "pkm")
        return {{"square.pkm", pkm(8, 8)}, {"six.pkm", pkm(6, 6)}, {"one.pkm", pkm(1, 1)}, {"wide.pkm", pkm(13, 5)}};
    return {};
}

NamedFiles sceneSideFiles() {
    return {{"a.png", png(4, 4, PNG_COLOR_TYPE_RGB)},
            {"a.jpg", makeJpeg(8, 8, 3, patternPixels(8, 8, 3), 50)},
            {"a.pkm", pkm(4, 4)},
            {"a.vert", VERTEX_SOURCE},
            {"a.frag", FRAGMENT_SOURCE}};
}

NamedFiles sampleScenes() {
    return {{"empty.ekb", written(emptyScene())},
            {"geometry.ekb", written(geometryScene())},
            {"animated.ekb", written(animatedScene())},
            {"textured.ekb", written(texturedScene(false))},
            {"full.ekb", written(texturedScene(true))},
            {"extended.ekb", written(extendedScene(false))},
            {"extended-unknown.ekb", written(extendedScene(true))},
            {"skinned.ekb", written(skinnedScene())}};
}

NamedFiles sampleDescriptorInputs() {
    const std::string image = png(4, 4, PNG_COLOR_TYPE_RGB);
    const std::string half = png(2, 2, PNG_COLOR_TYPE_RGB);
    const std::string etc = pkm(4, 4);
    // Each entry is a harness letter, a descriptor and the files present for it. The X entry's
    // contents are built with an explicit length of 10 so the bytes after the NUL are kept.
    std::vector<DescriptorInput> inputs = {
        {'P', "a.vert;a.frag", {{"a.vert", VERTEX_SOURCE}, {"a.frag", FRAGMENT_SOURCE}}},
        {'P', "a.vert;b.frag{shaders;more}", {{"a.vert", VERTEX_SOURCE}, {"more/b.frag", FRAGMENT_SOURCE}}},
        {'P', "v;f{s}", {{"sv", VERTEX_SOURCE}, {"s/f", FRAGMENT_SOURCE}}},
        {'V', "a.vert{}", {{"a.vert", VERTEX_SOURCE}}},
        {'F', "f{x;y;z}", {{"z/f", FRAGMENT_SOURCE}}},
        {'X', "notes.txt{docs}", {{"docs/notes.txt", std::string("text\0after", 10)}}},
        {'T', "a.png", {{"a.png", image}}},
        {'T', "a.png;b.png{maps}", {{"maps/a.png", image}, {"maps/b.png", half}}},
        {'T', "a.pkm;missing.png?", {{"a.pkm", etc}}},
        {'T', "a.pkm;b.pkm?", {{"a.pkm", etc}, {"b.pkm", pkm(2, 2)}}},
        {'T', "x.png?;x.png{lo}", {{"lo/x.png", half}}},
        {'B', "a.pkm{a;b}", {{"b/a.pkm", etc}}},
        {'S', "s.EKB;scenes;more", {{"scenes/s.EKB", written(geometryScene())}}},
        {'S', "t.EKB{x}", {{"t.EKB", written(texturedScene(false))}, {"a.png", image}, {"x/a.frag", FRAGMENT_SOURCE}}},
        {'C', "sky{cubes}", {}},
    };
    NamedFiles out;
    // Files are named by position, descriptor0.txt to descriptor14.txt for the fifteen entries.
    for (size_t i = 0; i < inputs.size(); i++)
        out.push_back({"descriptor" + std::to_string(i) + ".txt", encodeDescriptorInput(inputs[i])});
    return out;
}

NamedFiles sampleFonts() {
    const std::string folder = "/usr/share/fonts/truetype/dejavu/";
    NamedFiles fonts;
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSansMono.ttf", "DejaVuSerif-Bold.ttf"}) {
        // A font that cannot be opened reads back as an empty string and is skipped, so the list
        // may hold fewer than nine files or none.
        std::ifstream in(folder + name, std::ios::binary);
        std::stringstream whole;
        whole << in.rdbuf();
        std::string bytes = whole.str();
        if (bytes.empty())
            continue;
        fonts.emplace_back(name, bytes);
        // The table directory alone, and the file without its last tables.
        fonts.emplace_back(std::string("head-") + name, bytes.substr(0, 12 + 16 * 24));
        fonts.emplace_back(std::string("half-") + name, bytes.substr(0, bytes.size() / 2));
    }
    return fonts;
}

} // namespace QELFuzz
