#ifndef QEL_GRAPHICS_VERTEX_DECLARATION_H
#define QEL_GRAPHICS_VERTEX_DECLARATION_H

#include "qel/graphics/gl.h"
#include "qel/system/object.h"

namespace QEL {

// The meaning of a vertex attribute; a shader attribute named after the
// semantic ("POSITION", "TEXCOORD0", ...) receives it. 15 has no name.
enum Semantic {
    POSITION = 0,
    NORMAL = 1,
    BINORMAL = 2,
    TANGENT = 3,
    TEXCOORD0 = 4,
    TEXCOORD1 = 5,
    TEXCOORD2 = 6,
    TEXCOORD3 = 7,
    TEXCOORD4 = 8,
    TEXCOORD5 = 9,
    TEXCOORD6 = 10,
    TEXCOORD7 = 11,
    COLOR = 12,
    BLENDINDICES = 13,
    BLENDWEIGHTS = 14,
    ATTR0 = 16,
    ATTR1 = 17,
    ATTR2 = 18,
    ATTR3 = 19,
    ATTR4 = 20,
    ATTR5 = 21,
    ATTR6 = 22,
    ATTR7 = 23,
    ATTR8 = 24,
    ATTR9 = 25,
    ATTR10 = 26,
    ATTR11 = 27,
    ATTR12 = 28,
    ATTR13 = 29,
    ATTR14 = 30,
    ATTR15 = 31,
    MAX_SEMANTICS = 32
};

// One attribute of a draw: where it lives (stream, offset) and its format.
struct VertexElement {
    Semantic semantic;
    GLenum type;         // GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_FLOAT or GL_FIXED
    unsigned components; // 1 to 4
    unsigned offset;     // bytes into one vertex of the stream's buffer
    unsigned stream;     // 0 to 15
    bool normalize;
};

// Immutable list of up to 16 vertex elements.
class VertexDeclaration : public Object {
public:
    virtual unsigned getElementCount() const = 0;
    // The caller keeps index below getElementCount().
    virtual VertexElement& getElement(int index) = 0;
};

} // namespace QEL

#endif
