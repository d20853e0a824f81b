/*
 * Checks a caller's array of vertex elements and keeps a copy of it. The constructor throws at the
 * first bad count or element, then copies the array into a heap block that the destructor frees.
 * getElement reads that copy and expects an index from 0 to count - 1.
 */
#include "graphics/opengl2.0/opengl20_vertex_declaration.h"

#include <new>

#include "graphics/opengl2.0/gl_enums.h"
#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

static const unsigned MAX_ELEMENTS = 16;
static const unsigned MAX_STREAMS = 16;

OpenGL20VertexDeclaration::OpenGL20VertexDeclaration(VertexElement* source, unsigned count_)
    : elements(nullptr), count(count_) {
    if (count == 0 || count > MAX_ELEMENTS)
        throw Exception("Too many or too few elements (min 1, max 16");
    if (!source)
        throw Exception("Elements was NULL");
    for (unsigned i = 0; i < count; i++) {
        const VertexElement& e = source[i];
        // Casting to unsigned makes a negative semantic wrap to a large value, so it fails this
        // test too.
        if ((unsigned)e.semantic >= (unsigned)MAX_SEMANTICS)
            throw Exception("Wrong semantic.");
        if (!isVertexComponentType(e.type))
            throw Exception("Invalid data type in vertex declaration element");
        if (e.components > 4)
            throw Exception("A vertex element can not have more than 4 components");
        if (e.stream >= MAX_STREAMS)
            throw Exception("Stream index out of bounds in vertex element");
    }
    // The array is allocated only after every element has passed, so a throw above leaves nothing
    // to free. nothrow turns a failed allocation into an Exception.
    elements = new (std::nothrow) VertexElement[count];
    if (!elements)
        throw Exception("Out of memory when allocating memory for vertex elements");
    for (unsigned i = 0; i < count; i++)
        elements[i] = source[i];
}

OpenGL20VertexDeclaration::~OpenGL20VertexDeclaration() { delete[] elements; }

String OpenGL20VertexDeclaration::getClassName() const {
    return "VertexDeclaration (OpenGL20VertexDeclaration)";
}

unsigned OpenGL20VertexDeclaration::getElementCount() const { return count; }

VertexElement& OpenGL20VertexDeclaration::getElement(int index) { return elements[index]; }

} // namespace QELImpl
