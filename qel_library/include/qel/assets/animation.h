#ifndef QEL_ASSETS_ANIMATION_H
#define QEL_ASSETS_ANIMATION_H

#include "qel/assets/controller.h"

namespace QEL {

// One controller per component. setComponentController adopts the caller's
// reference (it adds none) and releases a controller it replaces; a null
// slot samples as 0. Component indices past the count throw "Component
// index out of bounds".
class Animation : public Object {
public:
    // Throws "Can't create an animation with 0 components".
    static Animation* create(unsigned componentCount);
    String getClassName() const override;
    // Writes exactly getComponentCount() floats; allocates nothing.
    virtual void sample(float time, float* values);

    unsigned getComponentCount() const;
    void setComponentController(unsigned component, Controller* controller);
    Controller* getComponentController(unsigned component) const;

private:
    explicit Animation(unsigned componentCount);
    ~Animation() override;
    unsigned componentCount;
    Controller** controllers;
};

} // namespace QEL

#endif
