#include <gtest/gtest.h>

#include <cstring>

#include "image_bytes.h"
#include "qel/assets/bezier_controller.h"
#include "qel/assets/constant_controller.h"
#include "qel/assets/linear_controller.h"
#include "scene_fixture.h"

using namespace QEL;

namespace {

class EKBRoundTrip : public SceneFixture {};

std::string str(const String& s) { return s.getCharString(); }

template <class T> T* get(SceneAsset* scene, int type, const char* id) {
    T* a = dynamic_cast<T*>(scene->getAsset(type, String(id)));
    EXPECT_NE(a, nullptr) << id;
    return a;
}

// Expects the channels of an animation as the description gave them.
void expectAnimation(Animation* a, const EKBAnimation& expected) {
    ASSERT_EQ(a->getComponentCount(), expected.size());
    for (unsigned c = 0; c < expected.size(); c++) {
        Controller* controller = a->getComponentController(c);
        const EKBChannel& e = expected[c];
        if (e.controllerType == EKBFormat::CONTROLLER_CONSTANT) {
            ASSERT_EQ(controller->getClassName(), String("ConstantController"));
            EXPECT_EQ(controller->sample(123), e.value);
            continue;
        }
        auto* k = dynamic_cast<KeyframedController*>(controller);
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(k->getKeyframeCount(), e.keys.size());
        EXPECT_EQ(controller->getClassName(), String(e.controllerType == EKBFormat::CONTROLLER_BEZIER
                                                         ? "BezierController"
                                                         : "LinearController"));
        for (unsigned i = 0; i < e.keys.size(); i++) {
            EXPECT_EQ(k->getKeyframeTime(i), e.keys[i].time);
            EXPECT_EQ(k->getKeyframeValue(i), e.keys[i].value);
            if (auto* b = dynamic_cast<BezierController*>(controller)) {
                float x, y;
                b->getKeyframeInTangent(i, x, y);
                EXPECT_EQ(x, e.keys[i].inX);
                EXPECT_EQ(y, e.keys[i].inY);
                b->getKeyframeOutTangent(i, x, y);
                EXPECT_EQ(x, e.keys[i].outX);
                EXPECT_EQ(y, e.keys[i].outY);
            }
        }
    }
}

} // namespace

TEST_F(EKBRoundTrip, EmptyScene) {
    EKBScene s;
    s.id = "empty";
    s.name = "Nothing at all";
    SceneAsset* scene = load(s);
    EXPECT_EQ(str(scene->id), "empty");
    EXPECT_EQ(str(scene->name), "Nothing at all");
    EXPECT_EQ(str(scene->descriptor), "s.EKB");
    for (int type = 0; type < 14; type++)
        EXPECT_EQ(scene->getAssetCount(type), 0u);
    ASSERT_EQ(scene->getTreeCount(), 1u);
    EXPECT_EQ(scene->getTree(0)->getFirstChild(), nullptr);
    EXPECT_EQ(scene->getTree(0)->getData(), nullptr);
}

TEST_F(EKBRoundTrip, GeometryStreamsOfEveryAcceptedTypeAndMode) {
    EKBScene s;
    EKBGeometry g;
    g.id = "g";
    g.name = "streams";
    g.primitiveType = EKBFormat::PRIMITIVE_TRIANGLES;
    g.vertexCount = 2;
    g.streams.push_back(floatStream(POSITION, 3, {1, 2, 3, -4, -5, -6}));
    EKBStream normal;
    normal.semantic = NORMAL;
    normal.components = 3;
    normal.dataType = EKBFormat::DATA_BYTE;
    normal.mode = EKBFormat::MODE_NORMALIZED;
    normal.data = EKBWriter::pack<int8_t>({127, -128, 0, 1, 2, 3});
    g.streams.push_back(normal);
    EKBStream uv;
    uv.semantic = TEXCOORD0;
    uv.components = 2;
    uv.dataType = EKBFormat::DATA_SHORT;
    uv.mode = EKBFormat::MODE_SCALE_BIAS;
    uv.scale = {0.5f, 0.25f};
    uv.bias = {1, -1};
    uv.data = EKBWriter::pack<int16_t>({1, -2, 3, -4});
    g.streams.push_back(uv);
    EKBStream color;
    color.semantic = COLOR;
    color.components = 4;
    color.dataType = EKBFormat::DATA_UNSIGNED_BYTE;
    color.mode = 7; // counts as plain
    color.data = {1, 2, 3, 4, 5, 6, 7, 8};
    g.streams.push_back(color);
    EKBStream fixed;
    fixed.semantic = ATTR15;
    fixed.components = 1;
    fixed.dataType = EKBFormat::DATA_FIXED;
    fixed.data = EKBWriter::pack<int32_t>({65536, -65536});
    g.streams.push_back(fixed);
    g.indexFormat = EKBFormat::DATA_BYTE;
    g.indexCount = 6;
    g.indices = {0, 1, 1, 0, 1, 0};
    s.geometries.push_back(g);

    SceneAsset* scene = load(s);
    GeometryAsset* geo = get<GeometryAsset>(scene, ASSET_GEOMETRY, "g");
    EXPECT_EQ(str(geo->name), "streams");
    EXPECT_EQ(geo->getVertexCount(), 2u);
    EXPECT_EQ(geo->getPrimitiveCount(), 2u);
    EXPECT_EQ(geo->getPrimitiveType(), (GLenum)GL_TRIANGLES);
    ASSERT_EQ(geo->getVertexBufferCount(), 5u);
    VertexDeclaration* decl = geo->getVertexDeclaration();
    ASSERT_EQ(decl->getElementCount(), 5u);
    const struct {
        Semantic semantic;
        GLenum type;
        unsigned components;
        bool normalize;
    } expected[] = {{POSITION, GL_FLOAT, 3, false},
                    {NORMAL, GL_BYTE, 3, true},
                    {TEXCOORD0, GL_SHORT, 2, false},
                    {COLOR, GL_UNSIGNED_BYTE, 4, false},
                    {ATTR15, GL_FIXED, 1, false}};
    for (unsigned i = 0; i < 5; i++) {
        VertexElement& e = decl->getElement((int)i);
        EXPECT_EQ(e.semantic, expected[i].semantic) << i;
        EXPECT_EQ(e.type, expected[i].type) << i;
        EXPECT_EQ(e.components, expected[i].components) << i;
        EXPECT_EQ(e.offset, 0u);
        EXPECT_EQ(e.stream, i);
        EXPECT_EQ(e.normalize, expected[i].normalize) << i;
        GeometryBuffer* b = geo->getVertexBuffer(i);
        EXPECT_EQ(b->getTarget(), (GLenum)GL_ARRAY_BUFFER);
        EXPECT_EQ(b->getSizeInBytes(), g.streams[i].data.size()) << i;
        EXPECT_EQ(std::memcmp(b->getDataPtr(), g.streams[i].data.data(), g.streams[i].data.size()), 0) << i;
    }
    EXPECT_EQ(geo->getVertexBuffer(1)->getStride(), 3u);
    EXPECT_EQ(geo->getVertexBuffer(2)->getStride(), 4u);
    EXPECT_EQ(geo->getVertexBuffer(4)->getStride(), 4u);
    EXPECT_EQ(geo->getScaleBySemantic(TEXCOORD0), vec4(0.5f, 0.25f, 0, 0));
    EXPECT_EQ(geo->getBiasBySemantic(TEXCOORD0), vec4(1, -1, 0, 0));
    EXPECT_EQ(geo->getScaleBySemantic(POSITION), vec4());
    ASSERT_NE(geo->getIndexBuffer(), nullptr);
    EXPECT_EQ(geo->getIndexBuffer()->getStride(), 1u);
    for (unsigned i = 0; i < 6; i++)
        EXPECT_EQ(geo->indexData(i), g.indices[i]);
    vec3 corners[8];
    ASSERT_TRUE(geo->getBoundingBox(corners));
    EXPECT_EQ(corners[0], vec3(-4, -5, -6));
    EXPECT_EQ(corners[7], vec3(1, 2, 3));
}

TEST_F(EKBRoundTrip, PrimitiveCountsOfEveryForm) {
    const struct {
        unsigned code;
        GLenum mode;
        unsigned counts[6]; // for 0 to 5 indices
    } cases[] = {
        {0, GL_POINTS, {0, 1, 2, 3, 4, 5}},       {1, GL_LINES, {0, 0, 1, 1, 2, 2}},
        {2, GL_LINE_STRIP, {0, 0, 1, 2, 3, 4}},   {3, GL_LINE_LOOP, {0, 0, 2, 3, 4, 5}},
        {4, GL_TRIANGLES, {0, 0, 0, 1, 1, 1}},    {5, GL_TRIANGLE_STRIP, {0, 0, 0, 1, 2, 3}},
        {6, GL_TRIANGLE_FAN, {0, 0, 0, 1, 2, 3}},
    };
    EKBScene s;
    for (auto& c : cases)
        for (unsigned n = 0; n < 6; n++) {
            EKBGeometry g = triangle("g" + std::to_string(c.code) + "_" + std::to_string(n));
            g.primitiveType = c.code;
            g.indexCount = n;
            g.indices = EKBWriter::pack<uint16_t>(std::vector<uint16_t>(n, 0));
            s.geometries.push_back(g);
        }
    SceneAsset* scene = load(s);
    for (auto& c : cases)
        for (unsigned n = 0; n < 6; n++) {
            std::string id = "g" + std::to_string(c.code) + "_" + std::to_string(n);
            GeometryAsset* g = get<GeometryAsset>(scene, ASSET_GEOMETRY, id.c_str());
            EXPECT_EQ(g->getPrimitiveType(), c.mode) << id;
            EXPECT_EQ(g->getPrimitiveCount(), c.counts[n]) << id;
            EXPECT_EQ(g->getIndexBuffer() == nullptr, n == 0) << id << ": no index buffer for 0 indices";
        }
}

TEST_F(EKBRoundTrip, LoadedGeometryDrawsAndEmptyOnesIssueNoDraw) {
    EKBScene s;
    s.geometries.push_back(triangle("full"));
    EKBGeometry strip = triangle("strip");
    strip.primitiveType = EKBFormat::PRIMITIVE_TRIANGLE_STRIP;
    strip.indexCount = 2;
    strip.indices = EKBWriter::pack<uint16_t>({0, 1});
    s.geometries.push_back(strip);
    EKBGeometry none = triangle("none");
    none.indexCount = 0;
    none.indices.clear();
    s.geometries.push_back(none);
    s.shaders.push_back({"vs", "", EKBFormat::SHADER_VERTEX, EKBFormat::SOURCE_INLINE, TEST_VS});
    s.shaders.push_back({"fs", "", EKBFormat::SHADER_FRAGMENT, EKBFormat::SOURCE_INLINE, TEST_FS});
    s.programs.push_back({"p", "", "vs", "fs", ""});
    SceneAsset* scene = load(s);
    context->setProgram(get<ProgramAsset>(scene, ASSET_PROGRAM, "p")->getProgram());
    context->setUniform("tint", vec4(1, 0, 0, 1));
    get<GeometryAsset>(scene, ASSET_GEOMETRY, "strip")->draw();
    get<GeometryAsset>(scene, ASSET_GEOMETRY, "none")->draw();
    EXPECT_TRUE(near(pixel(SIZE / 2, SIZE / 2), {0, 0, 0, 255}));
    get<GeometryAsset>(scene, ASSET_GEOMETRY, "full")->draw();
    EXPECT_TRUE(near(pixel(SIZE / 2, SIZE / 2), {255, 0, 0, 255}));
}

TEST_F(EKBRoundTrip, LightsCamerasAndAttributes) {
    EKBScene s;
    EKBKey a{0, 1, -0.5f, 1.5f, 0.5f, 2}, b{2, 4, 1.5f, 3.5f, 2.5f, 5};
    EKBLight l;
    l.id = "lamp";
    l.name = "Lamp";
    l.targetNode = "aim";
    l.lightType = 3;
    l.attributes.push_back({"color", {EKBChannel::constant(0.25f), EKBChannel::linear({a, b}),
                                      EKBChannel::bezier({a, b})}});
    l.attributes.push_back({"color", constants({9})});
    s.lights.push_back(l);
    EKBLight ambient;
    ambient.id = "ambient";
    ambient.lightType = 0;
    s.lights.push_back(ambient);
    EKBCamera c;
    c.id = "cam";
    c.name = "Camera";
    c.targetNode = "aim";
    c.attributes.push_back({"fov", {EKBChannel::linear({})}});
    s.cameras.push_back(c);
    s.nodes.push_back(leaf("aim"));
    EKBNode holder = leaf("holder");
    holder.lights = {"lamp", "ambient"};
    holder.cameras = {"cam"};
    s.nodes.push_back(holder);

    SceneAsset* scene = load(s);
    LightAsset* lamp = get<LightAsset>(scene, ASSET_LIGHT, "lamp");
    NodeAsset* aim = get<NodeAsset>(scene, ASSET_NODE, "aim");
    EXPECT_EQ(str(lamp->name), "Lamp");
    EXPECT_EQ(lamp->getLightType(), SPOT);
    EXPECT_EQ(lamp->getTargetNode(), aim);
    ASSERT_EQ(lamp->getAttributeCount(), 2u);
    Attribute* color = lamp->getAttribute("color");
    EXPECT_EQ(color, lamp->getAttribute(0u));
    EXPECT_EQ(color->getComponentCount(), 3u);
    expectAnimation(color->getAnimation(), l.attributes[0].animation);
    float v[3];
    color->getValue(1, v);
    EXPECT_EQ(v[0], 0.25f);
    EXPECT_FLOAT_EQ(v[1], 2.5f);
    EXPECT_EQ(get<LightAsset>(scene, ASSET_LIGHT, "ambient")->getLightType(), AMBIENT);
    EXPECT_EQ(get<LightAsset>(scene, ASSET_LIGHT, "ambient")->getTargetNode(), nullptr);

    CameraAsset* cam = get<CameraAsset>(scene, ASSET_CAMERA, "cam");
    EXPECT_EQ(str(cam->name), "Camera");
    EXPECT_EQ(cam->getTargetNode(), aim);
    expectAnimation(cam->getAttribute("fov")->getAnimation(), c.attributes[0].animation);

    NodeAsset* h = get<NodeAsset>(scene, ASSET_NODE, "holder");
    ASSERT_EQ(h->getLightCount(), 2u);
    EXPECT_EQ(h->getLight(0), lamp);
    EXPECT_EQ(h->getCamera(0), cam);
    Array<Tree<NodeAsset*>*> found;
    SceneAsset::findAssetNodes(lamp, scene->getTree(0), found);
    ASSERT_EQ(found.getSize(), 1u);
    EXPECT_EQ(found[0]->getData(), h);
}

TEST_F(EKBRoundTrip, BitmapsTexturesShadersProgramsMaterials) {
    EKBScene s;
    s.id = "res";
    writeFile("ext.png", QELTest::makePng(4, 4, QELTest::solid(4, 4, 0, 255, 0)));
    writeFile("shaders/frag.txt", std::vector<unsigned char>(TEST_FS, TEST_FS + std::strlen(TEST_FS)));
    s.bitmaps.push_back({"ext", "External", EKBFormat::BITMAP_EXTERNAL, "ext.png", {}});
    s.bitmaps.push_back({"emb", "Embedded", EKBFormat::BITMAP_EMBEDDED, "",
                         QELTest::makePng(2, 2, QELTest::solid(2, 2, 255, 0, 0))});
    s.textures.push_back({"t", "Texture", {"ext", "emb"}});
    EKBTextureCube cube;
    cube.id = "cube";
    cube.name = "Cube";
    for (auto& face : cube.faces)
        face = {"ext", "emb"};
    cube.faces[3].clear();
    s.cubeTextures.push_back(cube);
    s.shaders.push_back({"vs", "Vertex", EKBFormat::SHADER_VERTEX, EKBFormat::SOURCE_INLINE, TEST_VS});
    s.shaders.push_back(
        {"fs", "Fragment", EKBFormat::SHADER_FRAGMENT, EKBFormat::SOURCE_DESCRIPTOR, "shaders/frag.txt"});
    s.programs.push_back({"p", "Program", "vs", "fs", "ignored"});
    EKBMaterial m;
    m.id = "m";
    m.name = "Material";
    m.maps = {{"diffuse", "t"}, {"env", "cube"}, {"diffuse", "cube"}};
    m.attributes.push_back({"shininess", constants({20})});
    m.program = "p";
    s.materials.push_back(m);
    EKBMaterial plain;
    plain.id = "plain";
    s.materials.push_back(plain);

    SceneAsset* scene = load(s);
    Bitmap2DAsset* ext = get<Bitmap2DAsset>(scene, ASSET_BITMAP2D, "ext");
    Bitmap2DAsset* emb = get<Bitmap2DAsset>(scene, ASSET_BITMAP2D, "emb");
    EXPECT_EQ(str(ext->name), "External");
    EXPECT_EQ(str(ext->descriptor), "ext.png");
    EXPECT_EQ(str(emb->descriptor), "res.emb");
    EXPECT_EQ(emb->getWidth(), 2u);
    EXPECT_EQ(((unsigned char*)emb->getPixels())[0], 255);
    EXPECT_EQ(ext, proxy->getBitmap2DAsset("ext.png")) << "shared with the proxy's cache";

    Texture2DAsset* t = get<Texture2DAsset>(scene, ASSET_TEXTURE2D, "t");
    EXPECT_EQ(str(t->name), "Texture");
    EXPECT_EQ(str(t->descriptor), "ext.png;res.emb");
    TextureCubeAsset* c = get<TextureCubeAsset>(scene, ASSET_TEXTURE_CUBE, "cube");
    EXPECT_EQ(str(c->name), "Cube");
    EXPECT_NE(c->getTextureCube()->getHandle(), 0u);

    ShaderAsset* vs = get<ShaderAsset>(scene, ASSET_VERTEX_SHADER, "vs");
    ShaderAsset* fs = get<ShaderAsset>(scene, ASSET_FRAGMENT_SHADER, "fs");
    EXPECT_EQ(str(vs->name), "Vertex");
    EXPECT_EQ(str(vs->getSource()->getString()), TEST_VS);
    EXPECT_EQ(str(fs->getSource()->getString()), TEST_FS);
    EXPECT_EQ(fs->getSource(), proxy->getTextAsset("shaders/frag.txt"));
    EXPECT_EQ(fs->getShader()->getType(), (GLenum)GL_FRAGMENT_SHADER);
    ProgramAsset* p = get<ProgramAsset>(scene, ASSET_PROGRAM, "p");
    EXPECT_EQ(str(p->name), "Program");
    EXPECT_EQ(p->getVertexShaderAsset(), vs);
    EXPECT_EQ(p->getFragmentShaderAsset(), fs);

    MaterialAsset* mat = get<MaterialAsset>(scene, ASSET_MATERIAL, "m");
    EXPECT_EQ(str(mat->name), "Material");
    ASSERT_EQ(mat->getMapCount(), 2u);
    EXPECT_EQ(mat->getMap("diffuse"), t);
    EXPECT_EQ(mat->getMap("env"), c) << "a map naming a cube texture gets it";
    EXPECT_EQ(mat->commonMaps.diffuse, t) << "a repeated map name keeps the stored texture";
    EXPECT_EQ(mat->getProgramAsset(), p);
    float shininess;
    mat->getAttribute("shininess")->getValue(0, &shininess);
    EXPECT_EQ(shininess, 20.0f);
    EXPECT_EQ(get<MaterialAsset>(scene, ASSET_MATERIAL, "plain")->getProgramAsset(), nullptr);
}

TEST_F(EKBRoundTrip, NodesWithEveryTransformationCode) {
    EKBScene s;
    s.geometries.push_back(triangle("g"));
    EKBMaterial m;
    m.id = "m";
    s.materials.push_back(m);
    EKBNode root = leaf("root");
    root.batches = {{"g", "m"}, {"g", ""}};
    std::vector<float> matrix;
    for (int i = 0; i < 16; i++)
        matrix.push_back((float)i);
    root.transformations = {{EKBFormat::TRANSFORM_MATRIX, constants(matrix)},
                            {EKBFormat::TRANSFORM_TRANSLATE, constants({1, 2, 3})}};
    EKBNode all = leaf("all");
    all.transformations = {{EKBFormat::TRANSFORM_LOOKAT, constants({0, 0, 5, 0, 0, 0, 0, 1, 0})},
                           {EKBFormat::TRANSFORM_ROTATE, constants({0, 0, 1, 90})},
                           {EKBFormat::TRANSFORM_SCALE, constants({2, 2, 2})},
                           {EKBFormat::TRANSFORM_SKEW, constants({1, 2, 3, 4, 5, 6, 7})},
                           {EKBFormat::TRANSFORM_TRANSLATE, constants({4, 5, 6})}};
    EKBNode grandchild = leaf("grandchild");
    all.children.push_back(grandchild);
    root.children = {all, leaf("second")};
    s.nodes = {root, leaf("other root")};

    SceneAsset* scene = load(s);
    NodeAsset* r = get<NodeAsset>(scene, ASSET_NODE, "root");
    EXPECT_EQ(str(r->name), "root name");
    ASSERT_EQ(r->getBatchCount(), 2u);
    EXPECT_EQ(r->getBatch(0).geometry, get<GeometryAsset>(scene, ASSET_GEOMETRY, "g"));
    EXPECT_EQ(r->getBatch(0).material, get<MaterialAsset>(scene, ASSET_MATERIAL, "m"));
    EXPECT_EQ(r->getBatch(1).material, nullptr);
    // Code 1 is a matrix of 16 components; the translation after it reads
    // its own 3.
    ASSERT_EQ(r->getTransformationCount(), 2u);
    EXPECT_EQ(r->getTransformation(0)->getType(), Transformation::TYPE_MATRIX);
    EXPECT_EQ(r->getTransformation(0)->getAnimation()->getComponentCount(), 16u);
    mat4 sampled = r->getTransformation(0)->sample(0);
    EXPECT_EQ(sampled.m[1], 4.0f);
    EXPECT_EQ(sampled.m[4], 1.0f);
    mat4 t;
    EXPECT_EQ(r->getTransformation(1)->sample(0), t.translation(1, 2, 3));

    NodeAsset* a = get<NodeAsset>(scene, ASSET_NODE, "all");
    const Transformation::Type types[] = {Transformation::TYPE_LOOKAT, Transformation::TYPE_ROTATE,
                                          Transformation::TYPE_SCALE, Transformation::TYPE_SKEW,
                                          Transformation::TYPE_TRANSLATE};
    ASSERT_EQ(a->getTransformationCount(), 5u);
    for (unsigned i = 0; i < 5; i++) {
        EXPECT_EQ(a->getTransformation(i)->getType(), types[i]);
        expectAnimation(a->getTransformation(i)->getAnimation(), all.transformations[i].animation);
    }

    // The tree: one root entry without a node, the file's roots below it.
    Tree<NodeAsset*>* top = scene->getTree(0);
    ASSERT_EQ(top->getChildCount(), 2u);
    EXPECT_EQ(top->getChild(0)->getData(), r);
    EXPECT_EQ(str(top->getChild(1)->getData()->id), "other root");
    Tree<NodeAsset*>* rt = top->getChild(0);
    ASSERT_EQ(rt->getChildCount(), 2u);
    EXPECT_EQ(rt->getChild(0)->getData(), a);
    EXPECT_EQ(str(rt->getChild(1)->getData()->id), "second");
    EXPECT_EQ(str(rt->getChild(0)->getChild(0)->getData()->id), "grandchild");
    // Each node is filed once its subtree is read: children first.
    const char* order[] = {"grandchild", "all", "second", "root", "other root"};
    ASSERT_EQ(scene->getAssetCount(ASSET_NODE), 5u);
    for (unsigned i = 0; i < 5; i++)
        EXPECT_EQ(str(scene->getAsset(ASSET_NODE, i)->id), order[i]);
}

TEST_F(EKBRoundTrip, RepeatedAndEmptyIdsKeepEveryObjectAlive) {
    EKBScene s;
    s.lights.push_back({"", "first light", "", 1, {}});
    s.lights.push_back({"", "second light", "target", 2, {}});
    EKBNode a = leaf("");
    a.name = "first";
    EKBNode b = leaf("");
    b.name = "second";
    b.lights = {""};
    EKBNode target = leaf("target");
    s.nodes = {a, b, target};
    SceneAsset* scene = load(s);
    EXPECT_EQ(scene->getAssetCount(ASSET_LIGHT), 1u);
    EXPECT_EQ(str(scene->getAsset(ASSET_LIGHT, String(""))->name), "first light");
    EXPECT_EQ(scene->getAssetCount(ASSET_NODE), 2u);
    Tree<NodeAsset*>* top = scene->getTree(0);
    ASSERT_EQ(top->getChildCount(), 3u);
    // The later node with an empty id is in the tree, alive.
    NodeAsset* second = top->getChild(1)->getData();
    EXPECT_EQ(str(second->name), "second");
    EXPECT_EQ(str(second->getLight(0)->name), "first light");
    EXPECT_EQ(second->getRefCount(), 1u);
    // Release the scene explicitly: nothing it loaded may be left over.
    proxy->unloadAsset(ASSET_SCENE, "s.EKB");
}

TEST_F(EKBRoundTrip, DescriptorWithSearchPaths) {
    EKBScene s;
    s.id = "pathed";
    writeFile("models/deep.EKB", EKBWriter::write(s));
    SceneAsset* scene = proxy->getSceneAsset("deep.EKB;maps;models");
    EXPECT_EQ(str(scene->id), "pathed");
    EXPECT_EQ(str(scene->descriptor), "deep.EKB");
    EXPECT_EQ(proxy->getSceneAsset("deep.EKB"), scene);
}

TEST_F(EKBRoundTrip, SearchPathsWithBracesAreRefusedNotNested) {
    EKBScene s;
    s.id = "braced";
    writeFile("a{b", EKBWriter::write(s));
    // Refused once, not rewritten into one search-path union inside another
    // per brace, which a descriptor of a few hundred braces made run for
    // minutes. The descriptor table has the other mixed forms.
    std::string report = messageOf([&] { proxy->getSceneAsset("a;b;c{d"); });
    EXPECT_NE(report.find("EKBLoader: Invalid scene descriptor: '{' or '}' with ';' search paths"), std::string::npos)
        << report;
    // Without search paths a brace is part of the file name.
    EXPECT_EQ(str(proxy->getSceneAsset("a{b")->id), "braced");
}

TEST_F(EKBRoundTrip, NestingAThousandLevelsLoadsOneMoreIsRefused) {
    auto nested = [](unsigned depth) {
        EKBScene s;
        EKBNode n = leaf("n" + std::to_string(depth - 1));
        for (unsigned d = depth - 1; d > 0; d--) {
            EKBNode parent = leaf("n" + std::to_string(d - 1));
            parent.children.push_back(std::move(n));
            n = std::move(parent);
        }
        s.nodes.push_back(std::move(n));
        return s;
    };
    SceneAsset* scene = load(nested(1000));
    EXPECT_EQ(scene->getAssetCount(ASSET_NODE), 1000u);
    EXPECT_EQ(loadFailure(nested(1001)), "EKB nodes nested deeper than 1000 levels");
}

TEST_F(EKBRoundTrip, ManySiblings) {
    EKBScene s;
    EKBNode parent = leaf("parent");
    for (int i = 0; i < 20000; i++)
        parent.children.push_back(leaf(""));
    s.nodes.push_back(parent);
    SceneAsset* scene = load(s);
    EXPECT_EQ(scene->getTree(0)->getFirstChild()->getChildCount(), 20000u);
}

TEST_F(EKBRoundTrip, ReleasingTheSceneLeavesProxyAssets) {
    EKBScene s;
    s.id = "r";
    s.bitmaps.push_back({"b", "", EKBFormat::BITMAP_EMBEDDED, "", QELTest::makePng(2, 2, QELTest::solid(2, 2, 1, 2, 3))});
    s.textures.push_back({"t", "", {"b"}});
    s.geometries.push_back(triangle("g"));
    SceneAsset* scene = load(s);
    Bitmap2DAsset* bitmap = get<Bitmap2DAsset>(scene, ASSET_BITMAP2D, "b");
    EXPECT_EQ(bitmap->getRefCount(), 2u) << "one reference with the proxy, one with the scene";
    unsigned aliveWithScene = ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount();
    proxy->unloadAsset(ASSET_SCENE, "s.EKB");
    EXPECT_LT(ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount(), aliveWithScene);
    EXPECT_EQ(bitmap->getRefCount(), 1u);
    EXPECT_EQ(proxy->getBitmap2DAsset("r.b"), bitmap);
    EXPECT_NE(proxy->getTexture2DAsset("r.b"), nullptr);
}

TEST_F(EKBRoundTrip, TextEndsAtItsFirstZeroByte) {
    EKBScene s;
    s.id = std::string("ab\0cd", 5);
    EKBNode n = leaf(std::string("node\0junk", 9));
    s.nodes.push_back(n);
    SceneAsset* scene = load(s);
    EXPECT_EQ(str(scene->id), "ab");
    EXPECT_EQ(scene->id.getLength(), 2u);
    EXPECT_EQ(str(scene->getAsset(ASSET_NODE, String("node"))->id), "node");
}

// The loader reads the file through a window of a few hundred KiB: fields
// and strings that straddle its edge, payloads larger than it, a string
// larger than it, and an embedded image after all that arrive whole and in
// place.
TEST_F(EKBRoundTrip, FieldsAndPayloadsAcrossTheReadWindowArriveWhole) {
    EKBScene s;
    s.id = "wide";
    const unsigned vertices = 100000; // 1.2 MB of positions
    std::vector<float> positions;
    for (unsigned v = 0; v < vertices; v++)
        positions.insert(positions.end(), {(float)v, (float)(v * 7 % 1001), -(float)v});
    EKBGeometry g;
    g.id = "big";
    g.vertexCount = vertices;
    g.streams.push_back(floatStream(POSITION, 3, positions));
    std::vector<uint16_t> indices;
    for (unsigned i = 0; i < 40000; i++)
        indices.push_back((uint16_t)(i * 31 % 65535));
    g.indexCount = (unsigned)indices.size();
    g.indices = EKBWriter::pack(indices);
    s.geometries.push_back(g);
    // Ids of 97 bytes: thousands of them cross the window's edge at every offset.
    std::vector<std::string> ids;
    for (int i = 0; i < 6000; i++) {
        ids.push_back("node-" + std::to_string(i) + std::string(97 - 5 - std::to_string(i).size(), 'x'));
        s.nodes.push_back(leaf(ids.back()));
    }
    EKBNode huge = leaf("huge");
    huge.name = std::string(700 * 1024, 'n');
    s.nodes.push_back(huge);
    s.bitmaps.push_back({"img", "", EKBFormat::BITMAP_EMBEDDED, "", QELTest::makePng(2, 2, QELTest::solid(2, 2, 4, 5, 6))});
    s.nodes.push_back(leaf("after the image"));

    SceneAsset* scene = load(s);
    GeometryAsset* geometry = get<GeometryAsset>(scene, ASSET_GEOMETRY, "big");
    ASSERT_EQ(geometry->getVertexBuffer(0)->getSizeInBytes(), vertices * 12);
    EXPECT_EQ(std::memcmp(geometry->getVertexBuffer(0)->getDataPtr(), positions.data(), vertices * 12), 0);
    ASSERT_EQ(geometry->getIndexBuffer()->getSizeInBytes(), indices.size() * 2);
    EXPECT_EQ(std::memcmp(geometry->getIndexBuffer()->getDataPtr(), indices.data(), indices.size() * 2), 0);
    for (const std::string& id : ids)
        ASSERT_EQ(str(scene->getAsset(ASSET_NODE, String(id.c_str()))->id), id);
    Asset* big = scene->getAsset(ASSET_NODE, String("huge"));
    EXPECT_EQ(big->name.getLength(), 700u * 1024);
    EXPECT_EQ(big->name.getChar(700 * 1024 - 1), 'n');
    const unsigned char* pixels =
        (const unsigned char*)get<Bitmap2DAsset>(scene, ASSET_BITMAP2D, "img")->getPixels();
    EXPECT_EQ(pixels[0], 4);
    EXPECT_EQ(str(scene->getAsset(ASSET_NODE, String("after the image"))->id), "after the image");
}
