// The demo's shadow parameters and light colours, against values worked
// out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "sparkwell.h"

using namespace QEL;
using namespace Sparkwell;

TEST(ShadowGeometry, FractKeepsTheFractionBelowOne) {
    EXPECT_FLOAT_EQ(fract(2.25f), 0.25f);
    EXPECT_FLOAT_EQ(fract(-0.25f), 0.75f);
    EXPECT_FLOAT_EQ(fract(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(fract(-0.5f), 0.5f);
}

TEST(ShadowGeometry, CylinderAlongXFromTheLight) {
    const float e = (float)(std::sin(0.1) * 0.15915802);
    vec2 angles = angles_for_light(vec2(10, 0), 1, vec2(0, 0));
    EXPECT_NEAR(angles.x, -e, 1e-7);
    EXPECT_NEAR(angles.y, e, 1e-7);
    EXPECT_NEAR(e, 0.0158893, 1e-6);

    vec3 info = calculate_cyl_info(vec2(10, 0), 1, vec2(0, 0), 0);
    EXPECT_FLOAT_EQ(info.x, 0.0f);
    EXPECT_FLOAT_EQ(info.y, 10.0f);
    EXPECT_NEAR(info.z, 0.5 - e, 1e-6);
}

TEST(ShadowGeometry, IntervalAcrossTheHalfTurnWrapsItsOffset) {
    // The cylinder lies in direction -x: atan2 is +-pi, the interval
    // straddles +-0.5 turn.
    for (float y : {1e-4f, 0.0f, -1e-4f}) {
        vec3 info = calculate_cyl_info(vec2(-10, y), 1, vec2(0, 0), 0);
        EXPECT_GE(info.x, 0.0f) << y;
        EXPECT_LT(info.x, 1.0f) << y;
        EXPECT_NEAR(info.x, 0.5, 1e-3) << y;
        EXPECT_NEAR(info.z, 0.5 - std::sin(0.1) * 0.15915802, 1e-5) << y;
    }
}

TEST(ShadowGeometry, SceneCylindersSeenFromALight) {
    // Light at the origin: the cylinder at (30, 30) is an eighth of a turn
    // away, the one at (-30, -30) five eighths, at 30 sqrt 2 each.
    vec3 a = calculate_cyl_info(CYLINDER_CENTERS[1], CYLINDER_RADIUS, vec2(0, 0), 0);
    vec3 b = calculate_cyl_info(CYLINDER_CENTERS[0], CYLINDER_RADIUS, vec2(0, 0), 0);
    EXPECT_NEAR(a.x, 0.125, 1e-4);
    EXPECT_NEAR(b.x, 0.625, 1e-4);
    EXPECT_NEAR(a.y, 42.426407, 1e-4);
    EXPECT_NEAR(b.y, 42.426407, 1e-4);
    double half = std::sin(5.4772258 / 42.426407) * 0.15915802;
    EXPECT_NEAR(a.z, 0.5 - half, 1e-6);
}

TEST(LightColours, CycleBetweenTheirLimits) {
    vec3 c0 = light0Color(0), c1 = light1Color(0);
    EXPECT_FLOAT_EQ(c0.x, 0.66f);
    EXPECT_NEAR(c0.y, 0.8158, 1e-4);
    EXPECT_NEAR(c0.z, 0.9942, 1e-4);
    EXPECT_FLOAT_EQ(c1.x, 0.66f);
    EXPECT_NEAR(c1.y, 0.7158, 1e-4);
    EXPECT_NEAR(c1.z, 0.8117, 1e-4);
    for (float a = 0; a < 200; a += 0.37f)
        for (vec3 c : {light0Color(a), light1Color(a)})
            for (float v : {c.x, c.y, c.z}) {
                EXPECT_GE(v, 0.66f - 1e-6f);
                EXPECT_LE(v, 1.06f + 1e-6f);
            }
}
