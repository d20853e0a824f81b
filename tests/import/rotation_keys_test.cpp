// Resampled rotation keys, sampled through the engine's own linear
// controllers and rotate transformation, against assimp's slerp.
#include <gtest/gtest.h>

#include <cmath>

#include "qel/assets/linear_controller.h"
#include "qel/assets/transformation.h"
#include "rotation_keys.h"

using namespace QEL;
using namespace QelImport;

namespace {

aiQuaternion about(float x, float y, float z, float degrees) {
    return aiQuaternion(aiVector3D(x, y, z).Normalize(), degrees * 3.14159265f / 180.0f);
}

// The engine's rotate transformation over the keys' four channels.
Transformation* transformationOf(const std::vector<RotationKey>& keys) {
    Animation* a = Animation::create(4);
    for (unsigned c = 0; c < 4; c++) {
        LinearController* l = LinearController::create((unsigned)keys.size());
        for (unsigned k = 0; k < keys.size(); k++) {
            l->setKeyframeTime(k, keys[k].time);
            l->setKeyframeValue(k, c < 3 ? keys[k].axis[c] : keys[k].degrees);
        }
        a->setComponentController(c, l);
    }
    Transformation* t = Transformation::create(Transformation::TYPE_ROTATE, a);
    a->release();
    return t;
}

struct Track {
    const char* name;
    std::vector<QuaternionKey> keys;
};

class RotationTracks : public testing::TestWithParam<Track> {};

} // namespace

TEST_P(RotationTracks, StayWithinATenthOfADegreeOfSlerpAtKeysAndMidpointsWithoutFlips) {
    const std::vector<QuaternionKey>& keys = GetParam().keys;
    std::vector<RotationKey> resampled = resampleRotation(keys, 0.05);
    ASSERT_GE(resampled.size(), keys.size());
    for (size_t i = 1; i < resampled.size(); i++) {
        const RotationKey &a = resampled[i - 1], &b = resampled[i];
        EXPECT_LT(a.time, b.time);
        // No flips: the axis turns by less than 90 degrees and the angle
        // by at most half a turn from key to key.
        EXPECT_GE(a.axis[0] * b.axis[0] + a.axis[1] * b.axis[1] + a.axis[2] * b.axis[2], 0.0f) << i;
        EXPECT_LE(std::fabs(b.degrees - a.degrees), 180.0f + 1e-3f) << i;
    }
    Transformation* t = transformationOf(resampled);
    double worst = 0;
    for (size_t i = 0; i < keys.size(); i++) {
        for (double s : {0.0, 0.5}) {
            if (s > 0 && i + 1 == keys.size())
                continue;
            double time = s == 0 ? keys[i].time : (keys[i].time + keys[i + 1].time) / 2;
            aiQuaternion expected = keys[i].value;
            if (s > 0)
                aiQuaternion::Interpolate(expected, keys[i].value, keys[i + 1].value, 0.5f);
            double error = angleBetween(expected, t->sample((float)time));
            worst = std::max(worst, error);
            EXPECT_LE(error, 0.1) << "at " << time;
        }
    }
    t->release();
    RecordProperty("worst_degrees", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(
    Synthetic, RotationTracks,
    testing::Values(
        // About one axis the channels are a slerp already: no keys added.
        Track{"OneAxis", {{0, about(0, 0, 1, 0)}, {1, about(0, 0, 1, 90)}, {2, about(0, 0, 1, 170)}}},
        // Past half a turn the slerp takes the short way round, and the
        // angle channel must follow it rather than flip.
        Track{"ThroughHalfTurn", {{0, about(0, 1, 0, 150)}, {1, about(0, 1, 0, 210)}, {2, about(0, 1, 0, 300)}}},
        // Through the identity the axis reverses.
        Track{"ThroughIdentity", {{0, about(1, 0, 0, 40)}, {1, about(1, 0, 0, -40)}, {2, about(1, 0, 0, 10)}}},
        // Quaternions of opposite sign name the same rotation.
        Track{"SignFlipped", {{0, about(0, 0, 1, 30)}, {1, aiQuaternion(-about(0, 0, 1, 60).w, -about(0, 0, 1, 60).x,
                                                                         -about(0, 0, 1, 60).y, -about(0, 0, 1, 60).z)}}},
        // Between keys about different axes keys are added.
        Track{"AxisChange", {{0, about(1, 0, 0, 90)}, {1, about(0, 1, 0, 90)}, {3, about(0, 0, 1, 120)}}},
        Track{"Tumbling", {{0, about(1, 2, 3, 10)}, {0.5, about(-3, 1, 0.5, 175)}, {0.75, about(0.2, -1, 0.1, 60)},
                           {2, about(1, 1, -1, 179)}}}),
    [](const testing::TestParamInfo<Track>& info) { return std::string(info.param.name); });

TEST(RotationResampling, AddsKeysOnlyWhereTheAxisMoves) {
    std::vector<QuaternionKey> steady = {{0, about(0, 0, 1, 0)}, {1, about(0, 0, 1, 90)}, {2, about(0, 0, 1, 170)}};
    EXPECT_EQ(resampleRotation(steady, 0.05).size(), 3u);
    std::vector<QuaternionKey> turning = {{0, about(1, 0, 0, 90)}, {1, about(0, 1, 0, 90)}};
    EXPECT_GT(resampleRotation(turning, 0.05).size(), 2u);
}
