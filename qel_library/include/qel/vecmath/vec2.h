#ifndef QEL_VECMATH_VEC2_H
#define QEL_VECMATH_VEC2_H

#include <cmath>

namespace QEL {

// Plain value; the components are contiguous, so a pointer to x can go
// straight to GL uniform calls.
template <class T> struct vec2t {
    T x, y;

    vec2t() : x(0), y(0) {}
    vec2t(T x_, T y_) : x(x_), y(y_) {}

    operator T*() { return &x; }
    operator const T*() const { return &x; }

    vec2t operator+(const vec2t& o) const { return vec2t(x + o.x, y + o.y); }
    vec2t operator-(const vec2t& o) const { return vec2t(x - o.x, y - o.y); }
    vec2t operator*(T s) const { return vec2t(x * s, y * s); }
    vec2t operator/(T s) const { return vec2t(x / s, y / s); }
    vec2t& operator+=(const vec2t& o) { x += o.x; y += o.y; return *this; }
    vec2t& operator-=(const vec2t& o) { x -= o.x; y -= o.y; return *this; }
    vec2t& operator*=(T s) { x *= s; y *= s; return *this; }
    bool operator==(const vec2t& o) const { return x == o.x && y == o.y; }
    bool operator!=(const vec2t& o) const { return !(*this == o); }

    // Dot product.
    T operator*(const vec2t& o) const { return x * o.x + y * o.y; }
    T lengthSquared() const { return *this * *this; }
    float length() const { return std::sqrt((float)lengthSquared()); }
    // A zero vector gives non-finite components.
    vec2t normalized() const { return *this * (T)(1.0f / length()); }
};

typedef vec2t<float> vec2;
typedef vec2t<int> vec2i;

} // namespace QEL

#endif
