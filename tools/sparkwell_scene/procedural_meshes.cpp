/*
 * Mesh gathers vertex attributes in parallel float vectors, plus 16-bit triangle indices. vertex
 * appends one vertex to every stream and returns its index, and quad splits four indices into two
 * triangles. geometry packs the streams into an EKBGeometry, deriving each stream's component
 * count from its length. The floor is a flat grid; the cylinder has a side with a texture seam and
 * a top cap, but no bottom.
 */
#include "procedural_meshes.h"

#include <cmath>
#include <utility>

#include "qel/graphics/vertex_declaration.h"
#include "scene_measures.h"

using namespace QEL;

namespace SparkwellScene {

unsigned Mesh::vertex(float px, float py, float pz, float nx, float ny, float nz, float tx, float ty, float tz,
                      float u, float v) {
    positions.insert(positions.end(), {px, py, pz});
    normals.insert(normals.end(), {nx, ny, nz});
    tangents.insert(tangents.end(), {tx, ty, tz});
    texcoords.insert(texcoords.end(), {u, v});
    return (unsigned)positions.size() / 3 - 1;
}

void Mesh::quad(unsigned a, unsigned b, unsigned c, unsigned d) {
    // The indices are narrowed to 16 bits, so valid only up to 65536 vertices. Both triangles
    // share the diagonal a–c.
    indices.insert(indices.end(), {(uint16_t)a, (uint16_t)b, (uint16_t)c, (uint16_t)a, (uint16_t)c, (uint16_t)d});
}

EKBGeometry Mesh::geometry(const std::string& id) const {
    EKBGeometry g;
    g.id = g.name = id;
    g.vertexCount = (unsigned)positions.size() / 3;
    const std::pair<Semantic, const std::vector<float>*> streams[] = {
        {POSITION, &positions}, {NORMAL, &normals}, {TANGENT, &tangents}, {TEXCOORD0, &texcoords}};
    for (const auto& s : streams) {
        EKBStream stream;
        stream.semantic = s.first;
        // Assumes vertexCount is not zero and that every stream holds the same number of vertices.
        // For the cylinder, 248 texcoord floats over 124 vertices gives 2.
        stream.components = (unsigned)(s.second->size() / g.vertexCount);
        stream.data = EKBWriter::pack(*s.second);
        g.streams.push_back(stream);
    }
    g.indexCount = (unsigned)indices.size();
    g.indices = EKBWriter::pack(indices);
    return g;
}

Mesh floorMesh() {
    const int cells = 16;
    const float tileWorld = 48.0f;
    Mesh m;
    for (int j = 0; j <= cells; j++)
        for (int i = 0; i <= cells; i++) {
            // The grid has 17 × 17 = 289 vertices. Texture coordinates are world position / 48, so
            // a texture repeat spans 48 units whatever the floor size.
            float x = -FLOOR_HALF_SIZE + 2 * FLOOR_HALF_SIZE * i / cells;
            float y = -FLOOR_HALF_SIZE + 2 * FLOOR_HALF_SIZE * j / cells;
            m.vertex(x, y, 0, 0, 0, 1, 1, 0, 0, x / tileWorld, y / tileWorld);
        }
    for (int j = 0; j < cells; j++)
        for (int i = 0; i < cells; i++) {
            unsigned a = j * (cells + 1) + i;
            // Rows are cells + 1 = 17 apart, so a + 18 is the corner diagonal from a.
            m.quad(a, a + 1, a + cells + 2, a + cells + 1);
        }
    return m;
}

Mesh cylinderMesh() {
    const int segments = 40;
    const float around = 2.0f; // texture repeats around the side
    // One repeat's height equals its arc length around the side, so texels come out square.
    const float repeatHeight = 2 * PI * CYLINDER_RADIUS / around;
    Mesh m;
    // The seam is duplicated at i = segments, with u = 2 instead of 0, so the last column does not
    // interpolate back across the whole texture.
    for (int i = 0; i <= segments; i++) {
        float a = 2 * PI * i / segments, c = std::cos(a), s = std::sin(a);
        float u = around * i / segments;
        m.vertex(CYLINDER_RADIUS * c, CYLINDER_RADIUS * s, 0, c, s, 0, -s, c, 0, u, 0);
        m.vertex(CYLINDER_RADIUS * c, CYLINDER_RADIUS * s, CYLINDER_HEIGHT, c, s, 0, -s, c, 0, u,
                 CYLINDER_HEIGHT / repeatHeight);
    }
    for (int i = 0; i < segments; i++)
        m.quad(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
    // The cap gets its own rim vertices because its normal points up, unlike the side's. Its UVs
    // map the rim onto the circle inscribed in the texture.
    unsigned centre = m.vertex(0, 0, CYLINDER_HEIGHT, 0, 0, 1, 1, 0, 0, 0.5f, 0.5f);
    unsigned first = centre + 1;
    for (int i = 0; i <= segments; i++) {
        float a = 2 * PI * i / segments, c = std::cos(a), s = std::sin(a);
        m.vertex(CYLINDER_RADIUS * c, CYLINDER_RADIUS * s, CYLINDER_HEIGHT, 0, 0, 1, 1, 0, 0, 0.5f + 0.5f * c,
                 0.5f + 0.5f * s);
    }
    for (int i = 0; i < segments; i++) {
        // These are fan triangles from the centre; the last rim vertex duplicates the first,
        // closing the disc.
        m.indices.insert(m.indices.end(), {(uint16_t)centre, (uint16_t)(first + i), (uint16_t)(first + i + 1)});
    }
    return m;
}

} // namespace SparkwellScene
