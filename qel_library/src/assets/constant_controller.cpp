/*
 * A controller whose sample ignores the time and always returns the stored value, which setValue
 * replaces.
 */
#include "qel/assets/constant_controller.h"

namespace QEL {

ConstantController::ConstantController(float v) : value(v) {}

ConstantController* ConstantController::create(float value) { return new ConstantController(value); }

String ConstantController::getClassName() const { return "ConstantController"; }

float ConstantController::sample(float) { return value; }

void ConstantController::setValue(float v) { value = v; }

} // namespace QEL
