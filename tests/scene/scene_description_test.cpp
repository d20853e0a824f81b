/*
 * Checks the text that describeScene produces for a loaded scene. One test compares the whole text
 * of a scene that uses every asset kind. The other searches for the lines showing constant
 * material attributes and animated transformation channels. Scenes are built with the fixture
 * helpers triangle, floatStream, leaf and constants and loaded through load.
 */
#include <gtest/gtest.h>

#include "image_bytes.h"
#include "scene_description.h"
#include "scene_fixture.h"

using namespace QEL;

namespace {

class SceneDescription : public SceneFixture {};

} // namespace

TEST_F(SceneDescription, CanonicalText) {
    EKBScene s;
    s.id = "demo";
    s.name = "Demo";
    EKBGeometry g = triangle("tri");
    EKBStream uv = floatStream(TEXCOORD0, 2, {0, 0, 1, 0, 0, 1});
    // The scale and bias set here appear in the stream 1 line padded with zeros to four
    // components, as (2 2 0 0) and (0 1 0 0).
    uv.mode = EKBFormat::MODE_SCALE_BIAS;
    uv.scale = {2, 2};
    uv.bias = {0, 1};
    g.streams.push_back(uv);
    s.geometries.push_back(g);
    // Light and camera both target "cam target", the child node added below, and each lists its
    // attribute with the value count in brackets.
    s.lights.push_back({"l", "Lamp", "cam target", 1, {{"color", constants({1, 1, 1})}}});
    s.cameras.push_back({"c", "Cam", "cam target", {{"fov", constants({45})}}});
    s.bitmaps.push_back({"b", "Bits", EKBFormat::BITMAP_EMBEDDED, "", QELTest::makePng(2, 2, QELTest::solid(2, 2, 1, 2, 3))});
    // The texture refers to bitmap "b", and its line reports that bitmap's descriptor "demo.b".
    s.textures.push_back({"t", "Tex", {"b"}});
    s.shaders.push_back({"vs", "V", EKBFormat::SHADER_VERTEX, EKBFormat::SOURCE_INLINE, TEST_VS});
    s.shaders.push_back({"fs", "F", EKBFormat::SHADER_FRAGMENT, EKBFormat::SOURCE_INLINE, TEST_FS});
    s.programs.push_back({"p", "P", "vs", "fs", ""});
    EKBMaterial m;
    m.id = "m";
    m.name = "Mat";
    m.maps = {{"diffuse", "t"}};
    m.program = "p";
    s.materials.push_back(m);
    EKBNode root = leaf("root");
    root.batches = {{"tri", "m"}};
    root.lights = {"l"};
    root.cameras = {"c"};
    // A constant zero translation is shown as TYPE_TRANSLATE[3] (0 0 0).
    root.transformations = {{EKBFormat::TRANSFORM_TRANSLATE, constants({0, 0, 0})}};
    root.children = {leaf("cam target")};
    s.nodes = {root};

    // Sections follow a fixed kind order, not the order the scene fields were filled. NODE 2
    // counts the child as well as the root, listing "cam target" first, while the tree section
    // shows the nesting by indentation.
    EXPECT_EQ(describeScene(load(s)),
              "scene \"demo\" \"Demo\"\n"
              "BITMAP2D 1\n"
              "  \"b\" \"Bits\" 2x2 GL_RGB descriptor=\"demo.b\"\n"
              "TEXTURE2D 1\n"
              "  \"t\" \"Tex\" descriptor=\"demo.b\"\n"
              "VERTEX_SHADER 1\n"
              "  \"vs\" \"V\" source=65 bytes\n"
              "FRAGMENT_SHADER 1\n"
              "  \"fs\" \"F\" source=81 bytes\n"
              "PROGRAM 1\n"
              "  \"p\" \"P\" vertex=\"vs\" fragment=\"fs\"\n"
              "CAMERA 1\n"
              "  \"c\" \"Cam\" target=\"cam target\" attributes: \"fov\"[1]=(45)\n"
              "LIGHT 1\n"
              "  \"l\" \"Lamp\" type=POINT target=\"cam target\" attributes: \"color\"[3]=(1 1 1)\n"
              "GEOMETRY 1\n"
              "  \"tri\" \"tri name\" vertices=3 primitive=GL_TRIANGLES count=1 indices=3x2\n"
              "    stream 0: POSITION GL_FLOAT x3\n"
              "    stream 1: TEXCOORD0 GL_FLOAT x2 scale (2 2 0 0) bias (0 1 0 0)\n"
              "    box (-1 -1 0) (3 3 0)\n"
              "MATERIAL 1\n"
              "  \"m\" \"Mat\" program=\"p\" maps: diffuse=\"t\" attributes: -\n"
              "NODE 2\n"
              "  \"cam target\" \"cam target name\"\n"
              "  \"root\" \"root name\"\n"
              "    batch \"tri\" \"m\"\n"
              "    light \"l\"\n"
              "    camera \"c\"\n"
              "    transformation TYPE_TRANSLATE[3] (0 0 0)\n"
              "tree\n"
              "  \"root\" \"root name\"\n"
              "    \"cam target\" \"cam target name\"\n");
}

TEST_F(SceneDescription, AnimatedValuesShowTheirKindKeysAndSpan) {
    EKBScene s;
    s.id = "a";
    EKBMaterial m;
    // The id and name are the same, so the line shows "m" "m"; with no program or maps both print
    // as "-".
    m.id = m.name = "m";
    m.attributes.push_back({"diffuse_color", constants({0.5f, 0.25f, 1})});
    s.materials.push_back(m);
    EKBNode n = leaf("n");
    EKBKey k0, k1, k2;
    k0.time = 0.5f;
    k1.time = 1;
    k2.time = 2.5f;
    // Three channels: linear with three keys, a constant, and bezier with two keys. The expected
    // line lists only linear+bezier, keys=3 and the key-time span 0.5 to 2.5.
    n.transformations.push_back(
        {EKBFormat::TRANSFORM_TRANSLATE,
         {EKBChannel::linear({k0, k1, k2}), EKBChannel::constant(0), EKBChannel::bezier({k1, k2})}});
    s.nodes = {n};
    std::string text = describeScene(load(s));
    // Searching with find pins only these two lines and leaves the rest of the text free to
    // change.
    EXPECT_NE(text.find("  \"m\" \"m\" program=- maps: - attributes: \"diffuse_color\"[3]=(0.5 0.25 1)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    transformation TYPE_TRANSLATE[3] linear+bezier keys=3 t=0.5..2.5\n"), std::string::npos)
        << text;
}
