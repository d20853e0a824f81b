/*
 * Pure mappings from primitive types, index strides, component types, semantics and uniform types
 * to the GL values and checks that the OpenGL 2.0 back end needs.
 */
#include "graphics/opengl2.0/gl_enums.h"

#include <climits>

namespace QELImpl {

bool vertexCountOf(GLenum primitiveType, unsigned primitiveCount, GLsizei& count) {
    // Widened to 64 bits, so 3 * primitiveCount cannot wrap before the INT_MAX check: 1e9
    // triangles give 3e9 vertices, which is refused.
    unsigned long long n = primitiveCount;
    unsigned long long vertices;
    switch (primitiveType) {
    case GL_POINTS:
    case GL_LINE_LOOP:
        vertices = n;
        break;
    case GL_LINES:
        vertices = 2 * n;
        break;
    case GL_LINE_STRIP:
        vertices = n + 1;
        break;
    case GL_TRIANGLES:
        vertices = 3 * n;
        break;
    case GL_TRIANGLE_STRIP:
    // Strips and fans share vertices, so 4 triangles in a strip need 6. A count of 0 still gives
    // 2, which callers use to test the type alone.
    case GL_TRIANGLE_FAN:
        vertices = n + 2;
        break;
    default:
        return false;
    }
    if (vertices > (unsigned long long)INT_MAX)
        return false;
    count = (GLsizei)vertices;
    return true;
}

GLenum indexTypeOfStride(unsigned stride) {
    switch (stride) {
    case 2:
        return GL_UNSIGNED_SHORT;
    case 4:
        return GL_UNSIGNED_INT;
    default:
        // Stride 1, and any stride not listed, falls to 8-bit indices.
        return GL_UNSIGNED_BYTE;
    }
}

bool isVertexComponentType(GLenum type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_SHORT:
    case GL_FLOAT:
    case GL_FIXED:
        return true;
    default:
        return false;
    }
}

const char* attributeNameOf(unsigned semantic) {
    // Slot 15 has no name, so that semantic maps to null, as out-of-range values do.
    static const char* const names[32] = {
        "POSITION",  "NORMAL",    "BINORMAL",  "TANGENT",   "TEXCOORD0",    "TEXCOORD1",    "TEXCOORD2", "TEXCOORD3",
        "TEXCOORD4", "TEXCOORD5", "TEXCOORD6", "TEXCOORD7", "COLOR",        "BLENDINDICES", "BLENDWEIGHTS", nullptr,
        "ATTR0",     "ATTR1",     "ATTR2",     "ATTR3",     "ATTR4",        "ATTR5",        "ATTR6",     "ATTR7",
        "ATTR8",     "ATTR9",     "ATTR10",    "ATTR11",    "ATTR12",       "ATTR13",       "ATTR14",    "ATTR15"};
    return semantic < 32 ? names[semantic] : nullptr;
}

bool isSamplerType(GLenum uniformType) { return uniformType == GL_SAMPLER_2D || uniformType == GL_SAMPLER_CUBE; }

} // namespace QELImpl
