/*
 * Skin turns its joints' absolute transforms into a skinning palette expressed relative to the
 * mesh, and packs that palette into three vec4 rows per joint.
 */
#include "qel/assets/skin.h"

namespace QEL {

// palette must have room for joints.size() matrices. Each entry is meshWorld^-1 * jointWorld *
// inverseBind[j], and a mesh world matrix that cannot be inverted falls back to the identity.
void Skin::computePalette(const mat4& meshWorld, mat4* palette) const {
    mat4 toMesh;
    if (!meshWorld.invert(toMesh))
        toMesh.identity();
    for (size_t j = 0; j < joints.size(); j++)
        palette[j] = toMesh * joints[j]->getAbsoluteTransform() * inverseBind[j];
}

// rows must hold 3 * count entries. Row r of matrix j is (m[r], m[4+r], m[8+r], m[12+r]), read
// across the columns of the column-major layout, and the fourth row is left out.
void Skin::paletteRows(const mat4* palette, unsigned count, vec4* rows) {
    for (unsigned j = 0; j < count; j++) {
        const float* m = palette[j].m; // column-major
        for (int r = 0; r < 3; r++)
            rows[j * 3 + r] = vec4(m[r], m[4 + r], m[8 + r], m[12 + r]);
    }
}

} // namespace QEL
