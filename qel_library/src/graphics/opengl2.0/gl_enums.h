#ifndef QELIMPL_GL_ENUMS_H
#define QELIMPL_GL_ENUMS_H

#include "qel/graphics/gl.h"

// Conversions between the engine's vocabulary and GL enums; pure, so they
// need no context.
namespace QELImpl {

// Vertex (or index) count that primitiveCount primitives of primitiveType
// take. False for a type that is no GL ES primitive, or a count that does
// not fit GLsizei.
bool vertexCountOf(GLenum primitiveType, unsigned primitiveCount, GLsizei& count);

// Index type of an index buffer by its stride: 2 and 4 bytes give the 16-
// and 32-bit types, everything else 8-bit.
GLenum indexTypeOfStride(unsigned stride);

// GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_FLOAT and GL_FIXED.
bool isVertexComponentType(GLenum type);

// Shader attribute name of a semantic value; null for 15 and for values of
// 32 and above.
const char* attributeNameOf(unsigned semantic);

// The uniform types that take a texture unit.
bool isSamplerType(GLenum uniformType);

} // namespace QELImpl

#endif
