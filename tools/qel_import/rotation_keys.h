#ifndef QEL_IMPORT_ROTATION_KEYS_H
#define QEL_IMPORT_ROTATION_KEYS_H

#include <assimp/matrix3x3.h>
#include <assimp/quaternion.h>
#include <assimp/types.h>

#include <vector>

#include "qel/vecmath/mat4.h"

// A rotation track of quaternion keys becomes the four channels of an EKB
// rotate transformation: axis x, y, z and the angle in degrees, each
// interpolated linearly and on its own by the engine's controllers. Such
// channels follow a slerp exactly only while the axis stays put, so keys
// are added where they would stray from assimp's slerp.
namespace QelImport {

struct QuaternionKey {
    double time;
    aiQuaternion value;
};

struct RotationKey {
    float time;
    float axis[3];
    float degrees;
};

// Keys whose channels stay within toleranceDegrees of assimp's slerp
// between the given keys at every key and at the quarter, half and
// three-quarter points of every interval between them (so at the
// midpoints too). The axis never turns by more than 90 degrees from one key
// to the next and the angle moves by at most 180 degrees, so the
// interpolated axis never passes through zero and nothing flips. Times must
// rise strictly; one key gives one key.
std::vector<RotationKey> resampleRotation(const std::vector<QuaternionKey>& keys, double toleranceDegrees);

// The axis-angle of a unit quaternion, with the axis and angle chosen to
// continue from `previous` (the same rotation has several).
RotationKey axisAngleOf(float time, const aiQuaternion& q, const RotationKey& previous);

// What the engine makes of the channels between keys a and b at fraction
// s: each channel interpolated in float as its linear controller does,
// then the rotation matrix of that axis and angle.
QEL::mat4 channelRotation(const RotationKey& a, const RotationKey& b, float s);

// The angle in degrees between the rotation of q and the rotation part of m.
double angleBetween(const aiQuaternion& q, const QEL::mat4& m);

} // namespace QelImport

#endif
