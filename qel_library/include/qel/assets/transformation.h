#ifndef QEL_ASSETS_TRANSFORMATION_H
#define QEL_ASSETS_TRANSFORMATION_H

#include "qel/assets/animation.h"
#include "qel/vecmath/mat4.h"

namespace QEL {

// One animated step of a node's local transform. The animation (retained)
// supplies the type's parameters; sample() remembers its last time and
// matrix and answers a time within 0.001 of it from that cache, so a
// transformation shared by several nodes serves them all from one entry.
class Transformation : public Object {
public:
    // Values are stored in scene files; the component count is in brackets.
    enum Type {
        TYPE_LOOKAT = 0,      // [9] eye xyz, target xyz, up xyz
        TYPE_PERSPECTIVE = 1, // [4] vertical fov in degrees, aspect, near, far
        TYPE_MATRIX = 2,      // [16] the matrix, transposed relative to mat4's element order
        TYPE_ROTATE = 3,      // [4] axis xyz, angle in degrees
        TYPE_TRANSLATE = 4,   // [3]
        TYPE_SCALE = 5,       // [3]
        TYPE_SKEW = 6         // [7] accepted, cannot be sampled
    };

    // Components each type needs; 0 for a value outside the enumeration.
    static unsigned componentCountOf(Type type);

    static Transformation* create(Type type, Animation* animation);
    String getClassName() const override;
    Type getType() const;
    Animation* getAnimation() const;
    // A failed sample leaves the cache as it was.
    mat4 sample(float time);

private:
    Transformation(Type type, Animation* animation);
    ~Transformation() override;
    Animation* animation;
    Type type;
    float lastTime;
    mat4 lastMatrix;
};

} // namespace QEL

#endif
