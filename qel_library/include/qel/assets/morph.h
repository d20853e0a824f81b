#ifndef QEL_ASSETS_MORPH_H
#define QEL_ASSETS_MORPH_H

#include <vector>

#include "qel/assets/animation.h"
#include "qel/assets/geometry_asset.h"

namespace QEL {

// A geometry with morph targets: per target, a displacement of every
// vertex's position (and, where given, its normal), blended by weights
// that an animation gives over time. The blend runs on the CPU into the
// geometry's own position and normal buffers: any number of targets fits,
// and the vertex attributes of OpenGL ES 2.0 (8 at least) stay for the
// standard shaders. The geometry is borrowed from the scene that holds the
// morph; the weights animation is the morph's own.
class Morph {
public:
    // Adopts the caller's reference to weights, one component per target.
    // The geometry's POSITION (and NORMAL, with normal deltas) must be 3
    // floats a vertex, alone in their buffers; deltas hold targets x
    // vertices x 3 floats, normal deltas the same or nothing.
    Morph(GeometryAsset* geometry, Animation* weights, std::vector<float> positionDeltas,
          std::vector<float> normalDeltas);
    ~Morph();
    Morph(const Morph&) = delete;
    Morph& operator=(const Morph&) = delete;

    GeometryAsset* getGeometry() const { return geometry; }
    unsigned getTargetCount() const { return targets; }
    Animation* getWeights() const { return weights; }

    // The box of the modelled positions and of each target at weight 1:
    // where the geometry stays while its weights lie between 0 and 1.
    void getBounds(vec3& low, vec3& high) const;

    // Blends the targets at their weights at time into the geometry's
    // buffers; nothing is uploaded while the weights stay the same.
    void apply(float time);

private:
    void blend(GeometryBuffer* buffer, const std::vector<float>& base, const std::vector<float>& deltas);

    GeometryAsset* geometry;
    Animation* weights;
    unsigned targets, vertices;
    std::vector<float> positionDeltas, normalDeltas;
    // The geometry as modelled, and what was last blended.
    std::vector<float> basePositions, baseNormals;
    GeometryBuffer* positionBuffer = nullptr;
    GeometryBuffer* normalBuffer = nullptr;
    std::vector<float> current, sampled, blended;
    bool applied = false;
};

} // namespace QEL

#endif
