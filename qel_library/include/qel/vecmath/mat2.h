/*
 * A 2x2 column-major matrix for column vectors. It offers the product with another matrix or a
 * vector, the transpose and the determinant. The float* conversions expose the four elements in
 * storage order.
 */
#ifndef QEL_VECMATH_MAT2_H
#define QEL_VECMATH_MAT2_H

#include "qel/vecmath/vec2.h"

namespace QEL {

// 2x2 matrix, column-major, for column vectors.
struct mat2 {
    float m[4];

    mat2() {
        for (int i = 0; i < 4; i++)
            m[i] = 0.0f;
    }
    operator float*() { return m; }
    operator const float*() const { return m; }
    float& operator[](int i) { return m[i]; }

    // Column i of the result is this matrix applied to column i of b, so the product is this * b.
    mat2 operator*(const mat2& b) const {
        mat2 r;
        for (int i = 0; i < 2; i++)
            for (int j = 0; j < 2; j++)
                r.m[i * 2 + j] = b.m[i * 2] * m[j] + b.m[i * 2 + 1] * m[2 + j];
        return r;
    }
    vec2 operator*(const vec2& v) const { return vec2(m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y); }
    // Overwrites this matrix in place, then returns a copy rather than a reference.
    mat2 identity() {
        m[0] = m[3] = 1.0f;
        m[1] = m[2] = 0.0f;
        return *this;
    }
    mat2 transposed() const {
        mat2 r;
        r.m[0] = m[0];
        r.m[1] = m[2];
        r.m[2] = m[1];
        r.m[3] = m[3];
        return r;
    }
    float determinant() const { return m[0] * m[3] - m[2] * m[1]; }
};

} // namespace QEL

#endif
