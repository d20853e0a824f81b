/*
 * Turns one assimp mesh into EKB geometries. It checks positions and faces, sorts faces into
 * point, line and triangle groups, and splits each group into pieces small enough for 16-bit
 * indices. For each piece, StreamBuilder then builds the vertex streams and, when the mesh's morph
 * targets are usable, morphOf builds a morph. A piece's vertex list holds mesh vertex numbers in
 * first-use order. Every stream and morph of that geometry follows this list, and the piece's
 * indices point into it. The count of non-finite normals is carried across all pieces and reported
 * once; malformed input throws ImportError.
 */
#include "mesh_conversion.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "import_error.h"
#include "qel/graphics/vertex_declaration.h"

using namespace QEL;

namespace QelImport {

namespace {

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// %g keeps each number short, and snprintf truncates rather than overruns if the text is longer
// than the 96-byte buffer.
std::string describe(const aiVector3D& v) {
    char text[96];
    snprintf(text, sizeof text, "(%g, %g, %g)", v.x, v.y, v.z);
    return text;
}

// Faces of one primitive kind, as lists of vertex numbers of the mesh.
struct PrimitiveGroup {
    // Also the stride through indices: each primitive takes this many consecutive entries.
    unsigned corners; // 1 points, 2 lines, 3 triangles
    // The EKB primitive type written into each geometry made from this group.
    unsigned primitiveCode;
    // Appended to the geometry id only when the mesh has more than one kind; triangles have an
    // empty suffix, so they keep the bare name.
    const char* suffix;
    std::vector<unsigned> indices;
};

// Up to four joints of a vertex, by their bone's place in the mesh, with
// weights that sum to 1 (or are all 0 for a vertex no bone moves).
struct VertexJoints {
    // Slot k pairs joint[k] with weight[k]; an unused slot keeps joint 0 with weight 0.
    unsigned char joint[4] = {0, 0, 0, 0};
    float weight[4] = {0, 0, 0, 0};
};

// The four heaviest bones of each vertex. Weights that are not finite or
// not positive count as none.
std::vector<VertexJoints> jointsOf(const aiMesh* mesh) {
    // Starts every vertex with four empty slots, so a vertex no bone names ends up with all
    // weights 0.
    std::vector<VertexJoints> out(mesh->mNumVertices);
    for (unsigned b = 0; b < mesh->mNumBones; b++) {
        const aiBone* bone = mesh->mBones[b];
        for (unsigned i = 0; bone && bone->mWeights && i < bone->mNumWeights; i++) {
            const aiVertexWeight& w = bone->mWeights[i];
            // Skips out-of-range vertex ids; !(w > 0) also rejects NaN, because every comparison
            // with NaN is false.
            if (w.mVertexId >= mesh->mNumVertices || !(w.mWeight > 0) || !std::isfinite(w.mWeight))
                continue;
            VertexJoints& v = out[w.mVertexId];
            // Finds the lightest slot, the first one on ties, so empty slots fill in order 0, 1,
            // 2, 3; a fifth bone then replaces the lightest slot only if it is heavier. Example:
            // slots {0.5, 0.3, 0.2, 0.1} and a new 0.25 gives {0.5, 0.3, 0.2, 0.25}.
            int lightest = 0;
            for (int k = 1; k < 4; k++)
                if (v.weight[k] < v.weight[lightest])
                    lightest = k;
            // Strictly greater, so on an equal weight the bone seen first keeps its slot.
            if (w.mWeight > v.weight[lightest]) {
                v.joint[lightest] = (unsigned char)b;
                v.weight[lightest] = w.mWeight;
            }
        }
    }
    for (VertexJoints& v : out) {
        // Normalizes so the kept weights sum to 1. Example: 0.5 and 0.25 (sum 0.75) become 0.667
        // and 0.333. A sum of 0 leaves every weight 0.
        float sum = v.weight[0] + v.weight[1] + v.weight[2] + v.weight[3];
        for (float& w : v.weight)
            w = sum > 0 ? w / sum : 0.0f;
    }
    return out;
}

// What the streams of one geometry are made from: the mesh's vertex
// numbers in the geometry's order.
class StreamBuilder {
public:
    // Joints are worked out once per mesh here, and then shared by every piece build() is called
    // for.
    StreamBuilder(const aiMesh* mesh, bool withTangents, bool skinned)
        : mesh(mesh), withTangents(withTangents) {
        if (skinned)
            joints = jointsOf(mesh);
    }

    // Streams are appended in a fixed order: position, normal, tangent and binormal, texture
    // coordinates 0 and 1, colour 0, blend indices and weights. Only those the mesh has are
    // included. nonFiniteNormals is added to, not reset, so one count covers all pieces.
    EKBGeometry build(const std::vector<unsigned>& vertices, unsigned& nonFiniteNormals) const {
        EKBGeometry g;
        g.vertexCount = (unsigned)vertices.size();
        // No counter is passed, so positions are copied as they are; convertMesh has already
        // thrown for any non-finite position.
        g.streams.push_back(vectors(POSITION, mesh->mVertices, vertices, aiVector3D(0, 0, 0), nullptr));
        if (mesh->mNormals)
            g.streams.push_back(vectors(NORMAL, mesh->mNormals, vertices, aiVector3D(0, 0, 1), &nonFiniteNormals));
        // Needs both arrays. Non-finite tangents become zero vectors and are counted into a local
        // that is never reported.
        if (withTangents && mesh->mTangents && mesh->mBitangents) {
            unsigned ignored = 0;
            g.streams.push_back(vectors(TANGENT, mesh->mTangents, vertices, aiVector3D(0, 0, 0), &ignored));
            g.streams.push_back(vectors(BINORMAL, mesh->mBitangents, vertices, aiVector3D(0, 0, 0), &ignored));
        }
        for (unsigned channel = 0; channel < 2; channel++)
            if (mesh->mTextureCoords[channel])
                g.streams.push_back(texcoords(channel, vertices));
        if (mesh->mColors[0])
            g.streams.push_back(colors(vertices));
        if (!joints.empty()) {
            EKBStream indices;
            indices.semantic = BLENDINDICES;
            indices.components = 4;
            indices.dataType = EKBFormat::DATA_UNSIGNED_BYTE;
            std::vector<float> weights;
            weights.reserve(vertices.size() * 4);
            for (unsigned v : vertices) {
                // Joint numbers go straight into the byte data, four per vertex, in the same
                // vertex order as the weights.
                indices.data.insert(indices.data.end(), joints[v].joint, joints[v].joint + 4);
                weights.insert(weights.end(), joints[v].weight, joints[v].weight + 4);
            }
            g.streams.push_back(std::move(indices));
            g.streams.push_back(floatStream(BLENDWEIGHTS, 4, weights));
        }
        return g;
    }

private:
    static EKBStream floatStream(unsigned semantic, unsigned components, const std::vector<float>& values) {
        EKBStream s;
        s.semantic = semantic;
        s.components = components;
        s.dataType = EKBFormat::DATA_FLOAT;
        s.data = EKBWriter::pack(values);
        return s;
    }

    // With a null nonFinite, values are copied unchecked; otherwise each non-finite vector is
    // replaced whole by fallback and counted.
    EKBStream vectors(unsigned semantic, const aiVector3D* source, const std::vector<unsigned>& vertices,
                      const aiVector3D& fallback, unsigned* nonFinite) const {
        std::vector<float> values;
        values.reserve(vertices.size() * 3);
        for (unsigned v : vertices) {
            aiVector3D p = source[v];
            if (nonFinite && !finite(p)) {
                p = fallback;
                ++*nonFinite;
            }
            values.insert(values.end(), {p.x, p.y, p.z});
        }
        return floatStream(semantic, 3, values);
    }

    // Keeps x and y only; a 3D set loses z here, which convertMesh reports. Each non-finite
    // component becomes 0 on its own.
    EKBStream texcoords(unsigned channel, const std::vector<unsigned>& vertices) const {
        std::vector<float> values;
        values.reserve(vertices.size() * 2);
        for (unsigned v : vertices) {
            const aiVector3D& t = mesh->mTextureCoords[channel][v];
            values.push_back(std::isfinite(t.x) ? t.x : 0.0f);
            values.push_back(std::isfinite(t.y) ? t.y : 0.0f);
        }
        // Channel 1 is written with semantic TEXCOORD0 + 1.
        return floatStream(TEXCOORD0 + channel, 2, values);
    }

    // Each component is clamped to [0, 1], scaled by 255 and rounded. Example: 0.5 gives 127.5,
    // then 128; 1.2 gives 255; -0.3 gives 0; NaN gives 0.
    EKBStream colors(const std::vector<unsigned>& vertices) const {
        EKBStream s;
        s.semantic = COLOR;
        s.components = 4;
        s.dataType = EKBFormat::DATA_UNSIGNED_BYTE;
        s.mode = EKBFormat::MODE_NORMALIZED;
        s.data.reserve(vertices.size() * 4);
        for (unsigned v : vertices) {
            const aiColor4D& c = mesh->mColors[0][v];
            for (float f : {c.r, c.g, c.b, c.a})
                s.data.push_back((unsigned char)std::lround(std::isfinite(f) ? std::fmin(std::fmax(f, 0.0f), 1.0f) * 255
                                                                              : 0.0f));
        }
        return s;
    }

    const aiMesh* mesh;
    bool withTangents;
    std::vector<VertexJoints> joints; // empty: rigid
};

// Splits a group's primitives into runs that each use at most
// MAX_GEOMETRY_VERTICES distinct vertices; a primitive is never split.
struct Piece {
    // Position in this list is the vertex's number in the geometry.
    std::vector<unsigned> vertices;  // mesh vertex numbers, in first-use order
    // Each entry is below MAX_GEOMETRY_VERTICES, so it fits 16 bits.
    std::vector<uint16_t> indices;   // into vertices
};

// slot maps a mesh vertex number to its place in the current piece, or -1 when it is not in it.
// Every primitive goes whole into the last piece.
std::vector<Piece> splitGroup(const PrimitiveGroup& group, unsigned vertexCount) {
    std::vector<Piece> pieces(1);
    std::vector<int> slot(vertexCount, -1);
    // Clears only the finished piece's slots, so the cost is the piece's size rather than the
    // mesh's vertex count.
    auto startPiece = [&]() {
        for (unsigned v : pieces.back().vertices)
            slot[v] = -1;
        pieces.emplace_back();
    };
    for (size_t first = 0; first < group.indices.size(); first += group.corners) {
        // Counts the vertices this primitive would add to the piece; a vertex repeated within the
        // primitive counts once. Example: triangle (5, 5, 7) with neither vertex in the piece
        // gives 2.
        unsigned fresh = 0;
        for (unsigned k = 0; k < group.corners; k++) {
            unsigned v = group.indices[first + k];
            bool seen = slot[v] >= 0;
            for (unsigned j = 0; j < k && !seen; j++)
                seen = group.indices[first + j] == v;
            fresh += seen ? 0 : 1;
        }
        // A primitive adds at most three vertices, so it always fits in the new, empty piece.
        if (pieces.back().vertices.size() + fresh > MAX_GEOMETRY_VERTICES)
            startPiece();
        Piece& piece = pieces.back();
        for (unsigned k = 0; k < group.corners; k++) {
            unsigned v = group.indices[first + k];
            // A vertex's first use gives it the next place in the piece; later uses reuse that
            // place.
            if (slot[v] < 0) {
                slot[v] = (int)piece.vertices.size();
                piece.vertices.push_back(v);
            }
            piece.indices.push_back((uint16_t)slot[v]);
        }
    }
    return pieces;
}

} // namespace

// Whether the mesh's morph targets can be kept: each a whole set of
// positions, and normals where every target and the mesh have them.
bool morphable(const aiMesh* mesh, bool& withNormals) {
    if (mesh->mNumAnimMeshes == 0 || !mesh->mAnimMeshes)
        return false;
    // Normals are kept only if the mesh has them and every target has them too.
    withNormals = mesh->mNormals != nullptr;
    for (unsigned t = 0; t < mesh->mNumAnimMeshes; t++) {
        const aiAnimMesh* target = mesh->mAnimMeshes[t];
        // One bad target rejects all of the mesh's morph targets.
        if (!target || !target->mVertices || target->mNumVertices != mesh->mNumVertices)
            return false;
        withNormals = withNormals && target->mNormals;
    }
    return true;
}

// A geometry's morph: assimp gives each target's positions and normals
// whole; the file keeps what they differ from the mesh by. A delta that is
// not finite is none.
EKBMorph morphOf(const aiMesh* mesh, const std::vector<unsigned>& vertices, bool withNormals) {
    EKBMorph morph;
    // A non-finite difference becomes a zero delta, so the engine leaves that vertex where it is.
    auto delta = [](const aiVector3D& a, const aiVector3D& b, std::vector<float>& out) {
        aiVector3D d = a - b;
        if (!finite(d))
            d = aiVector3D(0, 0, 0);
        out.insert(out.end(), {d.x, d.y, d.z});
    };
    for (unsigned t = 0; t < mesh->mNumAnimMeshes; t++) {
        const aiAnimMesh* target = mesh->mAnimMeshes[t];
        // Targets are appended one after another, three floats a vertex, in the piece's vertex
        // order. Example: 2 targets on a 100-vertex piece give 600 position floats.
        for (unsigned v : vertices)
            delta(target->mVertices[v], mesh->mVertices[v], morph.positions);
        for (unsigned v = 0; withNormals && v < vertices.size(); v++)
            delta(target->mNormals[vertices[v]], mesh->mNormals[vertices[v]], morph.normals);
        // A non-finite default weight becomes 0; each target's weight is a constant channel.
        const float weight = std::isfinite(target->mWeight) ? target->mWeight : 0.0f;
        morph.weights.push_back(EKBChannel::constant(weight));
    }
    return morph;
}

// Validates the whole mesh before building anything, so a throw leaves out and morphs untouched.
// Ids are appended to made in the order the geometries are pushed to out.
std::vector<std::string> convertMesh(const aiMesh* mesh, const std::string& name, bool withTangents, bool skinned,
                                     std::vector<EKBGeometry>& out, std::vector<EKBMorph>& morphs, IdSet& ids,
                                     ConversionReport& report) {
    std::vector<std::string> made;
    const std::string quoted = "mesh '" + name + "'";
    // An empty mesh is reported and skipped, not an error.
    if (mesh->mNumVertices == 0) {
        report.dropped(quoted + ": it has no vertices");
        return made;
    }
    if (!mesh->mVertices)
        throw ImportError(quoted + " has no vertex positions");
    // Every position must be finite; this is why StreamBuilder copies positions without checking
    // them.
    for (unsigned v = 0; v < mesh->mNumVertices; v++)
        if (!finite(mesh->mVertices[v]))
            throw ImportError(quoted + ": vertex " + std::to_string(v) + " has a non-finite position " +
                              describe(mesh->mVertices[v]));

    // Indexed by corner count minus 1, which is how faces are sorted in below.
    PrimitiveGroup groups[3] = {{1, EKBFormat::PRIMITIVE_POINTS, "points", {}},
                                {2, EKBFormat::PRIMITIVE_LINES, "lines", {}},
                                {3, EKBFormat::PRIMITIVE_TRIANGLES, "", {}}};
    unsigned polygons = 0;
    if (mesh->mNumFaces > 0 && !mesh->mFaces)
        throw ImportError(quoted + " has faces without data");
    for (unsigned f = 0; f < mesh->mNumFaces; f++) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices > 0 && !face.mIndices)
            throw ImportError(quoted + ": face " + std::to_string(f) + " has no indices");
        // All indices of a face are checked before any of them is used.
        for (unsigned k = 0; k < face.mNumIndices; k++)
            if (face.mIndices[k] >= mesh->mNumVertices)
                throw ImportError(quoted + ": face " + std::to_string(f) + " uses vertex " +
                                  std::to_string(face.mIndices[k]) + " of " + std::to_string(mesh->mNumVertices) +
                                  " (index out of range)");
        // Faces with 1 to 3 indices go to their group. Larger faces are only counted and dropped.
        // Faces with no indices are skipped without a word.
        if (face.mNumIndices >= 1 && face.mNumIndices <= 3)
            groups[face.mNumIndices - 1].indices.insert(groups[face.mNumIndices - 1].indices.end(), face.mIndices,
                                                        face.mIndices + face.mNumIndices);
        else if (face.mNumIndices > 3)
            polygons++;
    }
    // Without faces, every vertex becomes one point, in vertex order.
    if (mesh->mNumFaces == 0)
        for (unsigned v = 0; v < mesh->mNumVertices; v++)
            groups[0].indices.push_back(v);
    if (polygons)
        report.dropped(quoted + ": " + std::to_string(polygons) + " polygons that could not be triangulated");
    bool morphNormals = false;
    const bool morphed = morphable(mesh, morphNormals);
    // Only reported when there were targets but morphable refused them.
    if (mesh->mNumAnimMeshes && !morphed)
        report.dropped(quoted + ": " + std::to_string(mesh->mNumAnimMeshes) +
                       " morph targets (a target without a whole set of positions)");
    unsigned moreCoords = 0, moreColors = 0;
    for (unsigned c = 2; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; c++)
        moreCoords += mesh->mTextureCoords[c] ? 1 : 0;
    for (unsigned c = 1; c < AI_MAX_NUMBER_OF_COLOR_SETS; c++)
        moreColors += mesh->mColors[c] ? 1 : 0;
    if (moreCoords)
        report.dropped(quoted + ": " + std::to_string(moreCoords) + " sets of texture coordinates beyond the first two");
    if (moreColors)
        report.dropped(quoted + ": " + std::to_string(moreColors) + " sets of vertex colours beyond the first");
    // Cut to 2D only in texcoords(); here it is just reported.
    for (unsigned c = 0; c < 2; c++)
        if (mesh->mTextureCoords[c] && mesh->mNumUVComponents[c] == 3)
            report.changed(quoted + ": 3D texture coordinates " + std::to_string(c) + " cut to 2D");

    StreamBuilder streams(mesh, withTangents, skinned);
    unsigned nonFiniteNormals = 0;
    // Suffixes are used only when the mesh has two or more kinds. Example: triangles and lines in
    // mesh "hull" give "hull" and "hull-lines".
    unsigned kinds = 0;
    for (const PrimitiveGroup& g : groups)
        kinds += g.indices.empty() ? 0 : 1;
    for (const PrimitiveGroup& group : groups) {
        if (group.indices.empty())
            continue;
        std::string base = name;
        if (kinds > 1 && group.suffix[0])
            base += std::string("-") + group.suffix;
        std::vector<Piece> pieces = splitGroup(group, mesh->mNumVertices);
        for (size_t p = 0; p < pieces.size(); p++) {
            EKBGeometry g = streams.build(pieces[p].vertices, nonFiniteNormals);
            // Split pieces are numbered from 1, as in "hull.1" and "hull.2", before ids.unique is
            // applied.
            g.id = ids.unique(pieces.size() > 1 ? base + "." + std::to_string(p + 1) : base, "mesh");
            // Every piece keeps the mesh's own name; only ids differ.
            g.name = name;
            g.primitiveType = group.primitiveCode;
            g.indexFormat = EKBFormat::DATA_UNSIGNED_SHORT;
            g.indexCount = (unsigned)pieces[p].indices.size();
            g.indices = EKBWriter::pack(pieces[p].indices);
            made.push_back(g.id);
            if (morphed) {
                // The morph is built from the same vertex list as the streams, so its deltas line
                // up with the geometry's vertices.
                morphs.push_back(morphOf(mesh, pieces[p].vertices, morphNormals));
                morphs.back().geometry = g.id;
            }
            out.push_back(std::move(g));
        }
        // Reported once per split group, with the whole mesh's vertex count.
        if (pieces.size() > 1)
            report.changed(quoted + ": " + std::to_string(mesh->mNumVertices) + " vertices split into " +
                           std::to_string(pieces.size()) + " geometries of at most " +
                           std::to_string(MAX_GEOMETRY_VERTICES));
    }
    if (nonFiniteNormals)
        report.changed(quoted + ": " + std::to_string(nonFiniteNormals) + " non-finite normals set to (0, 0, 1)");
    return made;
}

} // namespace QelImport
