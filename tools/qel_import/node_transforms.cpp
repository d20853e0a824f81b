/*
 * Turns assimp node matrices and animation channels into EKB transformation lists, in translate,
 * rotate, scale order. A static matrix is decomposed and checked by rebuilding it; if the rebuild
 * does not match, the matrix is kept as one matrix transformation. An animated channel has its key
 * times changed to seconds, sorted and merged. Its rotations are resampled into axis-angle keys by
 * resampleRotation. Any part without usable keys falls back to the node's decomposed static part.
 * Counts and report entries add up in the caller's objects.
 */
#include "node_transforms.h"

#include <algorithm>
#include <cmath>

#include "import_error.h"
#include "rotation_keys.h"

using namespace QEL;

namespace QelImport {

// Builds T x R x S: each column j of the rotation is multiplied by scale component j, and the
// translation goes into the fourth column.
aiMatrix4x4 composed(const aiVector3D& translation, const aiQuaternion& rotation, const aiVector3D& scaling) {
    aiMatrix3x3 r = rotation.GetMatrix();
    aiMatrix4x4 m(r);
    for (unsigned row = 0; row < 3; row++) {
        m[row][0] *= scaling.x;
        m[row][1] *= scaling.y;
        m[row][2] *= scaling.z;
    }
    m.a4 = translation.x;
    m.b4 = translation.y;
    m.c4 = translation.z;
    return m;
}

bool finiteMatrix(const aiMatrix4x4& m) {
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++)
            if (!std::isfinite(m[r][c]))
                return false;
    return true;
}

namespace {

EKBTransformation constantTransformation(unsigned code, const std::vector<float>& values) {
    return {code, constantAnimation(values)};
}

// Rotations under a millionth of a degree are left out, as identity.
bool isIdentityRotation(const RotationKey& k) { return std::fabs(k.degrees) < 1e-6f; }

// axisAngleOf takes a previous key as its reference; here a zero-degree key about +z at time 0 is
// used, for a lone rotation.
RotationKey axisAngle(const aiQuaternion& q) {
    RotationKey start = {0, {0, 0, 1}, 0};
    return axisAngleOf(0, q, start);
}

// Values are axis x, y, z, then the angle in degrees.
EKBTransformation rotation(const RotationKey& k) {
    return constantTransformation(EKBFormat::TRANSFORM_ROTATE, {k.axis[0], k.axis[1], k.axis[2], k.degrees});
}

struct Parts {
    aiVector3D translation, scaling;
    aiQuaternion rotation;
};

// Decomposes when translate x rotate x scale gives the matrix back. The
// product is made here: assimp 5.2's matrix constructor from these parts
// scales the rows (scale x rotate), not the columns its Decompose assumes.
bool decompose(const aiMatrix4x4& m, Parts& p) {
    m.Decompose(p.scaling, p.rotation, p.translation);
    aiMatrix4x4 back = composed(p.translation, p.rotation, p.scaling);
    // Starting largest at 1 makes the tolerance at least 1e-5 absolute, and relative for big
    // entries. Example: a translation of 1000 allows 0.01.
    float largest = 1;
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++)
            largest = std::max(largest, std::fabs(m[r][c]));
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++)
            if (!(std::fabs(back[r][c] - m[r][c]) <= 1e-5f * largest))
                return false;
    return true;
}

template <class Key> bool keysFinite(const Key* keys, unsigned n);
template <> bool keysFinite(const aiVectorKey* keys, unsigned n) {
    for (unsigned i = 0; i < n; i++)
        if (!std::isfinite(keys[i].mTime) || !std::isfinite(keys[i].mValue.x) || !std::isfinite(keys[i].mValue.y) ||
            !std::isfinite(keys[i].mValue.z))
            return false;
    return true;
}
template <> bool keysFinite(const aiQuatKey* keys, unsigned n) {
    for (unsigned i = 0; i < n; i++) {
        const aiQuaternion& q = keys[i].mValue;
        if (!std::isfinite(keys[i].mTime) || !std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
            !std::isfinite(q.z) || q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z < 1e-12f)
            return false;
    }
    return true;
}

// Keys in seconds, strictly rising: sorted by time, the last of equal times kept.
template <class Value, class Key>
std::vector<std::pair<double, Value>> cleanKeys(const Key* keys, unsigned n, double ticksPerSecond, bool& changed) {
    std::vector<std::pair<double, Value>> out;
    for (unsigned i = 0; i < n; i++)
        out.push_back({keys[i].mTime / ticksPerSecond, keys[i].mValue});
    changed = false;
    if (!std::is_sorted(out.begin(), out.end(),
                        [](const std::pair<double, Value>& a, const std::pair<double, Value>& b) {
                            return a.first < b.first;
                        })) {
        // A stable sort keeps file order among equal times, so "last" means last in the file.
        std::stable_sort(out.begin(), out.end(),
                         [](const std::pair<double, Value>& a, const std::pair<double, Value>& b) {
                             return a.first < b.first;
                         });
        changed = true;
    }
    std::vector<std::pair<double, Value>> merged;
    for (const auto& k : out) {
        // Times the engine holds as equal floats count as one.
        if (!merged.empty() && (float)merged.back().first >= (float)k.first) {
            merged.back() = k;
            changed = true;
        } else {
            merged.push_back(k);
        }
    }
    return merged;
}

// Needs at least one key. Exactly equal values for all keys give a constant; otherwise one linear
// channel per axis, each with every key time.
EKBTransformation vectorTransformation(unsigned code, const std::vector<std::pair<double, aiVector3D>>& keys) {
    bool constant = true;
    for (const auto& k : keys)
        constant = constant && k.second == keys[0].second;
    if (constant)
        return constantTransformation(code, {keys[0].second.x, keys[0].second.y, keys[0].second.z});
    EKBTransformation t;
    t.code = code;
    for (int axis = 0; axis < 3; axis++) {
        std::vector<EKBKey> channel;
        for (const auto& k : keys) {
            EKBKey key;
            key.time = (float)k.first;
            key.value = k.second[(unsigned)axis];
            channel.push_back(key);
        }
        t.animation.push_back(EKBChannel::linear(channel));
    }
    return t;
}

} // namespace

std::vector<EKBTransformation> staticTransformations(const aiMatrix4x4& m, const std::string& what) {
    if (!finiteMatrix(m))
        throw ImportError(what + " has a non-finite transform");
    std::vector<EKBTransformation> out;
    // An identity matrix gives an empty list, not identity transformations.
    if (m.IsIdentity())
        return out;
    Parts p;
    // Any matrix that does not round-trip, such as one with shear or perspective, becomes a single
    // matrix transformation of 16 constants.
    if (!decompose(m, p)) {
        EKBTransformation matrix;
        matrix.code = EKBFormat::TRANSFORM_MATRIX;
        // Row after row, as the engine's matrix transformation takes them.
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++)
                matrix.animation.push_back(EKBChannel::constant(m[r][c]));
        out.push_back(matrix);
        return out;
    }
    // Parts equal to identity are left out; the order translate, rotate, scale matches composed.
    if (p.translation != aiVector3D(0, 0, 0))
        out.push_back(constantTransformation(EKBFormat::TRANSFORM_TRANSLATE,
                                             {p.translation.x, p.translation.y, p.translation.z}));
    RotationKey r = axisAngle(p.rotation);
    if (!isIdentityRotation(r))
        out.push_back(rotation(r));
    if (p.scaling != aiVector3D(1, 1, 1))
        out.push_back(constantTransformation(EKBFormat::TRANSFORM_SCALE, {p.scaling.x, p.scaling.y, p.scaling.z}));
    return out;
}

std::vector<EKBTransformation> animatedTransformations(const aiNodeAnim* channel, double ticksPerSecond,
                                                       const aiMatrix4x4& staticTransform, const std::string& what,
                                                       AnimationCounts& counts, ConversionReport& report) {
    if (!finiteMatrix(staticTransform))
        throw ImportError(what + " has a non-finite transform");
    // Even when the check fails, still holds Decompose's parts, and those fill in parts that have
    // no keys.
    Parts still;
    if (!decompose(staticTransform, still))
        report.changed(what + ": its transform does not decompose; its animation replaces it");
    std::vector<EKBTransformation> out;
    counts.animatedNodes++;

    // Returns false both when there are no keys and when any key is non-finite. Only the second
    // case is reported, and either way the static part is used.
    auto partKeys = [&](const char* part, unsigned n, bool finite) {
        if (n > 0 && !finite) {
            report.dropped(what + ": " + part + " keys with non-finite values");
            return false;
        }
        return n > 0;
    };
    auto noteLength = [&](double seconds) { counts.longestSeconds = std::max(counts.longestSeconds, seconds); };

    bool changed = false;
    if (partKeys("translation", channel->mNumPositionKeys,
                 channel->mPositionKeys && keysFinite(channel->mPositionKeys, channel->mNumPositionKeys))) {
        auto keys = cleanKeys<aiVector3D>(channel->mPositionKeys, channel->mNumPositionKeys, ticksPerSecond, changed);
        // keys is not empty here, since n > 0 and merging keeps at least one key.
        noteLength(keys.back().first);
        out.push_back(vectorTransformation(EKBFormat::TRANSFORM_TRANSLATE, keys));
    } else if (still.translation != aiVector3D(0, 0, 0)) {
        out.push_back(constantTransformation(EKBFormat::TRANSFORM_TRANSLATE,
                                             {still.translation.x, still.translation.y, still.translation.z}));
    }
    bool rotationChanged = false;
    if (partKeys("rotation", channel->mNumRotationKeys,
                 channel->mRotationKeys && keysFinite(channel->mRotationKeys, channel->mNumRotationKeys))) {
        auto keys = cleanKeys<aiQuaternion>(channel->mRotationKeys, channel->mNumRotationKeys, ticksPerSecond,
                                            rotationChanged);
        noteLength(keys.back().first);
        std::vector<QuaternionKey> quaternions;
        for (const auto& k : keys)
            quaternions.push_back({k.first, k.second});
        // Resampled to half the rotation tolerance.
        std::vector<RotationKey> resampled = resampleRotation(quaternions, ROTATION_TOLERANCE_DEGREES / 2);
        counts.rotationKeysIn += (unsigned)quaternions.size();
        counts.rotationKeysOut += (unsigned)resampled.size();
        // A single key is kept as a constant rotation, or left out when it is identity.
        if (resampled.size() == 1) {
            if (!isIdentityRotation(resampled[0]))
                out.push_back(rotation(resampled[0]));
        } else {
            // Four linear channels (axis x, y, z, then degrees) share the resampled key times.
            EKBTransformation t;
            t.code = EKBFormat::TRANSFORM_ROTATE;
            for (int c = 0; c < 4; c++) {
                std::vector<EKBKey> keysOfChannel;
                for (const RotationKey& r : resampled) {
                    EKBKey key;
                    key.time = r.time;
                    key.value = c < 3 ? r.axis[c] : r.degrees;
                    keysOfChannel.push_back(key);
                }
                t.animation.push_back(EKBChannel::linear(keysOfChannel));
            }
            out.push_back(t);
        }
    } else {
        RotationKey r = axisAngle(still.rotation);
        if (!isIdentityRotation(r))
            out.push_back(rotation(r));
    }
    bool scaleChanged = false;
    if (partKeys("scale", channel->mNumScalingKeys,
                 channel->mScalingKeys && keysFinite(channel->mScalingKeys, channel->mNumScalingKeys))) {
        auto keys = cleanKeys<aiVector3D>(channel->mScalingKeys, channel->mNumScalingKeys, ticksPerSecond,
                                          scaleChanged);
        noteLength(keys.back().first);
        out.push_back(vectorTransformation(EKBFormat::TRANSFORM_SCALE, keys));
    } else if (still.scaling != aiVector3D(1, 1, 1)) {
        out.push_back(
            constantTransformation(EKBFormat::TRANSFORM_SCALE, {still.scaling.x, still.scaling.y, still.scaling.z}));
    }
    if (changed || rotationChanged || scaleChanged)
        report.changed(what + ": animation keys out of order or at equal times sorted and merged");
    // Repeat and linear extrapolation are not kept: the output holds its end keys, so they are
    // reported as changed.
    if (channel->mPreState == aiAnimBehaviour_REPEAT || channel->mPostState == aiAnimBehaviour_REPEAT ||
        channel->mPreState == aiAnimBehaviour_LINEAR || channel->mPostState == aiAnimBehaviour_LINEAR)
        report.changed(what + ": its animation holds its first and last keys instead of repeating or extrapolating");
    return out;
}

} // namespace QelImport
