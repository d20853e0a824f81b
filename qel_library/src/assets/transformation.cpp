/*
 * Transformation turns an Animation's sampled components into a matrix for a given time, choosing
 * the construction by its type. create checks that the animation's component count matches what
 * the type needs. sample caches the last time and its matrix, just as NodeAsset does for the
 * composed product.
 */
#include "qel/assets/transformation.h"

#include <cmath>

#include "qel/exceptions/exception.h"

namespace QEL {

// The number of animation components each type consumes. For example, rotate takes 4: an axis in
// c[0..2] and an angle in c[3]. lookAt takes three vec3s, and matrix takes all 16 elements.
unsigned Transformation::componentCountOf(Type type) {
    switch (type) {
    case TYPE_LOOKAT:
        return 9;
    case TYPE_PERSPECTIVE:
        return 4;
    case TYPE_MATRIX:
        return 16;
    case TYPE_ROTATE:
        return 4;
    case TYPE_TRANSLATE:
    case TYPE_SCALE:
        return 3;
    case TYPE_SKEW:
        return 7;
    }
    return 0;
}

// lastTime of -1 makes the first sample miss the cache even at time 0.
Transformation::Transformation(Type t, Animation* a) : animation(a), type(t), lastTime(-1.0f) {
    animation->addRef();
    lastMatrix.identity();
}

Transformation::~Transformation() { animation->release(); }

Transformation* Transformation::create(Type type, Animation* animation) {
    if (!animation)
        throw Exception("animation was NULL");
    if ((int)type < 0 || (int)type > TYPE_SKEW)
        throw Exception("invalid transformation type");
    // A mismatch is rejected here; for example, TYPE_TRANSLATE needs 3 components, so a
    // 4-component animation throws.
    if (animation->getComponentCount() != componentCountOf(type)) {
        static const char* const names[] = {"TYPE_LOOKAT", "TYPE_PERSPECTIVE", "TYPE_MATRIX", "TYPE_ROTATE",
                                            "TYPE_TRANSLATE", "TYPE_SCALE", "TYPE_SKEW"};
        throw Exception(String("Creating a ") + names[type] +
                        " transformation with an animation with wrong number of components");
    }
    return new Transformation(type, animation);
}

String Transformation::getClassName() const { return "Transformation"; }

Transformation::Type Transformation::getType() const { return type; }

Animation* Transformation::getAnimation() const { return animation; }

mat4 Transformation::sample(float t) {
    // Within 0.001 of the last time, the stored matrix is returned without sampling the animation
    // again.
    if (std::fabs(t - lastTime) < 0.001f)
        return lastMatrix;
    // create accepts skew, but sampling it throws.
    if (type == TYPE_SKEW)
        throw Exception("skew transformation is not supported");
    if ((int)type < 0 || (int)type > TYPE_SKEW)
        throw Exception("invalid transformation type");
    // Sixteen floats, the largest count any type reads (TYPE_MATRIX).
    float c[16];
    animation->sample(t, c);
    mat4 m;
    switch (type) {
    case TYPE_LOOKAT:
        m.lookAt(vec3(c[0], c[1], c[2]), vec3(c[3], c[4], c[5]), vec3(c[6], c[7], c[8]));
        break;
    case TYPE_PERSPECTIVE:
        m.perspective(c[0], c[1], c[2], c[3]);
        break;
    case TYPE_MATRIX:
        // The 16 components are laid out transposed relative to mat4's element order, so they are
        // flipped after loading.
        m = mat4(c).transposed();
        break;
    case TYPE_ROTATE:
        // The angle comes from c[3] and the axis from c[0..2].
        m.rotation(c[3], vec3(c[0], c[1], c[2]));
        break;
    case TYPE_TRANSLATE:
        m.translation(c[0], c[1], c[2]);
        break;
    case TYPE_SCALE:
        m.scale(c[0], c[1], c[2]);
        break;
    case TYPE_SKEW:
        break;
    }
    lastTime = t;
    lastMatrix = m;
    return m;
}

} // namespace QEL
