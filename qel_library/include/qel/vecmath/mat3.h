/*
 * A 3x3 column-major matrix for column vectors. It offers products, the identity, the transpose
 * and the determinant. Its constructor from a float array lets mat4 build 3x3 minors from its own
 * elements.
 */
#ifndef QEL_VECMATH_MAT3_H
#define QEL_VECMATH_MAT3_H

#include "qel/vecmath/mat2.h"
#include "qel/vecmath/vec3.h"

namespace QEL {

// 3x3 matrix, column-major, for column vectors.
struct mat3 {
    float m[9];

    mat3() {
        for (int i = 0; i < 9; i++)
            m[i] = 0.0f;
    }
    // Reads exactly nine floats, taken as columns one after another, so values must point to at
    // least nine.
    explicit mat3(const float* values) {
        for (int i = 0; i < 9; i++)
            m[i] = values[i];
    }
    operator float*() { return m; }
    operator const float*() const { return m; }
    float& operator[](int i) { return m[i]; }

    // Element (row j, column i) is row j of this times column i of b, giving this * b.
    mat3 operator*(const mat3& b) const {
        mat3 r;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                float sum = 0.0f;
                for (int k = 0; k < 3; k++)
                    sum += b.m[i * 3 + k] * m[k * 3 + j];
                r.m[i * 3 + j] = sum;
            }
        return r;
    }
    vec3 operator*(const vec3& v) const {
        return vec3(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                    m[2] * v.x + m[5] * v.y + m[8] * v.z);
    }
    // Indices 0, 4 and 8 are the diagonal, since each step down the diagonal moves one column (3)
    // plus one row (1).
    mat3 identity() {
        for (int i = 0; i < 9; i++)
            m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        return *this;
    }
    mat3 transposed() const {
        mat3 r;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                r.m[i * 3 + j] = m[j * 3 + i];
        return r;
    }
    // Cofactor expansion along the first row: m[0], m[3] and m[6] are row 0 of columns 0, 1 and 2,
    // each times its 2x2 minor.
    float determinant() const {
        return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[1] * m[8] - m[7] * m[2]) +
               m[6] * (m[1] * m[5] - m[4] * m[2]);
    }
};

} // namespace QEL

#endif
