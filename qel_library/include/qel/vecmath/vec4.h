/*
 * A four-component vector template with arithmetic, dot product and normalisation. It converts to
 * a contiguous T array for GL and for mat4's vector product. Building one from a vec3t makes a
 * point with w = 1 unless w is given.
 */
#ifndef QEL_VECMATH_VEC4_H
#define QEL_VECMATH_VEC4_H

#include "qel/vecmath/vec3.h"

namespace QEL {

template <class T> struct vec4t {
    T x, y, z, w;

    vec4t() : x(0), y(0), z(0), w(0) {}
    vec4t(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    // A point: w defaults to 1.
    explicit vec4t(const vec3t<T>& v, T w_ = 1) : x(v.x), y(v.y), z(v.z), w(w_) {}

    // Needs x, y, z and w to be contiguous, since mat4 indexes the returned pointer from 0 to 3.
    operator T*() { return &x; }
    operator const T*() const { return &x; }

    vec4t operator+(const vec4t& o) const { return vec4t(x + o.x, y + o.y, z + o.z, w + o.w); }
    vec4t operator-(const vec4t& o) const { return vec4t(x - o.x, y - o.y, z - o.z, w - o.w); }
    vec4t operator*(T s) const { return vec4t(x * s, y * s, z * s, w * s); }
    vec4t operator/(T s) const { return vec4t(x / s, y / s, z / s, w / s); }
    vec4t& operator+=(const vec4t& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    vec4t& operator-=(const vec4t& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    vec4t& operator*=(T s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    bool operator==(const vec4t& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const vec4t& o) const { return !(*this == o); }

    // Dot product.
    T operator*(const vec4t& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    T lengthSquared() const { return *this * *this; }
    float length() const { return std::sqrt((float)lengthSquared()); }
    // All four components are scaled, w included. A zero vector gives non-finite components.
    vec4t normalized() const { return *this * (T)(1.0f / length()); }
    // Drops w without dividing by it, so a projected point needs an explicit divide first.
    vec3t<T> xyz() const { return vec3t<T>(x, y, z); }
};

typedef vec4t<float> vec4;

} // namespace QEL

#endif
