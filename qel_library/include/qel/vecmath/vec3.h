/*
 * A three-component vector template with arithmetic, dot and cross products, normalisation and
 * rotation about an axis. The components are contiguous, so the pointer conversions can pass them
 * to GL as an array. vec3 is the float form that the matrix types use.
 */
#ifndef QEL_VECMATH_VEC3_H
#define QEL_VECMATH_VEC3_H

#include "qel/vecmath/vec2.h"

namespace QEL {

template <class T> struct vec3t {
    T x, y, z;

    vec3t() : x(0), y(0), z(0) {}
    vec3t(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    // Relies on x, y and z being laid out next to each other, so the pointer can be read as three
    // T.
    operator T*() { return &x; }
    operator const T*() const { return &x; }

    vec3t operator+(const vec3t& o) const { return vec3t(x + o.x, y + o.y, z + o.z); }
    vec3t operator-(const vec3t& o) const { return vec3t(x - o.x, y - o.y, z - o.z); }
    vec3t operator*(T s) const { return vec3t(x * s, y * s, z * s); }
    vec3t operator/(T s) const { return vec3t(x / s, y / s, z / s); }
    vec3t& operator+=(const vec3t& o) { x += o.x; y += o.y; z += o.z; return *this; }
    vec3t& operator-=(const vec3t& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    vec3t& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const vec3t& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const vec3t& o) const { return !(*this == o); }

    // Dot product.
    T operator*(const vec3t& o) const { return x * o.x + y * o.y + z * o.z; }
    T lengthSquared() const { return *this * *this; }
    float length() const { return std::sqrt((float)lengthSquared()); }
    // A zero vector gives non-finite components, because 1/length divides by zero.
    vec3t normalized() const { return *this * (T)(1.0f / length()); }

    // Right-handed: (1,0,0) x (0,1,0) gives (0,0,1).
    vec3t crossProduct(const vec3t& o) const {
        return vec3t(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    // The scale overloads and normalize change the vector in place and return a reference, unlike
    // the operators, which return new values.
    vec3t& scale(float s) { x *= s; y *= s; z *= s; return *this; }
    vec3t& scale(const vec3t& s) { x *= s.x; y *= s.y; z *= s.z; return *this; }
    vec3t& normalize() { *this = normalized(); return *this; }
    // Rotates about axis by angle degrees (right-handed).
    vec3t rotate(vec3t axis, float angle) const {
        axis = axis.normalized();
        float a = angle * 3.141593f / 180.0f;
        float c = std::cos(a), s = std::sin(a);
        // Splits the vector into parts along and across the axis and turns the crossing part by
        // the angle. For example, (1,0,0) about (0,0,1) by 90 degrees: c = 0, s = 1 and the axis
        // cross the vector is (0,1,0), which is the result.
        return *this * c + axis.crossProduct(*this) * s + axis * ((axis * *this) * (1 - c));
    }
};

typedef vec3t<float> vec3;

} // namespace QEL

#endif
