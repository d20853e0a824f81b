/*
 * Exercises GeometryBuffer and GeometryAsset against MemoryContext, a test context that records
 * buffer uploads, draw calls, stream bindings and declaration bindings. The helpers floats and
 * declaration build a filled float vertex buffer and a vertex declaration from plain vectors. The
 * tests follow a buffer's CPU-side copy and adopted bytes, and reference counts through failed
 * creation and release. They also cover drawing with and without indices, reading indices at each
 * width, and how the bounding box is derived from the position element. Objects are mostly held by
 * Managed, so every refcount assertion counts that holder as one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "memory_context.h"
#include "qel/assets/geometry_asset.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/managed.h"
#include "test_support.h"

using namespace QEL;
using QELTest::MemoryBuffer;
using QELTest::MemoryContext;

namespace {

// The buffer is four bytes per float with a stride of components floats. The caller owns the one
// reference on the returned buffer, and the tests wrap it in Managed.
GeometryBuffer* floats(Context* ctx, std::vector<float> v, unsigned components) {
    GeometryBuffer* b = new GeometryBuffer(ctx, GL_ARRAY_BUFFER, (unsigned)(v.size() * 4), components * 4);
    b->setData(0, (unsigned)(v.size() * 4), v.data());
    return b;
}

// The caller owns the returned declaration.
VertexDeclaration* declaration(Context* ctx, std::vector<VertexElement> e) {
    return ctx->createVertexDeclaration(e.data(), (unsigned)e.size());
}


} // namespace

TEST(GeometryBuffer, KeepsACopyOfEveryUpload) {
    Managed<MemoryContext> ctx(new MemoryContext());
    Managed<GeometryBuffer> b(GeometryBuffer::create(ctx, GL_ARRAY_BUFFER, 16, 4));
    EXPECT_EQ(b->getSizeInBytes(), 16u);
    EXPECT_EQ(b->getStride(), 4u);
    EXPECT_EQ(b->getTarget(), (GLenum)GL_ARRAY_BUFFER);
    EXPECT_EQ(b->getClassName(), String("GeometryBuffer"));
    unsigned char p[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Writes 8 bytes at offset 4, so bytes 4 to 11 hold 1 to 8 and the rest stay zero.
    b->setData(4, 8, p);
    for (int i = 0; i < 16; i++) {
        // i - 3 maps offset 4 to the first value, 1.
        unsigned char expected = (i >= 4 && i < 12) ? (unsigned char)(i - 3) : 0;
        EXPECT_EQ(b->getDataPtr()[i], expected) << i;
    }
    // 12 + 8 = 20 runs past the 16-byte buffer.
    EXPECT_EQ(messageOf([&] { b->setData(12, 8, p); }), "GeometryBuffer::setData(): range outside the buffer");
    // 0xFFFFFFF0 + 0x20 wraps in 32 bits to 0x10, which would fit. The refusal shows that the
    // range check does not trust the wrapped sum.
    EXPECT_EQ(messageOf([&] { b->setData(0xFFFFFFF0u, 0x20, p); }),
              "GeometryBuffer::setData(): range outside the buffer");
    EXPECT_EQ(messageOf([&] { GeometryBuffer::create(ctx, GL_ARRAY_BUFFER, 0, 4); }), "Context::createBuffer: size was 0");
}

TEST(GeometryBuffer, AdoptedBytesAreTheCopyAndUploadedOnce) {
    Managed<MemoryContext> ctx(new MemoryContext());
    unsigned char* bytes = new unsigned char[8]{9, 8, 7, 6, 5, 4, 3, 2};
    // adopt keeps the given pointer as its CPU copy rather than copying it, and uploads it once.
    Managed<GeometryBuffer> b(GeometryBuffer::adopt(ctx, GL_ELEMENT_ARRAY_BUFFER, 8, 2, bytes));
    EXPECT_EQ(b->getDataPtr(), bytes) << "kept, not copied";
    ASSERT_NE(ctx->lastBuffer, nullptr);
    EXPECT_EQ(ctx->lastBuffer->uploads, 1);
    EXPECT_EQ(ctx->lastBuffer->bytes, std::vector<unsigned char>(bytes, bytes + 8));
    EXPECT_EQ(b->getStride(), 2u);
    EXPECT_EQ(b->getTarget(), (GLenum)GL_ELEMENT_ARRAY_BUFFER);
    // Refused by the context: the bytes are freed all the same (the leak
    // checker of the sanitizer build sees it otherwise).
    EXPECT_EQ(messageOf([&] { GeometryBuffer::adopt(ctx, GL_ARRAY_BUFFER, 0, 4, new unsigned char[1]); }),
              "Context::createBuffer: size was 0");
    EXPECT_EQ(messageOf([&] { GeometryBuffer::adopt(nullptr, GL_ARRAY_BUFFER, 4, 4, new unsigned char[4]); }),
              "context was NULL");
}

TEST(GeometryAsset, CreationFaultsRetainNothing) {
    Managed<MemoryContext> ctx(new MemoryContext());
    Managed<GeometryBuffer> vb(floats(ctx, {0, 0, 0}, 3));
    Managed<VertexDeclaration> decl(declaration(ctx, {{POSITION, GL_FLOAT, 3, 0, 0, false}}));
    Array<GeometryBuffer*> buffers;
    buffers.add(vb);
    // Each create below fails, and none of them may keep a reference; the counts are checked at
    // the end.
    EXPECT_EQ(messageOf([&] { GeometryAsset::create(nullptr, buffers, nullptr, decl, 1, 1, GL_POINTS); }),
              "context was NULL");
    EXPECT_EQ(messageOf([&] { GeometryAsset::create(ctx, buffers, nullptr, nullptr, 1, 1, GL_POINTS); }),
              "vdecl was NULL");
    // A null entry is refused even though it comes after a valid buffer.
    buffers.add(nullptr);
    EXPECT_EQ(messageOf([&] { GeometryAsset::create(ctx, buffers, nullptr, decl, 1, 1, GL_POINTS); }),
              "a vertex buffer was NULL");
    // A count of 1 means only the Managed holder references each object, so no failed create
    // retained anything.
    EXPECT_EQ(vb->getRefCount(), 1u);
    EXPECT_EQ(decl->getRefCount(), 1u);
    EXPECT_EQ(ctx->getRefCount(), 1u);
}

TEST(GeometryAsset, DrawsArraysOrElementsAndSkipsEmptyDraws) {
    Managed<MemoryContext> ctx(new MemoryContext());
    Managed<GeometryBuffer> vb(floats(ctx, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 3));
    Managed<GeometryBuffer> ib(new GeometryBuffer(ctx, GL_ELEMENT_ARRAY_BUFFER, 6, 2));
    Managed<VertexDeclaration> decl(declaration(ctx, {{POSITION, GL_FLOAT, 3, 0, 0, false}}));
    Array<GeometryBuffer*> buffers;
    buffers.add(vb);
    // Both assets share vb, so vb ends up with three references.
    Managed<GeometryAsset> arrays(GeometryAsset::create(ctx, buffers, nullptr, decl, 3, 1, GL_TRIANGLES));
    Managed<GeometryAsset> elements(GeometryAsset::create(ctx, buffers, ib, decl, 3, 1, GL_TRIANGLE_STRIP));
    arrays->draw();
    elements->draw();
    ASSERT_EQ(ctx->draws.size(), 2u);
    EXPECT_FALSE(ctx->draws[0].indexed);
    EXPECT_EQ(ctx->draws[0].primitiveType, (GLenum)GL_TRIANGLES);
    EXPECT_EQ(ctx->draws[0].first, 0u);
    // The recorded count is 1, the primitive count given to create, not the vertex count 3.
    EXPECT_EQ(ctx->draws[0].count, 1u);
    EXPECT_TRUE(ctx->draws[1].indexed);
    EXPECT_EQ(ctx->draws[1].primitiveType, (GLenum)GL_TRIANGLE_STRIP);
    EXPECT_EQ(ctx->draws[1].indexBuffer, (Buffer*)(GeometryBuffer*)ib);
    // Two draws recorded two stream settings and two declaration settings.
    EXPECT_EQ(ctx->streamsSet.size(), 2u);
    EXPECT_EQ(ctx->declarationSet.size(), 2u);

    // A strip of too few indices has 0 primitives: nothing reaches the context.
    elements->setPrimitiveCount(0);
    elements->draw();
    EXPECT_EQ(ctx->draws.size(), 2u);

    // A slot emptied by setVertexBufferCount is skipped.
    arrays->setVertexBufferCount(3);
    EXPECT_EQ(arrays->getVertexBuffer(2), nullptr);
    ctx->streamsSet.clear();
    arrays->draw();
    // Only slot 0 holds a buffer, so one stream is set, at index 0.
    ASSERT_EQ(ctx->streamsSet.size(), 1u);
    EXPECT_EQ(ctx->streamsSet[0].first, 0u);
    arrays->setVertexBufferCount(0);
    // 2 is the Managed holder plus the elements asset, which still holds vb after arrays dropped
    // it.
    EXPECT_EQ(vb->getRefCount(), 2u) << "the shrunk slots were released";
}

TEST(GeometryAsset, SettersAndIndexFaults) {
    Managed<MemoryContext> ctx(new MemoryContext());
    Managed<GeometryBuffer> vb(floats(ctx, {0, 0, 0}, 3));
    Managed<GeometryBuffer> other(floats(ctx, {5, 5, 5}, 3));
    Managed<VertexDeclaration> decl(declaration(ctx, {{POSITION, GL_FLOAT, 3, 0, 0, false}}));
    Array<GeometryBuffer*> buffers;
    buffers.add(vb);
    Managed<GeometryAsset> g(GeometryAsset::create(ctx, buffers, nullptr, decl, 1, 1, GL_POINTS));
    // The asset has one slot, so index 1 is out of range for both get and set.
    EXPECT_EQ(messageOf([&] { g->getVertexBuffer(1); }), "index out of bounds");
    EXPECT_EQ(messageOf([&] { g->setVertexBuffer(1, nullptr); }), "index out of bounds");
    EXPECT_EQ(messageOf([&] { g->setVertexBuffer(0, nullptr); }), "vbo was NULL");
    EXPECT_EQ(messageOf([&] { g->setVertexDeclaration(nullptr); }), "vdecl was NULL");
    // With a single vertex at the origin, all eight corners equal it.
    vec3 c[8];
    ASSERT_TRUE(g->getBoundingBox(c));
    EXPECT_EQ(c[7], vec3(0, 0, 0));
    // Replacing the buffer clears the cached box.
    g->setVertexBuffer(0, other);
    // vb drops back to its Managed holder alone, and other gains the asset's reference.
    EXPECT_EQ(vb->getRefCount(), 1u);
    EXPECT_EQ(other->getRefCount(), 2u);
    ASSERT_TRUE(g->getBoundingBox(c));
    EXPECT_EQ(c[0], vec3(5, 5, 5));
    EXPECT_EQ(g->vertexBufferData(0)[0], 5.0f);
    // With no index buffer, any index read is out of bounds.
    g->setIndexBuffer(nullptr);
    EXPECT_EQ(messageOf([&] { g->indexData(0); }), "index out of bounds");
}

TEST(GeometryAsset, IndexDataAtEachWidth) {
    Managed<MemoryContext> ctx(new MemoryContext());
    Managed<GeometryBuffer> vb(floats(ctx, {0, 0, 0}, 3));
    Managed<VertexDeclaration> decl(declaration(ctx, {{POSITION, GL_FLOAT, 3, 0, 0, false}}));
    Array<GeometryBuffer*> buffers;
    buffers.add(vb);
    Managed<GeometryAsset> g(GeometryAsset::create(ctx, buffers, nullptr, decl, 1, 1, GL_POINTS));

    const unsigned char bytes[8] = {0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x80};
    const struct {
        unsigned stride;
        unsigned index;
        unsigned expected;
    } cases[] = {{1, 0, 0xFF}, {1, 7, 0x80}, {2, 0, 65535}, {2, 1, 0x0201}, {4, 1, 0x80050403u}};
    for (auto& c : cases) {
        Managed<GeometryBuffer> ib(new GeometryBuffer(ctx, GL_ELEMENT_ARRAY_BUFFER, 8, c.stride));
        ib->setData(0, 8, bytes);
        g->setIndexBuffer(ib);
        EXPECT_EQ(g->indexData(c.index), c.expected) << "stride " << c.stride;
        // 8 / stride is the element count, which is the first index past the end.
        EXPECT_EQ(messageOf([&] { g->indexData(8 / c.stride); }), "index out of bounds");
    }
    // A 3-byte stride is not one of the accepted index widths.
    Managed<GeometryBuffer> bad(new GeometryBuffer(ctx, GL_ELEMENT_ARRAY_BUFFER, 8, 3));
    g->setIndexBuffer(bad);
    EXPECT_EQ(messageOf([&] { g->indexData(0); }), "Bad stride for Index Buffer");
}

TEST(GeometryAsset, BoundingBox) {
    Managed<MemoryContext> ctx(new MemoryContext());
    // Interleaved: a normal (3 floats) before the position in one stream.
    Managed<GeometryBuffer> vb(floats(ctx, {9, 9, 9, 1, -2, 3, 9, 9, 9, -1, 4, 0.5f}, 6));
    Managed<VertexDeclaration> decl(
        declaration(ctx, {{NORMAL, GL_FLOAT, 3, 0, 0, false}, {POSITION, GL_FLOAT, 3, 12, 0, false}}));
    Array<GeometryBuffer*> buffers;
    buffers.add(vb);
    // The stride is 24 bytes and the position sits at offset 12, so the positions are (1,-2,3) and
    // (-1,4,0.5).
    Managed<GeometryAsset> g(GeometryAsset::create(ctx, buffers, nullptr, decl, 2, 2, GL_POINTS));
    vec3 c[8];
    ASSERT_TRUE(g->getBoundingBox(c));
    // Corner order: bit 2 of the index picks x, bit 1 picks y and bit 0 picks z, where 0 takes the
    // minimum (-1,-2,0.5) and 1 the maximum (1,4,3).
    EXPECT_EQ(c[0], vec3(-1, -2, 0.5f));
    EXPECT_EQ(c[1], vec3(-1, -2, 3));
    EXPECT_EQ(c[2], vec3(-1, 4, 0.5f));
    EXPECT_EQ(c[4], vec3(1, -2, 0.5f));
    EXPECT_EQ(c[7], vec3(1, 4, 3));

    // Four components: each position divided by its own w.
    Managed<GeometryBuffer> homogeneous(floats(ctx, {2, 4, 6, 2, -3, 0, 3, 3}, 4));
    Managed<VertexDeclaration> decl4(declaration(ctx, {{POSITION, GL_FLOAT, 4, 0, 0, false}}));
    Array<GeometryBuffer*> b4;
    b4.add(homogeneous);
    Managed<GeometryAsset> g4(GeometryAsset::create(ctx, b4, nullptr, decl4, 2, 2, GL_POINTS));
    ASSERT_TRUE(g4->getBoundingBox(c));
    EXPECT_EQ(c[0], vec3(-1, 0, 1));
    EXPECT_EQ(c[7], vec3(1, 2, 3));

    // No vertices: the inverted box.
    g4->setVertexCount(0);
    // The minimum starts at the largest finite float and the maximum at its negative. With no
    // vertex to fold in they stay that way, and getBoundingBox still returns true.
    Managed<GeometryAsset> empty(GeometryAsset::create(ctx, b4, nullptr, decl4, 0, 0, GL_POINTS));
    ASSERT_TRUE(empty->getBoundingBox(c));
    EXPECT_EQ(c[0].x, 3.4028235e38f);
    EXPECT_EQ(c[7].x, -3.4028235e38f);
}

TEST(GeometryAsset, NoBoxLeavesCornersUntouched) {
    Managed<MemoryContext> ctx(new MemoryContext());
    Managed<GeometryBuffer> vb(floats(ctx, {1, 2, 3}, 3));
    Array<GeometryBuffer*> buffers;
    buffers.add(vb);
    const std::vector<std::vector<VertexElement>> declarations = {
        {{NORMAL, GL_FLOAT, 3, 0, 0, false}},       // no position
        {{POSITION, GL_SHORT, 3, 0, 0, false}},     // not floats
        {{POSITION, GL_FLOAT, 3, 0, 1, false}},     // a stream the geometry does not have
        {{POSITION, GL_FLOAT, 3, 8, 0, false}},     // reads past the buffer
    };
    // None of these declarations gives a float position inside the 12-byte buffer; for example,
    // offset 8 plus three floats needs 20 bytes. getBoundingBox returns false and leaves the
    // corners, which were preset to 7, untouched.
    for (auto& d : declarations) {
        Managed<VertexDeclaration> decl(declaration(ctx, d));
        Managed<GeometryAsset> g(GeometryAsset::create(ctx, buffers, nullptr, decl, 1, 1, GL_POINTS));
        vec3 c[8];
        for (auto& v : c)
            v = vec3(7, 7, 7);
        EXPECT_FALSE(g->getBoundingBox(c));
        EXPECT_EQ(c[3], vec3(7, 7, 7));
    }
    // More vertices than the buffer holds.
    Managed<VertexDeclaration> decl(declaration(ctx, {{POSITION, GL_FLOAT, 3, 0, 0, false}}));
    // Two vertices at a 12-byte stride need 24 bytes, but the buffer holds 12.
    Managed<GeometryAsset> g(GeometryAsset::create(ctx, buffers, nullptr, decl, 2, 1, GL_POINTS));
    vec3 c[8];
    EXPECT_FALSE(g->getBoundingBox(c));
}

TEST(GeometryAsset, ScalesAndBiasesByEntry) {
    Managed<MemoryContext> ctx(new MemoryContext());
    Managed<GeometryBuffer> vb(floats(ctx, {1, 2, 3}, 3));
    Managed<VertexDeclaration> decl(declaration(ctx, {{POSITION, GL_FLOAT, 3, 0, 0, false}}));
    Array<GeometryBuffer*> buffers;
    buffers.add(vb);
    // Entries are keyed by semantic, and a semantic with no entry reads back as the zero vector.
    Map<Semantic, vec4> scales, bias;
    scales.add(TEXCOORD0, vec4(2, 3, 0, 0));
    bias.add(NORMAL, vec4(-1, 0, 1, 0));
    Managed<GeometryAsset> g(GeometryAsset::create(ctx, buffers, nullptr, decl, scales, bias, 1, 1, GL_POINTS));
    EXPECT_EQ(g->getScaleBySemantic(TEXCOORD0), vec4(2, 3, 0, 0));
    EXPECT_EQ(g->getScaleBySemantic(POSITION), vec4(0, 0, 0, 0));
    EXPECT_EQ(g->getBiasBySemantic(NORMAL), vec4(-1, 0, 1, 0));
    EXPECT_EQ(g->getBiasBySemantic(TEXCOORD0), vec4(0, 0, 0, 0));
}

TEST(GeometryAsset, ReleasesEverythingItHolds) {
    // The alive count from ObjectMonitor's totals must be the same after the block, so any
    // monitored object left behind shows up as a difference.
    unsigned aliveBefore = ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount();
    {
        Managed<MemoryContext> ctx(new MemoryContext());
        Array<GeometryBuffer*> buffers;
        GeometryBuffer* vb = floats(ctx, {1, 2, 3}, 3);
        buffers.add(vb);
        GeometryBuffer* ib = new GeometryBuffer(ctx, GL_ELEMENT_ARRAY_BUFFER, 2, 2);
        VertexDeclaration* decl = declaration(ctx, {{POSITION, GL_FLOAT, 3, 0, 0, false}});
        GeometryAsset* g = GeometryAsset::create(ctx, buffers, ib, decl, 1, 1, GL_POINTS);
        // The creator's references are dropped right after create. Only the asset's own references
        // remain, and its release must free the buffers and the declaration to restore the count.
        vb->release();
        ib->release();
        decl->release();
        g->release();
    }
    EXPECT_EQ(ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount(), aliveBefore);
}
