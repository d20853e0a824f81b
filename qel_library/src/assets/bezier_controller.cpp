/*
 * A keyframed controller whose segments follow cubic Bezier curves. Each keyframe stores in and
 * out tangents as (x, y) pairs in flat arrays. The setters and getters check the index through
 * checkIndex, and interpolate evaluates one segment between neighbouring keyframes.
 */
#include "qel/assets/bezier_controller.h"

namespace QEL {

// Two floats per keyframe: x at 2*i and y at 2*i + 1.
BezierController::BezierController(unsigned count)
    : KeyframedController(count), inTangents(2 * count), outTangents(2 * count) {}

BezierController* BezierController::create(unsigned keyframeCount) { return new BezierController(keyframeCount); }

String BezierController::getClassName() const { return "BezierController"; }

void BezierController::setKeyframeInTangent(unsigned i, float x, float y) {
    checkIndex(i);
    inTangents[2 * i] = x;
    inTangents[2 * i + 1] = y;
}

void BezierController::setKeyframeOutTangent(unsigned i, float x, float y) {
    checkIndex(i);
    outTangents[2 * i] = x;
    outTangents[2 * i + 1] = y;
}

void BezierController::getKeyframeInTangent(unsigned i, float& x, float& y) const {
    checkIndex(i);
    x = inTangents[2 * i];
    y = inTangents[2 * i + 1];
}

void BezierController::getKeyframeOutTangent(unsigned i, float& x, float& y) const {
    checkIndex(i);
    x = outTangents[2 * i];
    y = outTangents[2 * i + 1];
}

// Blends keyframe k, the y of k's out tangent, the y of keyframe k+1's in tangent (index
// 2*(k+1)+1) and keyframe k+1. The tangent x values are not used here, and k + 1 must be a valid
// keyframe.
float BezierController::interpolate(unsigned k, float s) {
    const float* V = values.getData();
    const float p0 = V[k];
    const float p1 = outTangents.getData()[2 * k + 1];
    const float p2 = inTangents.getData()[2 * k + 3];
    const float p3 = V[k + 1];
    const float u = 1.0f - s;
    // Bernstein weights: s = 0 gives p0 and s = 1 gives p3. At s = 0.5 the weights are 1/8, 3/8,
    // 3/8 and 1/8.
    return u * u * u * p0 + 3.0f * s * u * u * p1 + 3.0f * s * s * u * p2 + s * s * s * p3;
}

} // namespace QEL
