/*
 * Builds a SceneAsset from an EKB stream. After the magic, version and names, the sections come in
 * a fixed order: geometries, lights, cameras, bitmaps, 2D textures, cube textures, shaders,
 * programs, materials, then nodes. Later records refer to earlier ones by id through the scene, so
 * reordering the reads breaks those lookups, and light and camera targets wait until every node
 * exists. An optional extension block then adds up-axis, skin and morph records. Counts are
 * checked against the bytes left before anything is allocated for them, and each reader returns
 * one reference that keep hands to the scene.
 */
#include "qel/assets/loaders/ekb_loader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "assets/descriptor.h"
#include "assets/loaders/ekb_index_check.h"
#include "assets/loaders/ekb_reader.h"
#include "qel/assets/bezier_controller.h"
#include "qel/assets/bitmap2d_asset.h"
#include "qel/assets/constant_controller.h"
#include "qel/assets/linear_controller.h"
#include "qel/assets/loaders/ekb_format.h"
#include "qel/assets/loaders/embedded_data_input_stream.h"
#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"

namespace QEL {

namespace {

// Smallest encodings, to bound a count by the bytes left before anything
// is allocated for it.
const unsigned MIN_STREAM = 16;
// The smallest channel: a 4-byte controller type and one 4-byte value or key count.
const unsigned MIN_CHANNEL = 8;
const unsigned MIN_ATTRIBUTE = 8;
const unsigned MIN_ID = 4;
const unsigned MIN_PAIR = 8;
const unsigned MIN_TRANSFORMATION = 4;
const unsigned MIN_NODE = 28;
const unsigned MIN_RECORD = 8;
// The most streams a geometry may have; readGeometry refuses more.
const unsigned MAX_STREAMS = 16;

// String(int) would show a large file value as negative.
String decimal(unsigned value) {
    // Ten digits and a terminator cover every 32-bit value.
    char text[12];
    std::snprintf(text, sizeof text, "%u", value);
    return String(text);
}

template <class T> T* as(Asset* asset, int type, String id) {
    // The dynamic_cast refuses an asset of another class filed under the expected id. The message
    // names the type that was expected and the class that was found.
    T* result = dynamic_cast<T*>(asset);
    if (!result)
        throw Exception("The " + Asset::textOfType(type) + " asset '" + id + "' is a " + asset->getClassName());
    return result;
}

// Vertex buffers held while a geometry is built.
struct BufferList {
    // Each buffer here carries the reference adopt returned. The destructor gives them up whether
    // readGeometry ends in a geometry or an exception, and GeometryAsset takes references of its
    // own.
    Array<GeometryBuffer*> buffers;
    ~BufferList() {
        for (unsigned i = 0; i < buffers.getSize(); i++)
            buffers[i]->release();
    }
};

class SceneBuilder {
public:
    // The context is the proxy's, so every buffer, texture, shader and program is created on it.
    SceneBuilder(InputStream* stream, Proxy* p, SceneAsset* s)
        : in(stream), proxy(p), context(p->getContext()), scene(s) {}

    void readVersionAndName() {
        // The loader has already read the magic, so the version is the next 32-bit value.
        if (in.u32("version") != EKBFormat::VERSION)
            throw Exception("Wrong EKB version number");
        scene->id = in.str("scene id");
        scene->name = in.str("scene name");
    }
    void readSections();
    void readExtensions();

private:
    // What is left of a record that ends where `after` bytes of the file
    // remain.
    unsigned long long bytesBefore(unsigned after) const {
        // With 100 bytes left in the file and a record that ends where 40 remain, 60 belong to the
        // record; past that end the result is 0.
        return in.remaining() > after ? in.remaining() - after : 0;
    }
    void readSkins(unsigned after);
    void readMorphs(unsigned after);
    template <class T> void keep(T* asset) {
        // held takes over the reference the reader returned and gives it up at the end of the
        // scope, also when addAsset throws.
        Managed<T> held(asset);
        scene->addAsset(asset);
    }
    template <class T> T* lookup(int type, String id) { return as<T>(scene->getAsset(type, id), type, id); }
    // Compares ids one by one. A missing id gives null, which lets readMaterial fall back on cube
    // textures.
    Asset* find(int type, String id) {
        for (unsigned i = 0, n = scene->getAssetCount(type); i < n; i++) {
            Asset* a = scene->getAsset(type, i);
            if (a->id == id)
                return a;
        }
        return nullptr;
    }

    Animation* readAnimation(unsigned components);
    Attribute* readAttribute();
    void readAttributes(AttributeContainerAsset* container);
    GeometryAsset* readGeometry();
    LightAsset* readLight();
    CameraAsset* readCamera();
    Bitmap2DAsset* readBitmap();
    Texture2DAsset* readTexture2D();
    TextureCubeAsset* readTextureCube();
    ShaderAsset* readShader();
    ProgramAsset* readProgram();
    MaterialAsset* readMaterial();
    NodeAsset* readNodeHead(unsigned& childCount);
    void readNodes(Tree<NodeAsset*>* root);

    EKBReader in;
    Proxy* proxy;
    Context* context;
    SceneAsset* scene;
    // Targets are node ids, resolved once every node is read. The scene
    // keeps every light and camera alive, also those of a repeated id.
    std::vector<std::pair<LightAsset*, String>> lightTargets;
    std::vector<std::pair<CameraAsset*, String>> cameraTargets;
};

// Every channel takes at least MIN_CHANNEL bytes, so a component count the rest of the file could
// not hold is refused before Animation::create. Managed frees the animation if a read throws, and
// the addRef before the return leaves the caller one reference once Managed gives up its own. The
// other readers return their records the same way.
Animation* SceneBuilder::readAnimation(unsigned components) {
    if ((unsigned long long)components * MIN_CHANNEL > in.remaining())
        throw Exception("EKB animation larger than the rest of the file allows");
    Managed<Animation> animation(Animation::create(components));
    for (unsigned c = 0; c < components; c++) {
        unsigned kind = in.u32("controllerType");
        if (kind == EKBFormat::CONTROLLER_CONSTANT) {
            animation->setComponentController(c, ConstantController::create(in.f32("constant value")));
        } else if (kind == EKBFormat::CONTROLLER_BEZIER) {
            // A Bezier key takes 24 bytes: a time, a value and two tangents of two floats each.
            unsigned keys = in.count("Bezier keyCount", 24);
            BezierController* b = BezierController::create(keys);
            animation->setComponentController(c, b);
            for (unsigned k = 0; k < keys; k++) {
                b->setKeyframeTime(k, in.f32("Bezier key time"));
                b->setKeyframeValue(k, in.f32("Bezier key value"));
                // The tangent components go into locals first because C++ evaluates function
                // arguments in no set order, which could swap x and y.
                float inX = in.f32("Bezier in-tangent x");
                float inY = in.f32("Bezier in-tangent y");
                b->setKeyframeInTangent(k, inX, inY);
                float outX = in.f32("Bezier out-tangent x");
                float outY = in.f32("Bezier out-tangent y");
                b->setKeyframeOutTangent(k, outX, outY);
            }
        } else if (kind == EKBFormat::CONTROLLER_LINEAR) {
            // A linear key takes 8 bytes: a time and a value.
            unsigned keys = in.count("linear keyCount", 8);
            LinearController* l = LinearController::create(keys);
            animation->setComponentController(c, l);
            for (unsigned k = 0; k < keys; k++) {
                l->setKeyframeTime(k, in.f32("linear key time"));
                l->setKeyframeValue(k, in.f32("linear key value"));
            }
        } else {
            throw Exception("Unknown animation type (corrupt EKB file or out of memory)");
        }
    }
    animation->addRef();
    return animation;
}

Attribute* SceneBuilder::readAttribute() {
    String name = in.str("attribute name");
    unsigned components = in.u32("attribute components");
    Managed<Attribute> attribute(Attribute::create(components));
    attribute->name = name;
    Managed<Animation> animation(readAnimation(components));
    attribute->setAnimation(animation);
    attribute->addRef();
    return attribute;
}

void SceneBuilder::readAttributes(AttributeContainerAsset* container) {
    unsigned n = in.count("attributeCount", MIN_ATTRIBUTE);
    for (unsigned i = 0; i < n; i++) {
        Managed<Attribute> attribute(readAttribute());
        container->addAttribute(attribute);
    }
}

GeometryAsset* SceneBuilder::readGeometry() {
    // The record holds an id, a name, the primitive code, the vertex count and the stream count.
    // Each stream's description and data follow, then the index format, the index count and the
    // indices.
    String id = in.str("geometry id");
    String name = in.str("geometry name");
    unsigned primitiveCode = in.u32("primitiveType");
    unsigned vertexCount = in.u32("vertexCount");
    unsigned streamCount = in.count("streamCount", MIN_STREAM);
    if (streamCount > MAX_STREAMS)
        throw Exception("Too many vertex streams in EKB geometry");

    BufferList vertexBuffers;
    std::vector<VertexElement> elements;
    Map<Semantic, vec4> scales, bias;
    for (unsigned s = 0; s < streamCount; s++) {
        unsigned components = in.u32("stream components");
        unsigned semantic = in.u32("stream semantic");
        // Semantic codes run from 0 to 31.
        if (semantic > 31)
            throw Exception("Unknown semantic");
        unsigned dataType = in.u32("stream dataType");
        unsigned mode = in.u32("stream mode");
        // Checked before the scale and bias are read into their vectors, with
        // the vertex declaration's own message for what it refuses too.
        if (components > 4)
            throw Exception("A vertex element can not have more than 4 components");
        if (components < 1)
            throw Exception("Invalid component count in EKB vertex stream");
        const unsigned width = EKBFormat::widthOfDataType(dataType);
        if (width == 0)
            throw Exception("Unknown attribute data type");
        // Only scale-bias streams carry these values, one scale and one bias per component; the
        // rest of each vec4 stays at its default.
        if (mode == EKBFormat::MODE_SCALE_BIAS) {
            vec4 scale, offset;
            for (unsigned c = 0; c < components; c++)
                ((float*)scale)[c] = in.f32("stream scale");
            for (unsigned c = 0; c < components; c++)
                ((float*)offset)[c] = in.f32("stream bias");
            scales[(Semantic)semantic] = scale;
            bias[(Semantic)semantic] = offset;
        }
        // The size is computed in 64 bits. A float stream of 3 components over 1000 vertices is
        // 4*3*1000 = 12000 bytes with a stride of 12, and a size past the bytes left is refused
        // before any allocation.
        const unsigned long long size = (unsigned long long)width * components * vertexCount;
        if (size > in.remaining())
            throw Exception("EKB vertex stream larger than the rest of the file");
        // A geometry without vertices has no buffers (a buffer of size 0 is
        // refused) and draws nothing.
        if (vertexCount > 0) {
            // Read straight into the bytes the buffer keeps.
            std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size]);
            if (!data) {
                // The message depends on the data type; every code up to DATA_FLOAT gets the first
                // one.
                if (dataType <= EKBFormat::DATA_FLOAT)
                    throw Exception("Out of memory when allocating attribute arrays");
                if (dataType == EKBFormat::DATA_UNSIGNED_BYTE)
                    throw Exception("Out of memory when allocating UByte attribute array");
                if (dataType == EKBFormat::DATA_UNSIGNED_SHORT)
                    throw Exception("Out of memory when allocating UShort attribute array");
                throw Exception("Out of memory when allocating UInt attribute array");
            }
            in.bytes(data.get(), (unsigned)size, "stream data");
            // Each stream gets a buffer of its own, so every element has offset 0 and its stream
            // number s.
            vertexBuffers.buffers.add(GeometryBuffer::adopt(context, GL_ARRAY_BUFFER, (unsigned)size,
                                                            width * components, data.release()));
        }
        // The element is added even with no vertices, when stream s has no buffer.
        elements.push_back(VertexElement{(Semantic)semantic, EKBFormat::renderingTypeOfDataType(dataType), components,
                                         0, s, mode == EKBFormat::MODE_NORMALIZED});
    }

    // Whatever passes these checks goes to largestIndex, which reads indices of 1 or 2 bytes.
    unsigned indexFormat = in.u32("indexFormat");
    if (indexFormat == EKBFormat::DATA_FIXED)
        throw Exception("32 bit indices are not supported by OpenGLES");
    if (indexFormat == EKBFormat::DATA_FLOAT || indexFormat >= EKBFormat::DATA_UNSIGNED_INT)
        throw Exception("Unknown index format");
    const unsigned indexWidth = EKBFormat::widthOfDataType(indexFormat);
    unsigned indexCount = in.u32("indexCount");
    // The byte count is computed in 64 bits and must fit in the bytes left.
    const unsigned long long indexBytes = (unsigned long long)indexCount * indexWidth;
    if (indexBytes > in.remaining())
        throw Exception("EKB index data larger than the rest of the file");
    // The lambda reads the indices and checks that each one names an existing vertex. With 4
    // vertices an index of 4 is refused, and with no vertices any index is.
    auto makeIndexBuffer = [&]() -> GeometryBuffer* {
        std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[indexBytes]);
        if (!data)
            throw Exception("Out of memory when allocating index array");
        in.bytes(data.get(), (unsigned)indexBytes, "indices");
        // The driver does not check indices against the vertex buffers.
        if (largestIndex(data.get(), indexCount, indexWidth) >= vertexCount)
            throw Exception("EKB geometry index beyond its vertices");
        return GeometryBuffer::adopt(context, GL_ELEMENT_ARRAY_BUFFER, (unsigned)indexBytes, indexWidth,
                                     data.release());
    };
    // An index count of 0 gets no index buffer (a buffer of size 0 is
    // refused); its primitive count is 0 as well.
    Managed<GeometryBuffer> indexBuffer(indexCount > 0 ? makeIndexBuffer() : nullptr);

    GLenum drawingMode;
    unsigned primitiveCount;
    // The primitive count comes from the index count, so a geometry without indices gets 0
    // primitives and draw skips it.
    EKBFormat::primitiveOf(primitiveCode, indexCount, drawingMode, primitiveCount);
    Managed<VertexDeclaration> declaration(
        context->createVertexDeclaration(elements.empty() ? nullptr : elements.data(), (unsigned)elements.size()));
    // GeometryAsset takes its own references to the buffers, the declaration and the context. The
    // Managed holds and BufferList give up the builder's references when this function returns,
    // and the geometry goes back with its creation reference for keep.
    GeometryAsset* geometry = GeometryAsset::create(context, vertexBuffers.buffers, indexBuffer, declaration, scales, bias,
                                                    vertexCount, primitiveCount, drawingMode);
    geometry->id = id;
    geometry->name = name;
    return geometry;
}

LightAsset* SceneBuilder::readLight() {
    Managed<LightAsset> light(LightAsset::create());
    light->id = in.str("light id");
    light->name = in.str("light name");
    String target = in.str("light targetNode");
    unsigned type = in.u32("lightType");
    // Codes above SPOT are refused, and the rest cast directly to LightType.
    if (type > SPOT)
        throw Exception("Unknown light type");
    light->setLightType((LightType)type);
    readAttributes(light);
    // The target id is stored as text and resolved after the node section; the pointer in the pair
    // carries no reference of its own.
    lightTargets.push_back({light, target});
    light->addRef();
    return light;
}

CameraAsset* SceneBuilder::readCamera() {
    Managed<CameraAsset> camera(CameraAsset::create());
    camera->id = in.str("camera id");
    camera->name = in.str("camera name");
    String target = in.str("camera targetNode");
    readAttributes(camera);
    cameraTargets.push_back({camera, target});
    camera->addRef();
    return camera;
}

Bitmap2DAsset* SceneBuilder::readBitmap() {
    String id = in.str("bitmap id");
    String name = in.str("bitmap name");
    unsigned source = in.u32("bitmap source");
    Bitmap2DAsset* bitmap = nullptr;
    // An external bitmap is loaded through the proxy by its descriptor. An embedded one is decoded
    // by the proxy from a window on this stream.
    if (source == EKBFormat::BITMAP_EXTERNAL) {
        String descriptor = in.str("bitmap descriptor");
        bitmap = as<Bitmap2DAsset>(proxy->getAsset(ASSET_BITMAP2D, descriptor), ASSET_BITMAP2D, descriptor);
    } else if (source == EKBFormat::BITMAP_EMBEDDED) {
        unsigned size = in.u32("embedded bitmap size");
        if (size > in.remaining())
            throw Exception("EKB embedded bitmap larger than the rest of the file");
        // The window ends at start plus size, and size is at most the bytes left.
        const unsigned start = in.position();
        const unsigned end = start + size;
        // The descriptor holds the scene id, so that two scenes embedding
        // the same bitmap id keep separate bitmaps.
        String descriptor = scene->id + "." + id;
        Managed<EmbeddedDataInputStream> window(new EmbeddedDataInputStream(in.handOver(), end));
        try {
            bitmap = as<Bitmap2DAsset>(proxy->getAsset(ASSET_BITMAP2D, window, descriptor), ASSET_BITMAP2D,
                                       descriptor);
        } catch (...) {
            // The reader moves to the image's end before the exception leaves, just as it does
            // after a successful load.
            in.seek(end);
            throw;
        }
        // Where the decoder stopped, or the start when the proxy's cache
        // answered: the next record begins after the image either way.
        in.seek(end);
    } else {
        throw Exception("Unknown Bitmap2D source type");
    }
    // The id and name from the file replace those of the asset the proxy returned.
    bitmap->addRef();
    bitmap->id = id;
    bitmap->name = name;
    return bitmap;
}

Texture2DAsset* SceneBuilder::readTexture2D() {
    String id = in.str("texture id");
    String name = in.str("texture name");
    // Each level is a bitmap id of at least MIN_ID bytes.
    unsigned levels = in.count("texture mipCount", MIN_ID);
    if (levels == 0)
        throw Exception("Invalid EKB texture: No mip levels");
    Array<String> bitmaps;
    bitmaps.reserve(levels);
    // Each level names a bitmap read earlier in this scene. Its proxy descriptor, not its scene
    // id, goes into the texture descriptor, as in "wall0.png;wall1.png" for two levels.
    for (unsigned i = 0; i < levels; i++)
        bitmaps.add(lookup<Bitmap2DAsset>(ASSET_BITMAP2D, in.str("texture level"))->descriptor);
    String descriptor = joinTextureLevels(bitmaps);
    // The proxy supplies the texture for the joined descriptor.
    Texture2DAsset* texture =
        as<Texture2DAsset>(proxy->getAsset(ASSET_TEXTURE2D, descriptor), ASSET_TEXTURE2D, descriptor);
    texture->addRef();
    texture->id = id;
    texture->name = name;
    return texture;
}

TextureCubeAsset* SceneBuilder::readTextureCube() {
    String id = in.str("cube texture id");
    String name = in.str("cube texture name");
    Managed<TextureCube> cube(context->createTextureCube());
    for (unsigned face = 0; face < 6; face++) {
        // Faces follow GL's order starting from +X, one target for each face number.
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        unsigned levels = in.count("cube face mipCount", MIN_ID);
        for (unsigned level = 0; level < levels; level++) {
            Bitmap2DAsset* b = lookup<Bitmap2DAsset>(ASSET_BITMAP2D, in.str("cube face level"));
            // Levels before the last are set as given, and the last one goes to buildMipmaps at
            // its own level. With one level only buildMipmaps runs, at level 0; a face with 0
            // levels gets no data.
            if (level + 1 < levels)
                cube->setData(target, level, b->getWidth(), b->getHeight(), b->getPixelFormat(), b->getPixels());
            else
                cube->buildMipmaps(target, level, b->getWidth(), b->getHeight(), b->getPixelFormat(),
                                   b->getPixels());
        }
    }
    TextureCubeAsset* asset = TextureCubeAsset::create(cube);
    asset->id = id;
    asset->name = name;
    return asset;
}

ShaderAsset* SceneBuilder::readShader() {
    String id = in.str("shader id");
    String name = in.str("shader name");
    unsigned shaderType = in.u32("shaderType");
    unsigned location = in.u32("shader sourceLocation");
    // Codes above SOURCE_INLINE are refused. With SOURCE_DESCRIPTOR the source is a text
    // descriptor for the proxy; with any other accepted code the source is the shader text itself.
    if (location > EKBFormat::SOURCE_INLINE)
        throw Exception("Invalid shader source location");
    String source = in.str("shader source");
    TextAsset* text;
    if (location == EKBFormat::SOURCE_DESCRIPTOR) {
        text = as<TextAsset>(proxy->getAsset(ASSET_TEXT, source), ASSET_TEXT, source);
        // The addRef gives this function a reference of its own, so heldText releases one in
        // either branch, as it does for the one TextAsset::create returns.
        text->addRef();
    } else {
        text = TextAsset::create(source);
    }
    Managed<TextAsset> heldText(text);
    GLenum kind;
    // Only vertex and fragment shaders are built.
    if (shaderType == EKBFormat::SHADER_VERTEX)
        kind = GL_VERTEX_SHADER;
    else if (shaderType == EKBFormat::SHADER_FRAGMENT)
        kind = GL_FRAGMENT_SHADER;
    else if (shaderType == EKBFormat::SHADER_GEOMETRY)
        throw Exception("Geometry shaders are not supported");
    else
        throw Exception("Unknown shader type");
    Managed<Shader> shader(context->createShader(kind, text->getString()));
    ShaderAsset* asset = ShaderAsset::create(shader, text);
    asset->id = id;
    asset->name = name;
    return asset;
}

ProgramAsset* SceneBuilder::readProgram() {
    String id = in.str("program id");
    String name = in.str("program name");
    String vertexId = in.str("program vertexShader");
    String fragmentId = in.str("program fragmentShader");
    // A fifth string is read and ignored, so the next record starts at the right place.
    in.str("program extra");
    // The vertex and fragment shaders are looked up under their own asset types.
    ShaderAsset* vertex = lookup<ShaderAsset>(ASSET_VERTEX_SHADER, vertexId);
    ShaderAsset* fragment = lookup<ShaderAsset>(ASSET_FRAGMENT_SHADER, fragmentId);
    Managed<Program> program(context->createProgram(vertex->getShader(), fragment->getShader()));
    ProgramAsset* asset = ProgramAsset::create(program, vertex, fragment);
    asset->id = id;
    asset->name = name;
    return asset;
}

MaterialAsset* SceneBuilder::readMaterial() {
    Managed<MaterialAsset> material(MaterialAsset::create());
    material->id = in.str("material id");
    material->name = in.str("material name");
    unsigned maps = in.count("material mapCount", MIN_PAIR);
    for (unsigned i = 0; i < maps; i++) {
        String mapName = in.str("material map name");
        String textureId = in.str("material map texture");
        // A map's texture id is tried among 2D textures first, then among cube textures; any error
        // message uses the found asset's own type.
        Asset* texture = find(ASSET_TEXTURE2D, textureId);
        if (!texture)
            texture = scene->getAsset(ASSET_TEXTURE_CUBE, textureId);
        material->addMap(mapName, as<TextureAsset>(texture, texture->getType(), textureId));
    }
    readAttributes(material);
    String programId = in.str("material program");
    // An empty program id leaves the material without a program.
    if (programId.getLength() > 0)
        material->setProgramAsset(lookup<ProgramAsset>(ASSET_PROGRAM, programId));
    material->addRef();
    return material;
}

NodeAsset* SceneBuilder::readNodeHead(unsigned& childCount) {
    Managed<NodeAsset> node(NodeAsset::create());
    node->id = in.str("node id");
    node->name = in.str("node name");
    // A batch is two ids of at least 4 bytes each.
    unsigned batches = in.count("node batchCount", MIN_PAIR);
    for (unsigned i = 0; i < batches; i++) {
        String geometryId = in.str("batch geometry");
        String materialId = in.str("batch material");
        // An empty geometry or material id gives a batch with null in that place.
        GeometryAsset* geometry =
            geometryId.getLength() ? lookup<GeometryAsset>(ASSET_GEOMETRY, geometryId) : nullptr;
        MaterialAsset* material =
            materialId.getLength() ? lookup<MaterialAsset>(ASSET_MATERIAL, materialId) : nullptr;
        node->addBatch(geometry, material);
    }
    unsigned lights = in.count("node lightCount", MIN_ID);
    for (unsigned i = 0; i < lights; i++)
        node->addLight(lookup<LightAsset>(ASSET_LIGHT, in.str("node light")));
    unsigned cameras = in.count("node cameraCount", MIN_ID);
    for (unsigned i = 0; i < cameras; i++)
        node->addCamera(lookup<CameraAsset>(ASSET_CAMERA, in.str("node camera")));
    unsigned transformations = in.count("node transformationCount", MIN_TRANSFORMATION);
    for (unsigned i = 0; i < transformations; i++) {
        Transformation::Type type = EKBFormat::transformationTypeOf(in.u32("transformation code"));
        // The transformation type fixes how many animated components are read.
        Managed<Animation> animation(readAnimation(Transformation::componentCountOf(type)));
        Managed<Transformation> transformation(Transformation::create(type, animation));
        node->addTransformation(transformation);
    }
    // The count is bounded by MIN_NODE, the fewest bytes a node takes.
    childCount = in.count("node childCount", MIN_NODE);
    node->addRef();
    return node;
}

// Depth first without recursion. A node is filed in the scene once its
// whole subtree is read, children before their parent; until then the
// pending list holds it.
void SceneBuilder::readNodes(Tree<NodeAsset*>* root) {
    // A node still waiting for childrenLeft children. entry is its place in the tree and lastChild
    // the end of its child list, so each append takes constant time.
    struct Pending {
        NodeAsset* node;
        Tree<NodeAsset*>* entry;
        Tree<NodeAsset*>* lastChild;
        unsigned childrenLeft;
    };
    std::vector<Pending> pending;
    Tree<NodeAsset*>* lastRoot = nullptr;
    // For the top level, lastRoot does the job of lastChild.
    unsigned rootsLeft = in.count("node count", MIN_NODE);
    try {
        for (;;) {
            Tree<NodeAsset*>* parent;
            Tree<NodeAsset*>** last;
            // Take one root A with leaf children B and C. A is read and pushed with 2 children,
            // then B and C are read and kept as leaves. A's count is then 0, so it is popped and
            // kept, and the empty stack with no roots left ends the loop. The scene gets B, C, A
            // in that order.
            if (pending.empty()) {
                if (rootsLeft == 0)
                    break;
                rootsLeft--;
                parent = root;
                last = &lastRoot;
            } else {
                Pending& top = pending.back();
                if (top.childrenLeft == 0) {
                    NodeAsset* done = top.node;
                    pending.pop_back();
                    keep(done);
                    continue;
                }
                top.childrenLeft--;
                parent = top.entry;
                last = &top.lastChild;
            }
            // pending holds the ancestors of the node about to be read, so its size is that node's
            // depth; the limit is EKBLoader::MAX_NODE_DEPTH.
            if (pending.size() >= EKBLoader::MAX_NODE_DEPTH)
                throw Exception("EKB nodes nested deeper than 1000 levels");
            unsigned children = 0;
            NodeAsset* node = readNodeHead(children);
            // Appended at the remembered end: Tree::addChild walks the
            // sibling list, which a node of many children makes quadratic.
            Tree<NodeAsset*>* entry = new Tree<NodeAsset*>(node);
            if (*last)
                (*last)->nextSibling = entry;
            else
                parent->firstChild = entry;
            *last = entry;
            if (children == 0)
                keep(node);
            else
                pending.push_back(Pending{node, entry, nullptr, children});
        }
    } catch (...) {
        // Only the pending nodes still hold the reference readNodeHead returned; nodes already
        // kept belong to the scene.
        for (Pending& p : pending)
            p.node->release();
        throw;
    }
}

void SceneBuilder::readSections() {
    // Each record takes at least MIN_RECORD bytes.
    unsigned n = in.count("geometry count", MIN_RECORD);
    for (unsigned i = 0; i < n; i++)
        keep(readGeometry());
    n = in.count("light count", MIN_RECORD);
    for (unsigned i = 0; i < n; i++)
        keep(readLight());
    n = in.count("camera count", MIN_RECORD);
    for (unsigned i = 0; i < n; i++)
        keep(readCamera());
    n = in.count("bitmap count", MIN_RECORD);
    for (unsigned i = 0; i < n; i++)
        keep(readBitmap());
    n = in.count("2D texture count", MIN_RECORD);
    for (unsigned i = 0; i < n; i++)
        keep(readTexture2D());
    n = in.count("cube texture count", MIN_RECORD);
    for (unsigned i = 0; i < n; i++)
        keep(readTextureCube());
    n = in.count("shader count", MIN_RECORD);
    for (unsigned i = 0; i < n; i++)
        keep(readShader());
    n = in.count("program count", MIN_RECORD);
    for (unsigned i = 0; i < n; i++)
        keep(readProgram());
    n = in.count("material count", MIN_RECORD);
    for (unsigned i = 0; i < n; i++)
        keep(readMaterial());

    // The unique_ptr gives up the tree only after addTree returns, so a throw from readNodes or
    // addTree still deletes the root.
    std::unique_ptr<Tree<NodeAsset*>> root(new Tree<NodeAsset*>());
    readNodes(root.get());
    scene->addTree(root.get());
    root.release();

    // This runs after the node section because a target may be any node. An empty id means no
    // target.
    for (auto& t : lightTargets)
        if (t.second.getLength() > 0)
            t.first->setTargetNode(lookup<NodeAsset>(ASSET_NODE, t.second));
    for (auto& t : cameraTargets)
        if (t.second.getLength() > 0)
            t.first->setTargetNode(lookup<NodeAsset>(ASSET_NODE, t.second));
}

// Where a skinned geometry's vertices name their joints: unsigned bytes,
// each below the skin's joint count, so that no draw reads a palette entry
// the skin does not fill.
void checkJointIndices(GeometryAsset* geometry, unsigned joints, const String& id) {
    // Both blend elements must exist, but only the indices are read.
    const VertexElement* e = geometry->findElement(BLENDINDICES);
    if (!e || !geometry->findElement(BLENDWEIGHTS))
        throw Exception("EKB skin of geometry '" + id + "': the geometry has no BLENDINDICES and BLENDWEIGHTS");
    if (e->type != GL_UNSIGNED_BYTE)
        throw Exception("EKB skin of geometry '" + id + "': its BLENDINDICES are not unsigned bytes");
    // With 3 joints, a vertex that names joint 3 is refused.
    for (unsigned v = 0; v < geometry->getVertexCount(); v++) {
        // A file's streams hold every vertex; the check keeps to the buffer all the same.
        const unsigned char* vertex = geometry->elementBytes(*e, v, e->components);
        // A null vertex, one whose bytes lie outside its buffer, ends the inner loop at once.
        for (unsigned c = 0; vertex && c < e->components; c++)
            if (vertex[c] >= joints)
                throw Exception("EKB skin of geometry '" + id + "' has " + decimal(joints) + " joints; vertex " +
                                decimal(v) + " names joint " + decimal(vertex[c]));
    }
}

// A SKIN record, up to where `after` bytes of the file are left: skins of
// geometries by their joints' nodes.
void SceneBuilder::readSkins(unsigned after) {
    auto left = [&]() { return bytesBefore(after); };
    // Both the skin count and the joint count are bounded by what is left of this record, not of
    // the file.
    const unsigned count = in.u32("skin count");
    // Each skin takes a geometry id and a joint count at least.
    if ((unsigned long long)count * 8 > left())
        throw Exception("EKB skin record holds more skins than its length allows");
    for (unsigned s = 0; s < count; s++) {
        const String id = in.str("skin geometry id");
        Skin skin;
        skin.geometry = lookup<GeometryAsset>(ASSET_GEOMETRY, id);
        const unsigned joints = in.u32("skin joint count");
        // A skin with zero joints or with more than Skin::MAX_JOINTS is refused.
        if (joints == 0 || joints > Skin::MAX_JOINTS)
            throw Exception("EKB skin of geometry '" + id + "' has " + decimal(joints) + " joints; a skin takes 1 to " +
                            decimal(Skin::MAX_JOINTS));
        // A node id and a matrix: 68 bytes a joint at least.
        if ((unsigned long long)joints * 68 > left())
            throw Exception("EKB skin record holds more joints than its length allows");
        for (unsigned j = 0; j < joints; j++) {
            skin.joints.push_back(lookup<NodeAsset>(ASSET_NODE, in.str("joint node id")));
            float m[16];
            for (float& f : m)
                f = in.f32("inverse bind matrix");
            // The 16 floats go to mat4 in file order.
            skin.inverseBind.push_back(mat4(m));
        }
        // The check runs once all the joints are read and before the skin reaches the scene.
        checkJointIndices(skin.geometry, joints, id);
        scene->addSkin(skin);
    }
}

// A MRPH record, up to where `after` bytes of the file are left: morph
// targets of geometries with their weights.
void SceneBuilder::readMorphs(unsigned after) {
    auto left = [&]() { return bytesBefore(after); };
    const unsigned count = in.u32("morph count");
    // Each morph takes a geometry id, a target count and flags at least.
    if ((unsigned long long)count * 12 > left())
        throw Exception("EKB morph record holds more morphs than its length allows");
    for (unsigned m = 0; m < count; m++) {
        const String id = in.str("morph geometry id");
        GeometryAsset* geometry = lookup<GeometryAsset>(ASSET_GEOMETRY, id);
        const unsigned targets = in.u32("morph target count");
        const unsigned flags = in.u32("morph flags");
        // Any set bit other than MORPH_NORMALS is refused.
        if (flags & ~(unsigned)EKBFormat::MORPH_NORMALS)
            throw Exception("Unknown EKB morph flags " + decimal(flags));
        if (targets == 0)
            throw Exception("EKB morph of geometry '" + id + "' has no targets");
        // For 2 targets over 100 vertices with normals there are 600 floats and 4800 bytes of
        // deltas, and 16 more bytes for the weight channels must also fit in the record.
        const unsigned long long floats = (unsigned long long)targets * geometry->getVertexCount() * 3;
        const unsigned long long bytes = floats * 4 * ((flags & EKBFormat::MORPH_NORMALS) ? 2 : 1);
        // The deltas and a weight channel of 8 bytes a target at least.
        if (bytes + (unsigned long long)targets * MIN_CHANNEL > left())
            throw Exception("EKB morph record holds more target data than its length allows");
        std::vector<float> positions((size_t)floats), normals;
        if (flags & EKBFormat::MORPH_NORMALS)
            normals.resize((size_t)floats);
        const size_t perTarget = (size_t)geometry->getVertexCount() * 3;
        // Each target stores all of its position deltas, then its normal deltas when present; both
        // vectors are laid out one target after another.
        for (unsigned t = 0; t < targets; t++) {
            for (size_t i = 0; i < perTarget; i++)
                positions[t * perTarget + i] = in.f32("morph position delta");
            for (size_t i = 0; i < perTarget && !normals.empty(); i++)
                normals[t * perTarget + i] = in.f32("morph normal delta");
        }
        // One weight channel per target.
        Animation* weights = readAnimation(targets);
        try {
            // An exception from the Morph constructor is rethrown with the geometry id in front of
            // its message.
            scene->addMorph(new Morph(geometry, weights, std::move(positions), std::move(normals)));
        } catch (const Exception& e) {
            throw Exception("EKB morph of geometry '" + id + "': " + e.getMessage());
        }
    }
}

// The block after the node section. Trailing bytes that do not begin with
// its whole magic stay ignored, as they always were; after the magic the
// block must be whole and readable.
void SceneBuilder::readExtensions() {
    char magic[sizeof EKBFormat::EXTENSION_MAGIC];
    // Too few bytes for the magic, or different bytes, end the scene without extensions; the bytes
    // read for a mismatched magic are not put back.
    if (in.remaining() < sizeof magic)
        return;
    in.bytes(magic, sizeof magic, "extension block magic");
    if (std::memcmp(magic, EKBFormat::EXTENSION_MAGIC, sizeof magic) != 0)
        return;
    SceneFileExtensions block;
    block.present = true;
    block.version = in.u32("extension block version");
    if (block.version != EKBFormat::EXTENSION_VERSION)
        throw Exception("Unsupported EKB extension block version " + decimal(block.version));
    // Each record starts with a header of EXTENSION_RECORD_HEADER bytes.
    const unsigned records = in.count("extension record count", EKBFormat::EXTENSION_RECORD_HEADER);
    for (unsigned i = 0; i < records; i++) {
        const unsigned tag = in.u32("extension record tag");
        const unsigned length = in.u32("extension record length");
        const String tagText = EKBFormat::textOfTag(tag);
        if (length > in.remaining())
            throw Exception("EKB extension record " + tagText + " longer than the rest of the file");
        // Every record is listed by its tag and length, including those that are skipped.
        block.records.push_back({tag, length});
        if (tag == EKBFormat::TAG_UP_AXIS) {
            if (length != 4)
                throw Exception("EKB up-axis record of " + decimal(length) + " bytes, not 4");
            const unsigned axis = in.u32("up axis");
            // A new axis would come with a new tag: an unknown code here is damage.
            if (axis > EKBFormat::UP_AXIS_X)
                throw Exception("Unknown up axis " + decimal(axis) + " in EKB file");
            static_assert(SceneAsset::UP_Y == (int)EKBFormat::UP_AXIS_Y &&
                              SceneAsset::UP_Z == (int)EKBFormat::UP_AXIS_Z &&
                              SceneAsset::UP_X == (int)EKBFormat::UP_AXIS_X,
                          "the scene's up axes number as the file's");
            scene->setUpAxis((SceneAsset::UpAxis)axis);
        } else if (tag == EKBFormat::TAG_SKINS || tag == EKBFormat::TAG_MORPHS) {
            // Records of lists must be read to exactly their length.
            const unsigned after = in.remaining() - length;
            const bool skins = tag == EKBFormat::TAG_SKINS;
            if (skins)
                readSkins(after);
            else
                readMorphs(after);
            if (in.remaining() != after)
                throw Exception(String("EKB ") + (skins ? "skin" : "morph") + " record of " + decimal(length) +
                                " bytes does not match its content");
        } else {
            // Records with unknown tags are skipped by their length.
            in.skip(length, "extension record payload");
        }
    }
    // Only a block whose magic matched reaches the scene, and it is marked present.
    scene->setFileExtensions(block);
}

} // namespace

EKBLoader* EKBLoader::create() { return new EKBLoader(); }

String EKBLoader::getClassName() const { return "EKBLoader"; }

bool EKBLoader::canLoad(int type) { return type == ASSET_SCENE; }

// Other asset types and a null stream give null, not an exception.
Asset* EKBLoader::loadAsset(int type, InputStream* stream, Proxy* proxy) {
    if (!canLoad(type) || !stream)
        return nullptr;
    const unsigned start = stream->getPosition();
    char magic[7] = {};
    unsigned got = stream->read(magic, 1, 7);
    // On a short read or different bytes, the stream goes back to where it started before the
    // throw.
    if (got != 7 || std::memcmp(magic, EKBFormat::MAGIC, 7) != 0) {
        stream->setPosition(start);
        throw Exception("File was not an EKB file");
    }
    // Managed frees the scene if any read throws, and the addRef leaves the caller one reference.
    Managed<SceneAsset> scene(SceneAsset::create());
    SceneBuilder builder(stream, proxy, scene);
    builder.readVersionAndName();
    builder.readSections();
    builder.readExtensions();
    scene->addRef();
    return scene;
}

Asset* EKBLoader::loadAsset(int type, String descriptor, Proxy* proxy) {
    if (!canLoad(type))
        return nullptr;
    // A descriptor with a ";" always yields search paths here. Without one, scene.name is the
    // whole descriptor, and that is the file opened below.
    SearchDescriptor scene = parseSceneDescriptor(descriptor);
    // The proxy loads the file with its search paths, through this loader
    // again, and caches the scene under the file's name.
    if (scene.searchPaths.getSize() > 0)
        return proxy->getAsset(type, scene.name, scene.searchPaths);
    Managed<InputStream> stream(proxy->getFileSystem()->createInputStream(descriptor));
    return loadAsset(type, stream, proxy);
}

} // namespace QEL
