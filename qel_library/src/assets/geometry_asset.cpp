/*
 * Wraps a drawable mesh: vertex buffers by stream, an optional index buffer, a vertex declaration
 * that places each semantic in a stream, the counts, the GL primitive type, and a scale and bias
 * per semantic. The asset holds one reference to the context, to each buffer and to the
 * declaration. It takes them in the constructor or a setter and gives them up in the destructor or
 * on replacement. findElement, elementBytes, indexData and getBoundingBox read the CPU copies the
 * buffers keep, and the bounding box stays cached until a buffer or the declaration changes. draw
 * binds the streams and the declaration on the context and issues one indexed or array draw.
 */
#include "qel/assets/geometry_asset.h"

#include <cstring>

#include "qel/exceptions/exception.h"

namespace QEL {

// Each stored buffer pointer, the index buffer, the declaration and the context get a reference of
// their own here, so the caller still holds and releases its own.
GeometryAsset::GeometryAsset(Context* ctx, Array<GeometryBuffer*>& vbs, GeometryBuffer* ib, VertexDeclaration* decl,
                             unsigned vCount, unsigned pCount, GLenum pType)
    : context(ctx), primitiveType(pType), vertexBuffers(vbs), indexBuffer(ib), vertexDeclaration(decl),
      vertexCount(vCount), primitiveCount(pCount), limitsCalculated(false), minLimit(), maxLimit() {
    context->addRef();
    for (unsigned i = 0; i < vertexBuffers.getSize(); i++)
        vertexBuffers[i]->addRef();
    if (indexBuffer)
        indexBuffer->addRef();
    vertexDeclaration->addRef();
}

GeometryAsset::~GeometryAsset() {
    // Empty slots are skipped.
    for (unsigned i = 0; i < vertexBuffers.getSize(); i++)
        if (vertexBuffers[i])
            vertexBuffers[i]->release();
    if (indexBuffer)
        indexBuffer->release();
    vertexDeclaration->release();
    context->release();
}

GeometryAsset* GeometryAsset::create(Context* context, Array<GeometryBuffer*>& vertexBuffers,
                                     GeometryBuffer* indexBuffer, VertexDeclaration* declaration,
                                     unsigned vertexCount, unsigned primitiveCount, GLenum primitiveType) {
    // Every check runs before construction, so a refused call takes no references; only the index
    // buffer may be null.
    if (!context)
        throw Exception("context was NULL");
    if (!declaration)
        throw Exception("vdecl was NULL");
    for (unsigned i = 0; i < vertexBuffers.getSize(); i++)
        if (!vertexBuffers[i])
            throw Exception("a vertex buffer was NULL");
    return new GeometryAsset(context, vertexBuffers, indexBuffer, declaration, vertexCount, primitiveCount,
                             primitiveType);
}

GeometryAsset* GeometryAsset::create(Context* context, Array<GeometryBuffer*>& vertexBuffers,
                                     GeometryBuffer* indexBuffer, VertexDeclaration* declaration,
                                     Map<Semantic, vec4>& attributeScales, Map<Semantic, vec4>& attributeBias,
                                     unsigned vertexCount, unsigned primitiveCount, GLenum primitiveType) {
    // Scales and biases are copied entry by entry after construction. A semantic missing from a
    // map reads back as a default vec4.
    GeometryAsset* g =
        create(context, vertexBuffers, indexBuffer, declaration, vertexCount, primitiveCount, primitiveType);
    for (unsigned i = 0; i < attributeScales.getSize(); i++)
        g->attributeScales.add(attributeScales.getKey(i), attributeScales.getValue(i));
    for (unsigned i = 0; i < attributeBias.getSize(); i++)
        g->attributeBias.add(attributeBias.getKey(i), attributeBias.getValue(i));
    return g;
}

String GeometryAsset::getClassName() const { return "GeometryAsset"; }

int GeometryAsset::getType() const { return ASSET_GEOMETRY; }

unsigned GeometryAsset::getVertexBufferCount() const { return vertexBuffers.getSize(); }

void GeometryAsset::setVertexBufferCount(unsigned count) {
    // References past the new count are given up before the array shrinks.
    for (unsigned i = count; i < vertexBuffers.getSize(); i++)
        if (vertexBuffers[i])
            vertexBuffers[i]->release();
    vertexBuffers.resize(count);
}

GeometryBuffer* GeometryAsset::getVertexBuffer(unsigned index) const {
    if (index >= vertexBuffers.getSize())
        throw Exception("index out of bounds");
    return vertexBuffers[index];
}

void GeometryAsset::setVertexBuffer(unsigned index, GeometryBuffer* buffer) {
    if (index >= vertexBuffers.getSize())
        throw Exception("index out of bounds");
    if (!buffer)
        throw Exception("vbo was NULL");
    buffer->addRef();
    // The new buffer is referenced before the old one is released, so putting the same buffer back
    // keeps it alive. Any change drops the cached bounding box.
    if (vertexBuffers[index])
        vertexBuffers[index]->release();
    vertexBuffers[index] = buffer;
    limitsCalculated = false;
}

GeometryBuffer* GeometryAsset::getIndexBuffer() const { return indexBuffer; }

void GeometryAsset::setIndexBuffer(GeometryBuffer* buffer) {
    if (buffer)
        buffer->addRef();
    if (indexBuffer)
        indexBuffer->release();
    indexBuffer = buffer;
    limitsCalculated = false;
}

VertexDeclaration* GeometryAsset::getVertexDeclaration() const { return vertexDeclaration; }

void GeometryAsset::setVertexDeclaration(VertexDeclaration* declaration) {
    if (!declaration)
        throw Exception("vdecl was NULL");
    declaration->addRef();
    vertexDeclaration->release();
    vertexDeclaration = declaration;
    limitsCalculated = false;
}

unsigned GeometryAsset::getVertexCount() const { return vertexCount; }

void GeometryAsset::setVertexCount(unsigned count) { vertexCount = count; }

unsigned GeometryAsset::getPrimitiveCount() const { return primitiveCount; }

void GeometryAsset::setPrimitiveCount(unsigned count) { primitiveCount = count; }

GLenum GeometryAsset::getPrimitiveType() const { return primitiveType; }

void GeometryAsset::setPrimitiveType(GLenum type) { primitiveType = type; }

vec4 GeometryAsset::getScaleBySemantic(Semantic semantic) {
    // indexOf gives -1 for a semantic without a scale, and that case returns a default vec4.
    int i = attributeScales.indexOf(semantic);
    return i == -1 ? vec4() : attributeScales.getValue((unsigned)i);
}

vec4 GeometryAsset::getBiasBySemantic(Semantic semantic) {
    int i = attributeBias.indexOf(semantic);
    return i == -1 ? vec4() : attributeBias.getValue((unsigned)i);
}

// The element's stream picks the buffer. The pointer is to the start of that stream's CPU copy,
// not to the element's offset.
float* GeometryAsset::vertexBufferData(unsigned element) {
    if (element >= vertexDeclaration->getElementCount())
        throw Exception("index out of bounds");
    GeometryBuffer* buffer = getVertexBuffer(vertexDeclaration->getElement((int)element).stream);
    if (!buffer)
        throw Exception("index out of bounds");
    return reinterpret_cast<float*>(buffer->getDataPtr());
}

const VertexElement* GeometryAsset::findElement(Semantic semantic) const {
    for (unsigned e = 0; e < vertexDeclaration->getElementCount(); e++)
        if (vertexDeclaration->getElement((int)e).semantic == semantic)
            return &vertexDeclaration->getElement((int)e);
    return nullptr;
}

// size is in bytes, and the offset is computed in 64 bits so that vertex times stride cannot wrap.
// With stride 12 and offset 8, vertex 2 starts at byte 32, and a 4-byte read needs a buffer of at
// least 36 bytes; a read that does not fit gives null.
const unsigned char* GeometryAsset::elementBytes(const VertexElement& element, unsigned vertex, unsigned size) const {
    if (element.stream >= vertexBuffers.getSize() || !vertexBuffers[element.stream])
        return nullptr;
    GeometryBuffer* buffer = vertexBuffers[element.stream];
    const unsigned long long at = (unsigned long long)vertex * buffer->getStride() + element.offset;
    if (at + size > buffer->getSizeInBytes())
        return nullptr;
    return static_cast<const unsigned char*>(buffer->getDataPtr()) + at;
}

// Index i of width w takes bytes i*w up to i*w+w-1, so with width 2 index 3 needs at least 8
// bytes. memcpy reads the value at any alignment, in the host's byte order.
unsigned GeometryAsset::indexData(unsigned i) {
    if (!indexBuffer)
        throw Exception("index out of bounds");
    const unsigned width = indexBuffer->getStride();
    if (width != 1 && width != 2 && width != 4)
        throw Exception("Bad stride for Index Buffer");
    if ((unsigned long long)(i + 1ull) * width > indexBuffer->getSizeInBytes())
        throw Exception("index out of bounds");
    const unsigned char* p = indexBuffer->getDataPtr() + (size_t)i * width;
    if (width == 1)
        return p[0];
    if (width == 2) {
        unsigned short v;
        std::memcpy(&v, p, 2);
        return v;
    }
    unsigned v;
    std::memcpy(&v, p, 4);
    return v;
}

// Only float positions give a box. Each vertex reads up to four components over a default of
// (0,0,0,1), and x, y and z are divided by the fourth, so three-component positions are taken as
// they are. With no vertices the limits stay at the float extremes, with the minimum above the
// maximum.
bool GeometryAsset::getBoundingBox(vec3* corners) {
    if (!limitsCalculated) {
        const VertexElement* position = findElement(POSITION);
        if (!position)
            return false;
        const VertexElement element = *position;
        if (element.type != GL_FLOAT)
            return false;
        if (element.stream >= vertexBuffers.getSize() || !vertexBuffers[element.stream])
            return false;
        GeometryBuffer* buffer = vertexBuffers[element.stream];
        const unsigned components = element.components < 4 ? element.components : 4;
        const unsigned long long stride = buffer->getStride();
        const unsigned long long size = buffer->getSizeInBytes();
        // The last vertex read must lie inside the buffer; a count or an
        // offset that does not fit gives no box rather than a read past it.
        if (vertexCount > 0 &&
            (vertexCount - 1ull) * stride + element.offset + 4ull * components > size)
            return false;
        float lo[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
        float hi[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
        const unsigned char* data = buffer->getDataPtr();
        for (unsigned k = 0; k < vertexCount; k++) {
            float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            std::memcpy(p, data + k * stride + element.offset, 4 * components);
            for (int axis = 0; axis < 3; axis++) {
                const float v = p[axis] / p[3];
                if (v < lo[axis])
                    lo[axis] = v;
                if (v > hi[axis])
                    hi[axis] = v;
            }
        }
        for (int axis = 0; axis < 3; axis++) {
            minLimit[axis] = lo[axis];
            maxLimit[axis] = hi[axis];
        }
        limitsCalculated = true;
    }
    // Bits 2, 1 and 0 of the corner number pick x, y and z from the maximum when set. Corner 0 is
    // the minimum, 7 the maximum, and 5 is (max x, min y, max z).
    for (int c = 0; c < 8; c++)
        corners[c] = vec3((c & 4) ? maxLimit[0] : minLimit[0], (c & 2) ? maxLimit[1] : minLimit[1],
                          (c & 1) ? maxLimit[2] : minLimit[2]);
    return true;
}

void GeometryAsset::draw() {
    // Nothing to draw also means nothing to read: a strip with too few
    // indices has a count of 0 and must not reach the driver.
    if (primitiveCount == 0)
        return;
    // Empty slots are not bound; each buffer is bound at its slot index as the stream number.
    for (unsigned i = 0; i < vertexBuffers.getSize(); i++)
        if (vertexBuffers[i])
            context->setVertexBuffer(i, vertexBuffers[i]);
    if (vertexDeclaration)
        context->setVertexDeclaration(vertexDeclaration);
    // primitiveCount is handed to the context as the count in both cases; only drawElements is
    // given the index buffer.
    if (indexBuffer)
        context->drawElements(primitiveType, 0, primitiveCount, indexBuffer);
    else
        context->drawArrays(primitiveType, 0, primitiveCount);
}

} // namespace QEL
