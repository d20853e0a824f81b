#ifndef QEL_IMPORT_MESH_CONVERSION_H
#define QEL_IMPORT_MESH_CONVERSION_H

#include <assimp/mesh.h>

#include <string>
#include <vector>

#include "conversion_report.h"
#include "qel/host/ekb_writer.h"

namespace QelImport {

// OpenGL ES 2.0 draws with 16-bit indices at most.
const unsigned MAX_GEOMETRY_VERTICES = 65535;

// One mesh as EKB geometry: positions, normals, texture coordinates 0 and
// 1, the first vertex colours (as normalized bytes), when withTangents
// is set tangents and binormals, and when skinned four joints a vertex
// (BLENDINDICES, the bones' places in the mesh, as bytes) with their
// weights (BLENDWEIGHTS); the mesh then has at most 256 bones. Morph
// targets become a morph of each geometry, appended to morphs, weighted as
// assimp gives their default weights. Points, lines and triangles become a
// geometry each; one of more than MAX_GEOMETRY_VERTICES vertices is split
// into several. A mesh of vertices without faces is a point cloud.
// Throws ImportError for a non-finite position, a face without indices or
// an index past the vertices; reports what it drops or changes. Returns
// the ids of the geometries it appended, in order.
std::vector<std::string> convertMesh(const aiMesh* mesh, const std::string& name, bool withTangents, bool skinned,
                                     std::vector<QEL::EKBGeometry>& out, std::vector<QEL::EKBMorph>& morphs,
                                     IdSet& ids, ConversionReport& report);

} // namespace QelImport

#endif
