#ifndef QEL_ASSETS_ATTRIBUTE_H
#define QEL_ASSETS_ATTRIBUTE_H

#include "qel/assets/animation.h"

namespace QEL {

// A named value of fixed width whose contents come from an animation
// (retained). A failed setAnimation keeps the previous animation.
class Attribute : public Object {
public:
    static Attribute* create(unsigned componentCount);
    String getClassName() const override;
    unsigned getComponentCount() const;
    Animation* getAnimation() const;
    void setAnimation(Animation* animation);
    // Fills getComponentCount() floats.
    void getValue(float time, float* values) const;

    String name;

private:
    explicit Attribute(unsigned componentCount);
    ~Attribute() override;
    Animation* animation;
    unsigned componentCount;
};

} // namespace QEL

#endif
