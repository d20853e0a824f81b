#ifndef QEL_ASSETS_BEZIER_CONTROLLER_H
#define QEL_ASSETS_BEZIER_CONTROLLER_H

#include "qel/assets/controller.h"

namespace QEL {

// Cubic Bezier per interval. Tangents are absolute control points (time x,
// value y); only their y takes part, with s used directly as the curve
// parameter: P0 = value k, P1 = out-tangent y of k, P2 = in-tangent y of
// k + 1, P3 = value k + 1.
class BezierController : public KeyframedController {
public:
    static BezierController* create(unsigned keyframeCount);
    String getClassName() const override;
    float interpolate(unsigned key, float s) override;

    void setKeyframeInTangent(unsigned index, float x, float y);
    void setKeyframeOutTangent(unsigned index, float x, float y);
    void getKeyframeInTangent(unsigned index, float& x, float& y) const;
    void getKeyframeOutTangent(unsigned index, float& x, float& y) const;

private:
    explicit BezierController(unsigned keyframeCount);
    Array<float> inTangents;
    Array<float> outTangents;
};

} // namespace QEL

#endif
