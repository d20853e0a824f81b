/*
 * Checks the vector and `mat4` types: lengths, dot and cross products, pointer access, the stored
 * layout of translations, the order of products, rotation, perspective, `lookAt`, inverse and
 * transpose. `apply` multiplies a column vector with the matrix on the left, and `expectNear`
 * compares all 16 stored elements.
 */
#include <gtest/gtest.h>

#include "qel/vecmath/vecmath.h"

using namespace QEL;

namespace {

vec4 apply(const mat4& m, vec4 v) { return m * v; }

// With an `eps` of 0, `EXPECT_NEAR` demands exact equality.
void expectNear(const mat4& a, const mat4& b, float eps = 1e-5f) {
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

mat4 identity() {
    mat4 m;
    return m.identity();
}

} // namespace

TEST(Vector, Basics) {
    EXPECT_FLOAT_EQ(vec3(3, 4, 0).length(), 5.0f);
    // `*` between two vectors is the dot product; for `vec2i(2, 3)` that is 2*2 + 3*3 = 13.
    EXPECT_FLOAT_EQ(vec2(1, 0) * vec2(0, 1), 0.0f);
    EXPECT_EQ(vec3(1, 0, 0).crossProduct(vec3(0, 1, 0)), vec3(0, 0, 1));
    EXPECT_EQ(vec3(1, 2, 3) - vec3(1, 1, 1), vec3(0, 1, 2));
    vec3 v(1, 2, 3);
    float* p = v;
    EXPECT_EQ(p[2], 3.0f);
    // Normalizing a zero vector divides by a zero length and gives non-finite values, not zeros.
    EXPECT_FALSE(std::isfinite(vec3(0, 0, 0).normalized().x));
    vec2i iv(2, 3);
    EXPECT_EQ(iv * iv, 13);
    // A default `vec4` has `w` 0, not 1.
    EXPECT_EQ(vec4().w, 0.0f);
}

TEST(Matrix, TranslationAndProductOrder) {
    mat4 t;
    t.translation(1, 2, 3);
    // The translation lies in elements 12 to 14 and the bottom row stays 0, which is column-major
    // storage.
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[13], 2.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    EXPECT_EQ(t.m[3], 0.0f);
    EXPECT_EQ(t.m[7], 0.0f);
    EXPECT_EQ(t.m[11], 0.0f);
    mat4 s;
    s.scale(2, 2, 2);
    // T * S applies the scale first.
    vec4 r = apply(t * s, vec4(1, 0, 0, 1));
    // `T * S`: (1,0,0) is scaled to (2,0,0), then moved to (3,2,3). `S * T` moves it to (2,2,3)
    // first, then scales it to (4,4,6).
    EXPECT_EQ(r, vec4(3, 2, 3, 1));
    vec4 q = apply(s * t, vec4(1, 0, 0, 1));
    EXPECT_EQ(q, vec4(4, 4, 6, 1));
    mat4 a = t;
    a *= s;
    EXPECT_EQ(a, t * s);
}

TEST(Matrix, ProductMatchesColumnVectorComposition) {
    mat4 r1, r2;
    r1.rotation(30, vec3(0, 0, 1));
    r2.rotation(-50, vec3(1, 1, 0));
    vec4 v(0.5f, -2, 3, 1);
    vec4 composed = apply(r1 * r2, v);
    vec4 stepwise = apply(r1, apply(r2, v));
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(((float*)composed)[i], ((float*)stepwise)[i], 1e-5f);
}

TEST(Matrix, RotationPerspectiveLookAt) {
    mat4 r;
    // Angles are in degrees, and the axis need not be unit length: (0,0,2) still turns x onto y
    // without scaling it.
    r.rotation(90, vec3(0, 0, 2));
    vec4 x = apply(r, vec4(1, 0, 0, 1));
    EXPECT_NEAR(x.x, 0, 1e-6f);
    EXPECT_NEAR(x.y, 1, 1e-6f);

    mat4 p;
    // With fovy 90 and aspect 1, the focal term is 1/tan(45°) = 1. With near 1 and far 3, m[10] =
    // (3+1)/(1-3) = -2 and m[14] = 2*3*1/(1-3) = -3.
    p.perspective(90, 1, 1, 3);
    EXPECT_NEAR(p.m[0], 1, 1e-6f);
    EXPECT_NEAR(p.m[5], 1, 1e-6f);
    EXPECT_FLOAT_EQ(p.m[10], -2);
    EXPECT_FLOAT_EQ(p.m[14], -3);
    EXPECT_FLOAT_EQ(p.m[11], -1);
    EXPECT_FLOAT_EQ(p.m[15], 0);

    mat4 l;
    l.lookAt(vec3(0, 0, 0), vec3(0, 0, -1), vec3(0, 1, 0));
    // A camera at the origin looking down -z with y up gives exactly the identity.
    expectNear(l, identity(), 0);
    mat4 eye;
    // With the eye at (0,-10,0) and z up, the view axis is +y, so the origin lands at z = -10 in
    // view space.
    eye.lookAt(vec3(0, -10, 0), vec3(0, 0, 0), vec3(0, 0, 1));
    vec4 origin = apply(eye, vec4(0, 0, 0, 1));
    EXPECT_NEAR(origin.z, -10, 1e-5f); // ten units in front of the camera
}

TEST(Matrix, InverseAgainstProducts) {
    mat4 a, b, c;
    a.rotation(33, vec3(1, 2, 3));
    b.translation(4, -5, 6);
    c.scale(2, 0.5f, 3);
    mat4 m = a * b * c;
    mat4 inv;
    ASSERT_TRUE(m.invert(inv));
    expectNear(m * inv, identity());
    expectNear(inv * m, identity());

    // First stored element 0: found through the group exchange.
    mat4 perm;
    perm.m[1] = 1;
    perm.m[4] = 1;
    perm.m[10] = 1;
    perm.m[15] = 1;
    // This matrix swaps x and y, so its first stored element is 0.
    ASSERT_TRUE(perm.invert(inv));
    expectNear(perm * inv, identity());

    mat4 zero, keep;
    keep.translation(7, 7, 7);
    mat4 before = keep;
    // A singular matrix makes `invert` return false and leaves the output matrix as it was.
    EXPECT_FALSE(zero.invert(keep));
    EXPECT_EQ(keep, before);
    // The rotation and the translation have determinant 1, and the scale has 2 * 0.5 * 3 = 3.
    EXPECT_NEAR(m.determinant(), 3.0f, 1e-4f);
}

TEST(Matrix, Transposed) {
    mat4 m;
    for (int i = 0; i < 16; i++)
        m.m[i] = (float)i;
    mat4 t = m.transposed();
    // Transposing swaps elements 1 and 4, the row and column positions of the same entry.
    EXPECT_EQ(t.m[1], 4.0f);
    EXPECT_EQ(t.m[4], 1.0f);
    EXPECT_EQ(t.transposed(), m);
}
