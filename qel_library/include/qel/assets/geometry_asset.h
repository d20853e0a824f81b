#ifndef QEL_ASSETS_GEOMETRY_ASSET_H
#define QEL_ASSETS_GEOMETRY_ASSET_H

#include "qel/assets/asset.h"
#include "qel/assets/geometry_buffer.h"
#include "qel/templates/map.h"

namespace QEL {

// One drawable mesh: vertex buffers (the array index is a vertex element's
// stream), an optional index buffer, a declaration, a primitive type and
// the primitive count handed to the draw. Retains its context, declaration
// and buffers. Scales and biases of quantised attributes are stored for the
// caller's shaders; the geometry does not apply them.
class GeometryAsset : public Asset {
public:
    // Throws "context was NULL", "vdecl was NULL", "a vertex buffer was NULL".
    static GeometryAsset* create(Context* context, Array<GeometryBuffer*>& vertexBuffers, GeometryBuffer* indexBuffer,
                                 VertexDeclaration* declaration, unsigned vertexCount, unsigned primitiveCount,
                                 GLenum primitiveType);
    static GeometryAsset* create(Context* context, Array<GeometryBuffer*>& vertexBuffers, GeometryBuffer* indexBuffer,
                                 VertexDeclaration* declaration, Map<Semantic, vec4>& attributeScales,
                                 Map<Semantic, vec4>& attributeBias, unsigned vertexCount, unsigned primitiveCount,
                                 GLenum primitiveType);
    String getClassName() const override;
    int getType() const override;

    // Index-based accessors throw "index out of bounds". The setters of
    // buffers and declaration invalidate the cached bounding box;
    // setVertexBufferCount leaves null slots, which draw() skips.
    unsigned getVertexBufferCount() const;
    void setVertexBufferCount(unsigned count);
    GeometryBuffer* getVertexBuffer(unsigned index) const;
    void setVertexBuffer(unsigned index, GeometryBuffer* buffer);
    GeometryBuffer* getIndexBuffer() const;
    void setIndexBuffer(GeometryBuffer* buffer);
    VertexDeclaration* getVertexDeclaration() const;
    void setVertexDeclaration(VertexDeclaration* declaration);
    unsigned getVertexCount() const;
    void setVertexCount(unsigned count);
    unsigned getPrimitiveCount() const;
    void setPrimitiveCount(unsigned count);
    GLenum getPrimitiveType() const;
    void setPrimitiveType(GLenum type);

    // (0, 0, 0, 0) for a semantic without an entry.
    vec4 getScaleBySemantic(Semantic semantic);
    vec4 getBiasBySemantic(Semantic semantic);

    // Saved bytes of the buffer holding the declaration's element number
    // element.
    float* vertexBufferData(unsigned element);
    // The declaration's first element of the semantic; null without one.
    const VertexElement* findElement(Semantic semantic) const;
    // The saved bytes of vertex `vertex`'s values of the element, `size`
    // of them; null where the element's buffer is missing or ends before.
    const unsigned char* elementBytes(const VertexElement& element, unsigned vertex, unsigned size) const;
    // The i-th index at the index buffer's width (1, 2 or 4 bytes, from its
    // stride; else "Bad stride for Index Buffer"), read unsigned.
    unsigned indexData(unsigned i);

    // Fills 8 corners (bit 2 of the index picks max x, bit 1 max y, bit 0
    // max z) from the raw float positions, each divided by its w. False,
    // corners untouched, without float positions or when the positions
    // would lie outside their buffer.
    bool getBoundingBox(vec3* corners);

    // Sets buffers and declaration on the context and draws; the program
    // must already be set. A primitive count of 0 draws nothing.
    void draw();

private:
    GeometryAsset(Context* context, Array<GeometryBuffer*>& vertexBuffers, GeometryBuffer* indexBuffer,
                  VertexDeclaration* declaration, unsigned vertexCount, unsigned primitiveCount, GLenum primitiveType);
    ~GeometryAsset() override;

    Context* context;
    GLenum primitiveType;
    Array<GeometryBuffer*> vertexBuffers;
    GeometryBuffer* indexBuffer;
    VertexDeclaration* vertexDeclaration;
    unsigned vertexCount;
    unsigned primitiveCount;
    Map<Semantic, vec4> attributeScales;
    Map<Semantic, vec4> attributeBias;
    bool limitsCalculated;
    float minLimit[3];
    float maxLimit[3];
};

} // namespace QEL

#endif
