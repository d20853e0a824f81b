/*
 * A 4x4 column-major matrix used for transforms. The builders (identity, translation, scale,
 * rotation, lookAt, perspective) each overwrite the whole matrix. Results are combined with
 * operator*, where in this * b the matrix b acts on a vector first. It also inverts, takes the
 * determinant, extracts the upper-left 3x3 and prints as text. No state is kept beyond the sixteen
 * floats.
 */
#ifndef QEL_VECMATH_MAT4_H
#define QEL_VECMATH_MAT4_H

#include <cmath>
#include <cstdio>
#include <string>

#include "qel/vecmath/mat3.h"
#include "qel/vecmath/vec4.h"

namespace QEL {

// 4x4 matrix, column-major (element row r, column c is m[c*4 + r]),
// applied to column vectors, as OpenGL expects.
struct mat4 {
    float m[16];

    mat4() {
        for (int i = 0; i < 16; i++)
            m[i] = 0.0f;
    }
    // Delegates to operator=(const float*), so values must point to at least sixteen floats.
    explicit mat4(const float* values) { *this = values; }

    operator float*() { return m; }
    operator const float*() const { return m; }
    float& operator[](int i) { return m[i]; }
    const float& operator[](int i) const { return m[i]; }

    // this * b
    mat4 operator*(const mat4& b) const {
        mat4 r;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) {
                float sum = 0.0f;
                // For result column i, row j, this sums row j of this times column i of b.
                for (int k = 0; k < 4; k++)
                    sum += b.m[i * 4 + k] * m[k * 4 + j];
                r.m[i * 4 + j] = sum;
            }
        return r;
    }
    // Multiplies on the right, so b is applied to vectors before the old transform.
    mat4& operator*=(const mat4& b) {
        *this = *this * b;
        return *this;
    }
    mat4& operator=(const float* values) {
        for (int i = 0; i < 16; i++)
            m[i] = values[i];
        return *this;
    }
    // Each output component j is row j dotted with v: element (j, c) sits at m[c*4 + j].
    vec4 operator*(const vec4& v) const {
        vec4 r;
        float* out = r;
        const float* in = v;
        for (int j = 0; j < 4; j++)
            out[j] = m[j] * in[0] + m[4 + j] * in[1] + m[8 + j] * in[2] + m[12 + j] * in[3];
        return r;
    }
    // Exact float comparison with no tolerance, so matrices equal in theory may compare unequal
    // after rounding.
    bool operator==(const mat4& o) const {
        for (int i = 0; i < 16; i++)
            if (m[i] != o.m[i])
                return false;
        return true;
    }
    bool operator!=(const mat4& o) const { return !(*this == o); }

    static float toRadians(float degrees) { return degrees * 3.141593f / 180.0f; }

    // The setters overwrite this matrix and return a copy.
    mat4 identity() {
        // Indices 0, 5, 10 and 15 are the diagonal, one column (4) plus one row (1) apart.
        for (int i = 0; i < 16; i++)
            m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        return *this;
    }
    // The offset goes in the fourth column (m[12..14]), so it acts on points with w = 1 and leaves
    // w = 0 directions unchanged.
    mat4 translation(float x, float y, float z) {
        identity();
        m[12] = x;
        m[13] = y;
        m[14] = z;
        return *this;
    }
    mat4 translation(const vec3& v) { return translation(v.x, v.y, v.z); }
    mat4 scale(float x, float y, float z) {
        identity();
        m[0] = x;
        m[5] = y;
        m[10] = z;
        return *this;
    }
    mat4 scale(const vec3& v) { return scale(v.x, v.y, v.z); }

    // angle in degrees about axis (normalised here).
    mat4 rotation(float angle, vec3 axis) {
        // A zero axis normalises to non-finite components, which spread to every rotated element.
        axis = axis.normalized();
        float a = toRadians(angle);
        float s = std::sin(a), c = std::cos(a), t = 1.0f - c;
        float x = axis.x, y = axis.y, z = axis.z;
        identity();
        // Rotation about an axis, written out element by element. For example, 90 degrees about
        // (0,0,1) gives s = 1, c = 0 and t = 1, so m[0] = 0 and m[1] = 1: the x axis maps onto y.
        m[0] = t * x * x + c;
        m[4] = t * x * y - z * s;
        m[8] = t * x * z + y * s;
        m[1] = t * y * x + z * s;
        m[5] = t * y * y + c;
        m[9] = t * y * z - x * s;
        m[2] = t * z * x - y * s;
        m[6] = t * z * y + x * s;
        m[10] = t * z * z + c;
        return *this;
    }

    // An up vector parallel to the view direction gives non-finite elements.
    mat4 lookAt(const vec3& eye, const vec3& center, const vec3& up) {
        vec3 f = (center - eye).normalized();
        // s is built from up as given and normalised only after u is taken. u = s x f is
        // perpendicular to both s and f whatever the length of up.
        vec3 s = f.crossProduct(up);
        vec3 u = s.crossProduct(f);
        u = u.normalized();
        s = s.normalized();
        mat4 r;
        r.identity();
        // The rows of r are s, u and -f, so the camera looks down its own -z axis with u as its up
        // direction.
        r.m[0] = s.x;
        r.m[4] = s.y;
        r.m[8] = s.z;
        r.m[1] = u.x;
        r.m[5] = u.y;
        r.m[9] = u.z;
        r.m[2] = -f.x;
        r.m[6] = -f.y;
        r.m[10] = -f.z;
        mat4 t;
        t.translation(-eye.x, -eye.y, -eye.z);
        *this = r * t;
        return *this;
    }

    // fovDeg is the full vertical angle.
    mat4 perspective(float fovDeg, float aspect, float nearPlane, float farPlane) {
        float h = toRadians(fovDeg / 2.0f);
        // cot is the cotangent of half the field of view. For example, 90 degrees gives h = 45
        // degrees and cot = 1, so x is divided only by aspect.
        float cot = std::cos(h) / std::sin(h);
        float d = farPlane - nearPlane;
        identity();
        m[0] = cot / aspect;
        m[5] = cot;
        // Near and far map to depth -1 and +1 after the divide by w. Equal near and far planes
        // make d zero.
        m[10] = -(farPlane + nearPlane) / d;
        // Puts -z into w, so the later divide by w gives the perspective shrink.
        m[11] = -1.0f;
        m[14] = -2.0f * nearPlane * farPlane / d;
        m[15] = 0.0f;
        return *this;
    }

    mat4 transposed() const {
        mat4 r;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                r.m[i * 4 + j] = m[j * 4 + i];
        return r;
    }

    // Gauss-Jordan over the stored groups of four; the group exchange is
    // tried only for an exactly zero pivot. Returns false for a singular
    // matrix and leaves out untouched.
    bool invert(mat4& out) const {
        // w starts as a copy of the matrix and acc as the identity. Every step is applied to both,
        // so acc ends as the inverse.
        float w[16];
        float acc[16];
        for (int i = 0; i < 16; i++) {
            w[i] = m[i];
            acc[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        }
        // Taking each stored group of four as a row means reducing the transpose. Its inverse,
        // stored the same way, reads back in column-major order as the inverse of this matrix.
        for (int j = 0; j < 4; j++) {
            // Looks for a later group with a non-zero entry in column j. Only an exact zero
            // triggers the swap, so tiny pivots are kept as they are.
            if (w[j * 4 + j] == 0.0f) {
                int l = j + 1;
                while (l < 4 && w[l * 4 + j] == 0.0f)
                    l++;
                if (l == 4)
                    return false;
                for (int k = 0; k < 4; k++) {
                    float t = w[j * 4 + k];
                    w[j * 4 + k] = w[l * 4 + k];
                    w[l * 4 + k] = t;
                    t = acc[j * 4 + k];
                    acc[j * 4 + k] = acc[l * 4 + k];
                    acc[l * 4 + k] = t;
                }
            }
            // Scales the pivot group so its pivot becomes 1.
            float inv = 1.0f / w[j * 4 + j];
            for (int k = 0; k < 4; k++) {
                w[j * 4 + k] *= inv;
                acc[j * 4 + k] *= inv;
            }
            // Clears column j from every other group, so after all four passes w holds the
            // identity.
            for (int i = 0; i < 4; i++) {
                if (i == j)
                    continue;
                float factor = w[i * 4 + j];
                for (int k = 0; k < 4; k++) {
                    w[i * 4 + k] -= factor * w[j * 4 + k];
                    acc[i * 4 + k] -= factor * acc[j * 4 + k];
                }
            }
        }
        // Assigns through operator=(const float*), copying the sixteen accumulated values.
        out = acc;
        return true;
    }

    float determinant() const {
        // Expansion along the first column of 3x3 minors.
        float det = 0.0f;
        for (int r = 0; r < 4; r++) {
            float minor[9];
            int n = 0;
            // The minor leaves out row r and column 0. It is filled column by column, so mat3
            // reads it in its own column-major layout.
            for (int c = 1; c < 4; c++)
                for (int rr = 0; rr < 4; rr++)
                    if (rr != r)
                        minor[n++] = m[c * 4 + rr];
            mat3 sub(minor);
            float sign = (r % 2 == 0) ? 1.0f : -1.0f;
            // m[r] is row r of column 0, and its sign alternates as (-1)^r.
            det += sign * m[r] * sub.determinant();
        }
        return det;
    }

    // Copies the upper-left 3x3, dropping the translation column and the bottom row.
    mat3 toMat3() const {
        mat3 r;
        for (int c = 0; c < 3; c++)
            for (int rr = 0; rr < 3; rr++)
                r.m[c * 3 + rr] = m[c * 4 + rr];
        return r;
    }

    // Rows on separate lines.
    std::string toString() const {
        std::string s;
        char buf[64];
        for (int r = 0; r < 4; r++) {
            // Each %g field stays well under 64 bytes per row. snprintf would cut a longer row off
            // rather than write past buf.
            std::snprintf(buf, sizeof buf, "%g %g %g %g\n", m[r], m[4 + r], m[8 + r], m[12 + r]);
            s += buf;
        }
        return s;
    }
};

} // namespace QEL

#endif
