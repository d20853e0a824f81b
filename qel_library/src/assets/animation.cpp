/*
 * Holds one controller per animated component, in a pointer array taken from SmallStorage. The
 * animation owns those controllers and releases them when one is replaced and on destruction.
 * sample fills a caller's array with one value per component at a given time, so the array must
 * hold getComponentCount floats.
 */
#include "qel/assets/animation.h"

#include "qel/exceptions/exception.h"
#include "qel/templates/small_storage.h"

namespace QEL {

// Every animated node of a scene has one: its controller list comes from the
// small blocks.
Animation::Animation(unsigned count)
    : componentCount(count),
      controllers(static_cast<Controller**>(SmallStorage::allocateArray(count, sizeof(Controller*)))) {
    // Starts every slot empty, so sample yields 0 and the destructor skips slots that were never
    // set.
    for (unsigned i = 0; i < count; i++)
        controllers[i] = nullptr;
}

Animation::~Animation() {
    for (unsigned i = 0; i < componentCount; i++)
        if (controllers[i])
            controllers[i]->release();
    // The size given back must equal count * sizeof(Controller*), matching the allocateArray call
    // in the constructor.
    SmallStorage::release(controllers, (std::size_t)componentCount * sizeof(Controller*));
}

Animation* Animation::create(unsigned componentCount) {
    if (componentCount == 0)
        throw Exception("Can't create an animation with 0 components");
    return new Animation(componentCount);
}

String Animation::getClassName() const { return "Animation"; }

unsigned Animation::getComponentCount() const { return componentCount; }

void Animation::setComponentController(unsigned component, Controller* controller) {
    if (component >= componentCount)
        throw Exception("Component index out of bounds");
    Controller* old = controllers[component];
    // No addRef is made: the animation takes over the caller's reference. Setting the same
    // controller again releases nothing.
    controllers[component] = controller;
    if (old && old != controller)
        old->release();
}

Controller* Animation::getComponentController(unsigned component) const {
    if (component >= componentCount)
        throw Exception("Component index out of bounds");
    return controllers[component];
}

void Animation::sample(float time, float* values) {
    for (unsigned i = 0; i < componentCount; i++)
        values[i] = controllers[i] ? controllers[i]->sample(time) : 0.0f;
}

} // namespace QEL
