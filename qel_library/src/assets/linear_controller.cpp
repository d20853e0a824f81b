/*
 * A keyframed controller that blends linearly between keyframes k and k+1: with values 2 and 6 and
 * s of 0.25 it gives 3.
 */
#include "qel/assets/linear_controller.h"

namespace QEL {

LinearController::LinearController(unsigned count) : KeyframedController(count) {}

LinearController* LinearController::create(unsigned keyframeCount) { return new LinearController(keyframeCount); }

String LinearController::getClassName() const { return "LinearController"; }

float LinearController::interpolate(unsigned k, float s) {
    const float* V = values.getData();
    return V[k] + (V[k + 1] - V[k]) * s;
}

} // namespace QEL
