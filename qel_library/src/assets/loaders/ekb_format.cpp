/*
 * Translates the EKB file's numeric codes into what the renderer uses. Data type codes become byte
 * widths and GL types, and a primitive code with an index count becomes a GL mode and a primitive
 * count. Transformation codes become Transformation types, and textOfTag turns a record tag into
 * text for error messages.
 */
#include "qel/assets/loaders/ekb_format.h"

#include <cstdio>

#include "qel/exceptions/exception.h"

namespace QEL {
namespace EKBFormat {

// Codes from 7 up give 0, which the loader takes as an unknown type.
unsigned widthOfDataType(unsigned code) {
    static const unsigned widths[] = {1, 2, 4, 4, 1, 2, 4};
    return code < 7 ? widths[code] : 0;
}

// The table follows the same order as the widths above, code for code, and gives 0 for an unknown
// code.
GLenum renderingTypeOfDataType(unsigned code) {
    static const GLenum types[] = {GL_BYTE, GL_SHORT, GL_FIXED, GL_FLOAT, GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT,
                                   GL_UNSIGNED_INT};
    return code < 7 ? types[code] : 0;
}

// n is the number of indices. Nine triangle indices give 3 triangles and five strip indices give
// 3. A line loop needs at least 2 indices to draw anything, and an n of 0 gives 0 for every
// accepted type.
void primitiveOf(unsigned code, unsigned n, GLenum& mode, unsigned& count) {
    switch (code) {
    case PRIMITIVE_POINTS:
        mode = GL_POINTS;
        count = n;
        return;
    case PRIMITIVE_LINES:
        mode = GL_LINES;
        count = n / 2;
        return;
    // The file numbers strip before loop, the opposite of GL.
    case PRIMITIVE_LINE_STRIP:
        mode = GL_LINE_STRIP;
        count = n >= 1 ? n - 1 : 0;
        return;
    case PRIMITIVE_LINE_LOOP:
        mode = GL_LINE_LOOP;
        count = n > 1 ? n : 0;
        return;
    case PRIMITIVE_TRIANGLES:
        mode = GL_TRIANGLES;
        count = n / 3;
        return;
    case PRIMITIVE_TRIANGLE_STRIP:
        mode = GL_TRIANGLE_STRIP;
        count = n >= 2 ? n - 2 : 0;
        return;
    case PRIMITIVE_TRIANGLE_FAN:
        mode = GL_TRIANGLE_FAN;
        count = n >= 2 ? n - 2 : 0;
        return;
    case PRIMITIVE_TRIANGLES_WITH_ADJACENCY:
        throw Exception("GL_TRIANGLES_WITH_ADJACENCY not supported");
    case PRIMITIVE_TRIANGLE_STRIP_WITH_ADJACENCY:
        throw Exception("GL_TRIANGLE_STRIP_WITH_ADJACENCY not supported");
    case PRIMITIVE_TRIANGLE_FAN_WITH_ADJACENCY:
        throw Exception("GL_TRIANGLE_FAN_WITH_ADJACENCY not supported");
    }
    throw Exception("Unknown primitive type");
}

Transformation::Type transformationTypeOf(unsigned code) {
    switch (code) {
    case TRANSFORM_LOOKAT:
        return Transformation::TYPE_LOOKAT;
    case TRANSFORM_MATRIX:
        return Transformation::TYPE_MATRIX;
    case TRANSFORM_ROTATE:
        return Transformation::TYPE_ROTATE;
    case TRANSFORM_SCALE:
        return Transformation::TYPE_SCALE;
    case TRANSFORM_SKEW:
        return Transformation::TYPE_SKEW;
    case TRANSFORM_TRANSLATE:
        return Transformation::TYPE_TRANSLATE;
    }
    throw Exception("Unknown transformation type");
}

// The tag's low byte comes first. Four printable ASCII bytes give their four characters; any other
// byte gives the tag in hex, "0x" and eight digits, which with the terminator fill all 11 bytes.
String textOfTag(unsigned tag) {
    char text[11];
    for (int i = 0; i < 4; i++) {
        const unsigned c = (tag >> (8 * i)) & 0xFF;
        if (c < 0x20 || c > 0x7E) {
            std::snprintf(text, sizeof text, "0x%08X", tag);
            return String(text);
        }
        text[i] = (char)c;
    }
    return String(text, 4);
}

} // namespace EKBFormat
} // namespace QEL
