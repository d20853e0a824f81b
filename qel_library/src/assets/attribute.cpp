/*
 * A named value with a fixed component count whose values come from an attached Animation. The
 * attribute holds one reference to that animation. It refuses a null animation or one with a
 * different component count, and getValue throws until an animation is set.
 */
#include "qel/assets/attribute.h"

#include "qel/exceptions/exception.h"

namespace QEL {

Attribute::Attribute(unsigned count) : animation(nullptr), componentCount(count) {}

Attribute::~Attribute() {
    if (animation)
        animation->release();
}

Attribute* Attribute::create(unsigned componentCount) { return new Attribute(componentCount); }

String Attribute::getClassName() const { return "Attribute"; }

unsigned Attribute::getComponentCount() const { return componentCount; }

Animation* Attribute::getAnimation() const { return animation; }

void Attribute::setAnimation(Animation* a) {
    if (!a)
        throw Exception("animation was NULL");
    // The counts must match, because getValue passes a values array meant for componentCount
    // floats straight to sample.
    if (a->getComponentCount() != componentCount)
        throw Exception("Invalid coponent count for animation");
    // addRef comes before release, so setting the animation already held cannot free it in
    // between.
    a->addRef();
    if (animation)
        animation->release();
    animation = a;
}

void Attribute::getValue(float time, float* values) const {
    if (!values)
        throw Exception("values pointer was NULL");
    if (!animation)
        throw Exception("The attribute has no animation");
    animation->sample(time, values);
}

} // namespace QEL
