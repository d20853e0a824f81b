#ifndef QEL_ASSETS_LOADERS_EKB_FORMAT_H
#define QEL_ASSETS_LOADERS_EKB_FORMAT_H

#include "qel/assets/transformation.h"
#include "qel/graphics/gl.h"
#include "qel/templates/string.h"

// Codes of the EKB scene file and their meanings, shared by the loader and
// the writer. An EKB file is little-endian, read strictly front to back:
// magic "OLK_EKB", version 8196, scene id and name, then ten sections
// (geometry, lights, cameras, bitmaps, 2D textures, cube textures, shaders,
// programs, materials, nodes), each a count and that many records.
// An extension block may follow the nodes (docs/ekb-extensions.md).
namespace QEL {
namespace EKBFormat {

const char MAGIC[7] = {'O', 'L', 'K', '_', 'E', 'K', 'B'};
const unsigned VERSION = 8196;

// Attribute data types and index formats share one numbering.
enum DataType {
    DATA_BYTE = 0,
    DATA_SHORT = 1,
    DATA_FIXED = 2,
    DATA_FLOAT = 3,
    DATA_UNSIGNED_BYTE = 4,
    DATA_UNSIGNED_SHORT = 5,
    DATA_UNSIGNED_INT = 6
};
// Width in bytes, 0 for an unknown code.
unsigned widthOfDataType(unsigned code);
// GL_BYTE ... GL_UNSIGNED_INT, 0 for an unknown code.
GLenum renderingTypeOfDataType(unsigned code);

// Stream modes; other values count as plain.
enum StreamMode { MODE_PLAIN = 0, MODE_NORMALIZED = 1, MODE_SCALE_BIAS = 2 };

enum PrimitiveCode {
    PRIMITIVE_POINTS = 0,
    PRIMITIVE_LINES = 1,
    PRIMITIVE_LINE_STRIP = 2,
    PRIMITIVE_LINE_LOOP = 3,
    PRIMITIVE_TRIANGLES = 4,
    PRIMITIVE_TRIANGLE_STRIP = 5,
    PRIMITIVE_TRIANGLE_FAN = 6,
    PRIMITIVE_TRIANGLES_WITH_ADJACENCY = 7,
    PRIMITIVE_TRIANGLE_STRIP_WITH_ADJACENCY = 8,
    PRIMITIVE_TRIANGLE_FAN_WITH_ADJACENCY = 9
};
// The drawing mode and the primitive count for indexCount indices; throws
// the refusal of an unsupported or unknown code.
void primitiveOf(unsigned code, unsigned indexCount, GLenum& drawingMode, unsigned& primitiveCount);

enum ControllerCode { CONTROLLER_CONSTANT = 0, CONTROLLER_BEZIER = 1, CONTROLLER_LINEAR = 2 };

enum TransformationCode {
    TRANSFORM_LOOKAT = 0,
    TRANSFORM_MATRIX = 1,
    TRANSFORM_ROTATE = 2,
    TRANSFORM_SCALE = 3,
    TRANSFORM_SKEW = 4,
    TRANSFORM_TRANSLATE = 5
};
// Throws "Unknown transformation type" for any other code.
Transformation::Type transformationTypeOf(unsigned code);

enum BitmapSource { BITMAP_EXTERNAL = 0, BITMAP_EMBEDDED = 1 };

enum ShaderCode { SHADER_VERTEX = 0, SHADER_FRAGMENT = 1, SHADER_GEOMETRY = 2 };
enum ShaderSource { SOURCE_DESCRIPTOR = 0, SOURCE_INLINE = 1 };

// The extension block after the node section: magic, version, record
// count, then tagged records (tag, payload length, payload). A loader that
// stops after the nodes sees only trailing bytes.
const char EXTENSION_MAGIC[8] = {'Q', 'E', 'L', 'E', 'X', 'T', 0, 0};
const unsigned EXTENSION_VERSION = 1;
// Tag and length: the least a record takes.
const unsigned EXTENSION_RECORD_HEADER = 8;

// A tag is four characters stored in file order, read as a little-endian
// uint32, so "UPAX" stands in the file as the bytes 'U' 'P' 'A' 'X'.
constexpr unsigned tagOf(const char (&text)[5]) {
    return (unsigned)(unsigned char)text[0] | (unsigned)(unsigned char)text[1] << 8 |
           (unsigned)(unsigned char)text[2] << 16 | (unsigned)(unsigned char)text[3] << 24;
}
// The four characters where all are printable ASCII, else 0x and eight hex
// digits of the uint32.
String textOfTag(unsigned tag);

// Up axis: payload one uint32, a code of UpAxisCode.
const unsigned TAG_UP_AXIS = tagOf("UPAX");
enum UpAxisCode { UP_AXIS_Y = 0, UP_AXIS_Z = 1, UP_AXIS_X = 2 };

// Skins: payload a uint32 skin count, then per skin the geometry's id
// (string), a uint32 joint count and per joint the node's id (string) and
// its inverse bind matrix (16 floats, column-major). The geometry's
// BLENDINDICES (unsigned bytes) name joints by their place in the list.
const unsigned TAG_SKINS = tagOf("SKIN");

// Morph targets: payload a uint32 morph count, then per morph the
// geometry's id (string), a uint32 target count, uint32 flags (MORPH_*),
// per target the position deltas (vertices x 3 floats) and with
// MORPH_NORMALS the normal deltas likewise, then the weights as an
// animation block of one component per target.
const unsigned TAG_MORPHS = tagOf("MRPH");
enum MorphFlags { MORPH_NORMALS = 1 };

} // namespace EKBFormat
} // namespace QEL

#endif
