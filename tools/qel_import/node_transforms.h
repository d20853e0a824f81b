#ifndef QEL_IMPORT_NODE_TRANSFORMS_H
#define QEL_IMPORT_NODE_TRANSFORMS_H

#include <assimp/anim.h>
#include <assimp/matrix4x4.h>

#include <string>
#include <vector>

#include "conversion_report.h"
#include "qel/host/ekb_writer.h"

namespace QelImport {

// Counts for the report.
struct AnimationCounts {
    unsigned animatedNodes = 0;
    unsigned rotationKeysIn = 0;
    unsigned rotationKeysOut = 0;
    double longestSeconds = 0;
};

// The largest difference the engine's rotation channels may have from
// assimp's slerp; resampling aims at half of it.
const double ROTATION_TOLERANCE_DEGREES = 0.1;

bool finiteMatrix(const aiMatrix4x4& m);

// translate x rotate x scale: the order assimp's animation channels mean.
aiMatrix4x4 composed(const aiVector3D& translation, const aiQuaternion& rotation, const aiVector3D& scaling);

// A static local transform as the engine's transformations, in the order
// they apply: a translation, a rotation (axis and degrees) and a scale,
// each left out when it changes nothing; or one matrix where the transform
// does not decompose into those (shear, a zero scale). Throws ImportError
// for non-finite elements, naming `what`.
std::vector<QEL::EKBTransformation> staticTransformations(const aiMatrix4x4& m, const std::string& what);

// The transformations of a node that channel animates, with key times in
// seconds (ticks / ticksPerSecond): translation and scale keys as linear
// channels, rotation keys resampled (rotation_keys.h). A part without keys
// keeps its value from the node's static transform; a part whose keys all
// agree is constant. Keys out of order or at the same time are sorted and
// merged, and non-finite keys drop their part, as the report says.
std::vector<QEL::EKBTransformation> animatedTransformations(const aiNodeAnim* channel, double ticksPerSecond,
                                                            const aiMatrix4x4& staticTransform,
                                                            const std::string& what, AnimationCounts& counts,
                                                            ConversionReport& report);

} // namespace QelImport

#endif
