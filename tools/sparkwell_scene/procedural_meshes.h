#ifndef SPARKWELL_SCENE_PROCEDURAL_MESHES_H
#define SPARKWELL_SCENE_PROCEDURAL_MESHES_H

#include <cstdint>
#include <string>
#include <vector>

#include "qel/host/ekb_writer.h"

// The demo's geometry: indexed triangles with normals, tangents and
// texture coordinates, made into EKB geometry records.
namespace SparkwellScene {

struct Mesh {
    std::vector<float> positions, normals, tangents, texcoords;
    std::vector<uint16_t> indices;

    // Adds a vertex (position, normal, tangent, texture coordinates) and
    // returns its index.
    unsigned vertex(float px, float py, float pz, float nx, float ny, float nz, float tx, float ty, float tz,
                    float u, float v);
    // Two triangles, a b c and a c d.
    void quad(unsigned a, unsigned b, unsigned c, unsigned d);
    // The record of the mesh, named id.
    QEL::EKBGeometry geometry(const std::string& id) const;
};

// The floor at z = 0 around the origin, in a grid so that depth and
// lighting stay precise; the stone repeats every 48 units.
Mesh floorMesh();

// A pillar standing on the floor at its node's origin: side and top.
Mesh cylinderMesh();

} // namespace SparkwellScene

#endif
