#ifndef QEL_TEST_SCENE_GEOMETRY_H
#define QEL_TEST_SCENE_GEOMETRY_H

// What a loaded scene draws, read back from the geometry's main-memory
// copies: triangles in world space with their texture coordinates.

#include <array>
#include <cstring>
#include <vector>

#include "qel/assets/scene_asset.h"

struct WorldVertex {
    QEL::vec3 position;
    QEL::vec2 uv;
};

struct WorldTriangle {
    std::array<WorldVertex, 3> corners;
    QEL::NodeAsset* node;
    QEL::GeometryAsset* geometry;
};

// The element of that semantic, or null.
inline const QEL::VertexElement* elementOf(QEL::GeometryAsset* g, QEL::Semantic semantic) {
    QEL::VertexDeclaration* d = g->getVertexDeclaration();
    for (unsigned i = 0; i < d->getElementCount(); i++)
        if (d->getElement((int)i).semantic == semantic)
            return &d->getElement((int)i);
    return nullptr;
}

// Component c of vertex v of a float element.
inline float floatOf(QEL::GeometryAsset* g, const QEL::VertexElement* e, unsigned v, unsigned c) {
    QEL::GeometryBuffer* b = g->getVertexBuffer(e->stream);
    const unsigned char* base = static_cast<const unsigned char*>(b->getDataPtr());
    float f;
    std::memcpy(&f, base + (size_t)v * b->getStride() + e->offset + c * 4, 4);
    return f;
}

// Every triangle of the GL_TRIANGLES geometry of every node, with the
// absolute transforms of the scene at time.
inline std::vector<WorldTriangle> worldTriangles(QEL::SceneAsset* scene, float time) {
    scene->updateAbsoluteTransforms(time);
    std::vector<WorldTriangle> out;
    for (unsigned n = 0; n < scene->getAssetCount(QEL::ASSET_NODE); n++) {
        auto* node = static_cast<QEL::NodeAsset*>(scene->getAsset(QEL::ASSET_NODE, n));
        QEL::mat4 world = node->getAbsoluteTransform();
        for (unsigned b = 0; b < node->getBatchCount(); b++) {
            QEL::GeometryAsset* g = node->getBatch(b).geometry;
            if (g->getPrimitiveType() != GL_TRIANGLES || !g->getIndexBuffer())
                continue;
            const QEL::VertexElement* position = elementOf(g, QEL::POSITION);
            const QEL::VertexElement* uv = elementOf(g, QEL::TEXCOORD0);
            for (unsigned t = 0; t < g->getPrimitiveCount(); t++) {
                WorldTriangle tri;
                tri.node = node;
                tri.geometry = g;
                for (unsigned k = 0; k < 3; k++) {
                    unsigned v = g->indexData(t * 3 + k);
                    QEL::vec4 p = world * QEL::vec4(floatOf(g, position, v, 0), floatOf(g, position, v, 1),
                                                    floatOf(g, position, v, 2), 1.0f);
                    tri.corners[k].position = QEL::vec3(p.x, p.y, p.z);
                    tri.corners[k].uv = uv ? QEL::vec2(floatOf(g, uv, v, 0), floatOf(g, uv, v, 1)) : QEL::vec2(0, 0);
                }
                out.push_back(tri);
            }
        }
    }
    return out;
}

#endif
