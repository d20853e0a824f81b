#ifndef QEL_ASSETS_SKIN_H
#define QEL_ASSETS_SKIN_H

#include <vector>

#include "qel/assets/node_asset.h"
#include "qel/vecmath/vecmath.h"

namespace QEL {

// A geometry deformed by joints: each vertex names up to four joints by
// their place in `joints` (its BLENDINDICES) with a weight each
// (BLENDWEIGHTS); what the weights leave of 1 keeps the vertex where the
// geometry has it. The pointers are borrowed from the scene that holds
// the skin, which keeps the geometry and the nodes alive.
struct Skin {
    // A draw's palette fits the vertex uniforms every OpenGL ES 2.0 driver
    // has (128 vectors): 3 vectors a joint, beside the standard shader's
    // matrices.
    static constexpr unsigned MAX_JOINTS = 32;

    GeometryAsset* geometry = nullptr;
    std::vector<NodeAsset*> joints;
    // Per joint: from the geometry's space to the joint's, in the pose the
    // geometry was modelled in.
    std::vector<mat4> inverseBind;

    // palette[j] = inverse(meshWorld) x world of joint j x inverseBind[j],
    // from the joints' absolute transforms of the last transform pass; a
    // batch drawn with meshWorld as its world transform then lands where the
    // joints put it. A meshWorld that cannot be inverted counts as the
    // identity.
    void computePalette(const mat4& meshWorld, mat4* palette) const;
    // The first three rows of each palette matrix, as the standard skinned
    // vertex shader takes them (JOINTS, 3 vectors a joint).
    static void paletteRows(const mat4* palette, unsigned count, vec4* rows);
};

} // namespace QEL

#endif
