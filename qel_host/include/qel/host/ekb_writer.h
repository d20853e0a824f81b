#ifndef QEL_HOST_EKB_WRITER_H
#define QEL_HOST_EKB_WRITER_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qel/assets/loaders/ekb_format.h"
#include "qel/system/output_stream.h"

// An in-memory description of an EKB scene and the writer that serialises
// it. Record ids refer to records of earlier sections (nodes: of their own
// file) exactly as the loader resolves them; an empty id means none. Counts
// that the file stores ahead of a list are taken from the list's size,
// except the vertex and index counts and the stream components, which are
// written as given so that the data they describe stays the caller's.
namespace QEL {

struct EKBKey {
    float time = 0, value = 0;
    float inX = 0, inY = 0;   // Bezier only
    float outX = 0, outY = 0; // Bezier only
};

// One component of an animation block.
struct EKBChannel {
    unsigned controllerType = EKBFormat::CONTROLLER_CONSTANT;
    float value = 0;          // constant only
    std::vector<EKBKey> keys; // Bezier and linear

    static EKBChannel constant(float value);
    static EKBChannel linear(std::vector<EKBKey> keys);
    static EKBChannel bezier(std::vector<EKBKey> keys);
};
typedef std::vector<EKBChannel> EKBAnimation;

// One constant channel per value.
EKBAnimation constantAnimation(const std::vector<float>& values);

// Components are the number of channels.
struct EKBAttribute {
    std::string name;
    EKBAnimation animation;
};

struct EKBStream {
    unsigned components = 3;
    unsigned semantic = 0;
    unsigned dataType = EKBFormat::DATA_FLOAT;
    unsigned mode = EKBFormat::MODE_PLAIN;
    std::vector<float> scale, bias; // components floats each, mode 2 only
    std::vector<unsigned char> data; // components x vertexCount values, little-endian
};

struct EKBGeometry {
    std::string id, name;
    unsigned primitiveType = EKBFormat::PRIMITIVE_TRIANGLES;
    unsigned vertexCount = 0;
    std::vector<EKBStream> streams;
    unsigned indexFormat = EKBFormat::DATA_UNSIGNED_SHORT;
    unsigned indexCount = 0;
    std::vector<unsigned char> indices; // indexCount values, little-endian
};

struct EKBLight {
    std::string id, name, targetNode;
    unsigned lightType = 1;
    std::vector<EKBAttribute> attributes;
};

struct EKBCamera {
    std::string id, name, targetNode;
    std::vector<EKBAttribute> attributes;
};

struct EKBBitmap {
    std::string id, name;
    unsigned source = EKBFormat::BITMAP_EXTERNAL;
    std::string descriptor;           // external
    std::vector<unsigned char> image; // embedded: a whole PNG, JPEG or PKM file
};

struct EKBTexture2D {
    std::string id, name;
    std::vector<std::string> levels; // bitmap ids, level 0 first
};

struct EKBTextureCube {
    std::string id, name;
    std::array<std::vector<std::string>, 6> faces; // +X, -X, +Y, -Y, +Z, -Z
};

struct EKBShader {
    std::string id, name;
    unsigned shaderType = EKBFormat::SHADER_VERTEX;
    unsigned sourceLocation = EKBFormat::SOURCE_INLINE;
    std::string source; // descriptor or the source text
};

struct EKBProgram {
    std::string id, name, vertexShader, fragmentShader, extra;
};

struct EKBMaterial {
    std::string id, name;
    std::vector<std::pair<std::string, std::string>> maps; // map name, texture id
    std::vector<EKBAttribute> attributes;
    std::string program;
};

struct EKBTransformation {
    unsigned code = EKBFormat::TRANSFORM_TRANSLATE;
    EKBAnimation animation; // as many channels as the code has components
};

struct EKBNode {
    std::string id, name;
    std::vector<std::pair<std::string, std::string>> batches; // geometry id, material id
    std::vector<std::string> lights, cameras;
    std::vector<EKBTransformation> transformations;
    std::vector<EKBNode> children;
};

// A joint of a skin: a node of the file and the inverse of its bind pose
// (column-major).
struct EKBJoint {
    std::string node;
    std::array<float, 16> inverseBind{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
};

// A skinned geometry: its BLENDINDICES name joints by place in the list.
struct EKBSkin {
    std::string geometry;
    std::vector<EKBJoint> joints;
};

// A geometry's morph targets: position deltas (and normal deltas, or
// none) of every vertex, target after target, and the weights over time,
// one channel per target.
struct EKBMorph {
    std::string geometry;
    std::vector<float> positions, normals;
    EKBAnimation weights;
};

// A record of the extension block after the nodes: tag (EKBFormat::tagOf)
// and payload. Readers skip tags they do not know.
struct EKBExtensionRecord {
    unsigned tag = 0;
    std::vector<unsigned char> payload;

    // The scene's up axis, a code of EKBFormat::UpAxisCode.
    static EKBExtensionRecord upAxis(unsigned code);
    // The scene's skins (docs/ekb-extensions.md, "SKIN").
    static EKBExtensionRecord skins(const std::vector<EKBSkin>& skins);
    // The scene's morph targets (docs/ekb-extensions.md, "MRPH").
    static EKBExtensionRecord morphs(const std::vector<EKBMorph>& morphs);
};

struct EKBScene {
    std::string id, name;
    std::vector<EKBGeometry> geometries;
    std::vector<EKBLight> lights;
    std::vector<EKBCamera> cameras;
    std::vector<EKBBitmap> bitmaps;
    std::vector<EKBTexture2D> textures;
    std::vector<EKBTextureCube> cubeTextures;
    std::vector<EKBShader> shaders;
    std::vector<EKBProgram> programs;
    std::vector<EKBMaterial> materials;
    std::vector<EKBNode> nodes;
    // Written as the extension block, in this order, when there are any;
    // a scene without them is the plain format byte for byte.
    std::vector<EKBExtensionRecord> extensions;
};

class EKBWriter {
public:
    // Checks that the sizes of the description agree with the counts the
    // file gives (stream data, scale and bias, indices of a known format,
    // channels of a known transformation code, an up-axis record's one
    // known code) and throws an Exception
    // naming the record otherwise; then serialises.
    static std::vector<unsigned char> write(const EKBScene& scene);
    static void write(const EKBScene& scene, OutputStream* stream);
    // Serialises without the checks, for files that are meant to be wrong.
    static std::vector<unsigned char> writeUnchecked(const EKBScene& scene);
    static void check(const EKBScene& scene);

    // Little-endian bytes of values, for stream data and indices.
    template <class T> static std::vector<unsigned char> pack(const std::vector<T>& values) {
        std::vector<unsigned char> out;
        out.reserve(values.size() * sizeof(T));
        for (const T& v : values) {
            unsigned char raw[sizeof(T)];
            std::memcpy(raw, &v, sizeof(T));
            appendLittleEndian(out, raw, sizeof(T));
        }
        return out;
    }

private:
    static void appendLittleEndian(std::vector<unsigned char>& out, const unsigned char* hostOrder, unsigned size);
};

} // namespace QEL

#endif
