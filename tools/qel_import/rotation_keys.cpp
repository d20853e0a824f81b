#include "rotation_keys.h"

#include <cmath>

namespace QelImport {

namespace {

const double PI = 3.14159265358979323846;
// Halving an interval this often leaves 1/4096 of it; a track that still
// strays there keeps what it has.
const int MAX_SUBDIVISIONS = 12;
const float SAMPLE_POINTS[] = {0.25f, 0.5f, 0.75f};

double worstError(const RotationKey& a, const aiQuaternion& qa, const RotationKey& b, const aiQuaternion& qb) {
    double worst = 0;
    for (float s : SAMPLE_POINTS) {
        aiQuaternion expected;
        aiQuaternion::Interpolate(expected, qa, qb, s);
        worst = std::max(worst, angleBetween(expected, channelRotation(a, b, s)));
    }
    return worst;
}

void refine(std::vector<RotationKey>& out, const RotationKey& a, const aiQuaternion& qa, const RotationKey& b,
            const aiQuaternion& qb, double tolerance, int depth) {
    float middle = (float)(((double)a.time + (double)b.time) / 2);
    if (depth < MAX_SUBDIVISIONS && middle > a.time && middle < b.time && worstError(a, qa, b, qb) > tolerance) {
        aiQuaternion qm;
        aiQuaternion::Interpolate(qm, qa, qb, 0.5f);
        RotationKey m = axisAngleOf(middle, qm, a);
        refine(out, a, qa, m, qm, tolerance, depth + 1);
        refine(out, m, qm, b, qb, tolerance, depth + 1);
        return;
    }
    out.push_back(b);
}

} // namespace

RotationKey axisAngleOf(float time, const aiQuaternion& q, const RotationKey& previous) {
    double w = q.w, x = q.x, y = q.y, z = q.z;
    double length = std::sqrt(w * w + x * x + y * y + z * z);
    if (length > 0) {
        w /= length;
        x /= length;
        y /= length;
        z /= length;
    }
    double s = std::sqrt(x * x + y * y + z * z);
    double degrees = 2 * std::atan2(s, w) * 180 / PI; // 0 to 360
    double axis[3] = {previous.axis[0], previous.axis[1], previous.axis[2]};
    // Near the identity the axis means nothing; the previous one serves.
    if (s > 1e-9) {
        axis[0] = x / s;
        axis[1] = y / s;
        axis[2] = z / s;
    }
    double along = axis[0] * previous.axis[0] + axis[1] * previous.axis[1] + axis[2] * previous.axis[2];
    if (along < 0) {
        for (double& c : axis)
            c = -c;
        degrees = -degrees;
    }
    // Whole turns change nothing; the nearest to the previous angle keeps
    // the angle channel from jumping.
    degrees += 360 * std::round((previous.degrees - degrees) / 360);
    RotationKey key;
    key.time = time;
    for (int i = 0; i < 3; i++)
        key.axis[i] = (float)axis[i];
    key.degrees = (float)degrees;
    return key;
}

std::vector<RotationKey> resampleRotation(const std::vector<QuaternionKey>& keys, double tolerance) {
    std::vector<RotationKey> out;
    if (keys.empty())
        return out;
    RotationKey start = {0, {0, 0, 1}, 0};
    out.push_back(axisAngleOf((float)keys[0].time, keys[0].value, start));
    for (size_t i = 1; i < keys.size(); i++) {
        RotationKey a = out.back();
        RotationKey b = axisAngleOf((float)keys[i].time, keys[i].value, a);
        refine(out, a, keys[i - 1].value, b, keys[i].value, tolerance, 0);
    }
    return out;
}

QEL::mat4 channelRotation(const RotationKey& a, const RotationKey& b, float s) {
    QEL::vec3 axis;
    axis.x = a.axis[0] + (b.axis[0] - a.axis[0]) * s;
    axis.y = a.axis[1] + (b.axis[1] - a.axis[1]) * s;
    axis.z = a.axis[2] + (b.axis[2] - a.axis[2]) * s;
    float degrees = a.degrees + (b.degrees - a.degrees) * s;
    QEL::mat4 m;
    m.rotation(degrees, axis);
    return m;
}

double angleBetween(const aiQuaternion& q, const QEL::mat4& m) {
    aiMatrix3x3 r = q.GetMatrix();
    // Elements of the rotation from r to m: d = r^T m, with m's element at
    // row i, column j in m.m[j * 4 + i].
    const double rr[3][3] = {{r.a1, r.a2, r.a3}, {r.b1, r.b2, r.b3}, {r.c1, r.c2, r.c3}};
    double d[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double sum = 0;
            for (int k = 0; k < 3; k++)
                sum += rr[k][i] * m.m[j * 4 + k];
            d[i][j] = sum;
        }
    // atan2 of the skew and the symmetric part stays precise for small angles.
    double sx = d[2][1] - d[1][2], sy = d[0][2] - d[2][0], sz = d[1][0] - d[0][1];
    double sine = std::sqrt(sx * sx + sy * sy + sz * sz) / 2;
    double cosine = (d[0][0] + d[1][1] + d[2][2] - 1) / 2;
    return std::atan2(sine, cosine) * 180 / PI;
}

} // namespace QelImport
