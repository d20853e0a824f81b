/*
 * Picks the units a scene's lights come in from assimp's source-format metadata, measures how far
 * a point lies from the placed meshes, and rescales light colours and attenuation into the
 * engine's range. nearestGeometry moves every vertex into world space, keeps the smallest distance
 * to any triangle, line or point face, and lifts it to a share of the geometry's box so that a
 * light on the surface is not measured at 0. toEngineRange reads each positional light's distance
 * field, which the caller fills in, first normalising that light's attenuation at that distance
 * and then scaling all shining colours by one common factor.
 */
#include "light_conversion.h"

#include <assimp/commonMetaData.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace QelImport {

LightUnits lightUnitsOf(const aiScene* scene) {
    aiString format;
    // No metadata, or no source-format entry, leaves the intensities as they are.
    if (!scene->mMetaData || !scene->mMetaData->Get(AI_METADATA_SOURCE_FORMAT, format))
        return LightUnits::AS_GIVEN;
    std::string name = format.C_Str();
    if (name == "Autodesk FBX Importer")
        return LightUnits::FBX;
    if (name == "glTF2 Importer")
        return LightUnits::GLTF;
    return LightUnits::AS_GIVEN;
}

namespace {

// The point of triangle abc nearest p (Ericson, Real-Time Collision
// Detection, 5.1.5), as its distance.
float triangleDistance(const aiVector3D& p, const aiVector3D& a, const aiVector3D& b, const aiVector3D& c) {
    // Tests the Voronoi regions of the triangle in turn (vertex a, vertex b, edge ab, vertex c,
    // edge ac, edge bc) and falls through to the interior, where p projects onto the face.
    aiVector3D ab = b - a, ac = c - a, ap = p - a;
    float d1 = ab * ap, d2 = ac * ap;
    if (d1 <= 0 && d2 <= 0)
        return ap.Length();
    aiVector3D bp = p - b;
    float d3 = ab * bp, d4 = ac * bp;
    if (d3 >= 0 && d4 <= d3)
        return bp.Length();
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return (p - (a + ab * (d1 / (d1 - d3)))).Length();
    aiVector3D cp = p - c;
    float d5 = ab * cp, d6 = ac * cp;
    if (d6 >= 0 && d5 <= d6)
        return cp.Length();
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return (p - (a + ac * (d2 / (d2 - d6)))).Length();
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return (p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).Length();
    // A degenerate triangle (collinear or repeated corners) can give a zero sum; the nearest
    // corner is then used rather than dividing by zero.
    float denominator = va + vb + vc;
    if (!(std::fabs(denominator) > 0))
        return std::min({ap.Length(), bp.Length(), cp.Length()});
    return (p - (a + ab * (vb / denominator) + ac * (vc / denominator))).Length();
}

float segmentDistance(const aiVector3D& p, const aiVector3D& a, const aiVector3D& b) {
    aiVector3D ab = b - a;
    float length2 = ab.SquareLength();
    // t is clamped to 0..1 so the point stays on the segment; a zero-length segment measures to a.
    float t = length2 > 0 ? std::max(0.0f, std::min(1.0f, ((p - a) * ab) / length2)) : 0.0f;
    return (p - (a + ab * t)).Length();
}

float brightest(const aiColor3D& c) { return std::max({c.r, c.g, c.b}); }

} // namespace

float nearestGeometry(const aiScene* scene, const std::vector<MeshPlacement>& placements, const aiVector3D& point) {
    float nearest = INFINITY;
    aiVector3D lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    std::vector<aiVector3D> world;
    for (const MeshPlacement& placement : placements) {
        const aiMesh* mesh = placement.mesh < scene->mNumMeshes ? scene->mMeshes[placement.mesh] : nullptr;
        if (!mesh || !mesh->mVertices)
            continue;
        // The buffer is reused across meshes, so world holds only the current mesh's vertices
        // while its faces are read.
        world.resize(mesh->mNumVertices);
        for (unsigned v = 0; v < mesh->mNumVertices; v++) {
            world[v] = placement.world * mesh->mVertices[v];
            lo = aiVector3D(std::min(lo.x, world[v].x), std::min(lo.y, world[v].y), std::min(lo.z, world[v].z));
            hi = aiVector3D(std::max(hi.x, world[v].x), std::max(hi.y, world[v].y), std::max(hi.z, world[v].z));
        }
        for (unsigned f = 0; f < mesh->mNumFaces && mesh->mFaces; f++) {
            const aiFace& face = mesh->mFaces[f];
            // The converter has refused indices past the vertices already.
            const unsigned* i = face.mIndices;
            float d = INFINITY;
            if (face.mNumIndices == 3)
                d = triangleDistance(point, world[i[0]], world[i[1]], world[i[2]]);
            else if (face.mNumIndices == 2)
                d = segmentDistance(point, world[i[0]], world[i[1]]);
            else if (face.mNumIndices == 1)
                d = (point - world[i[0]]).Length();
            // Faces of more than three indices stay at INFINITY and are skipped; their vertices
            // still count toward the box.
            if (std::isfinite(d))
                nearest = std::min(nearest, d);
        }
    }
    // No measurable face at all, including meshes without faces, gives 1.
    if (!std::isfinite(nearest))
        return 1;
    // Half a percent of the full box diagonal: with a diagonal of 10 the floor is 0.05, so a
    // nearest distance of 0.01 returns 0.05; a single vertex (diagonal 0) falls back to 1e-6.
    float floor = (hi - lo).Length() * 0.005f;
    return std::isfinite(floor) && floor > nearest ? floor : std::max(nearest, 1e-6f);
}

double toEngineRange(LightUnits units, std::vector<LightStrength>& lights) {
    if (units == LightUnits::AS_GIVEN)
        return 1;
    double strongest = 0;
    for (LightStrength& l : lights) {
        if (!l.shines)
            continue;
        if (l.positional) {
            // A distance that is not positive or not finite is measured as 1.
            float r = l.distance > 0 && std::isfinite(l.distance) ? l.distance : 1.0f;
            float* a = l.attenuation;
            // The falloff's value at r. For attenuation {0, 0, 1} and r = 2, k = 4: the terms
            // become {0, 0, 0.25} and the colour is divided by 4.
            float k = a[0] + a[1] * r + a[2] * r * r;
            if (std::isfinite(k) && k > 0) {
                // The same curve, 1 at r: the colour becomes the light there.
                a[0] /= k, a[1] /= k, a[2] /= k;
                l.color = l.color * (1.0f / k);
            } else {
                // No falloff (FBX's decay of none with a start of 0): the
                // engine reads that as full strength at every distance.
                a[0] = 1, a[1] = a[2] = 0;
            }
        }
        // Only shining lights count toward the strongest, and their colours are taken after the
        // attenuation step above.
        float b = brightest(l.color);
        if (std::isfinite(b))
            strongest = std::max(strongest, (double)b);
    }
    // With no positive, finite brightness the colours are not scaled and 1 is returned.
    if (!(strongest > 0) || !std::isfinite(strongest))
        return 1;
    // With brightest channels of 4 and 2 the factor is 0.25, leaving 1 and 0.5.
    double scale = 1 / strongest;
    for (LightStrength& l : lights)
        if (l.shines)
            l.color = l.color * (float)scale;
    return scale;
}

} // namespace QelImport
