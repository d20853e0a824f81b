/*
 * Declares a KeyframedController that is built only through create with a keyframe count, and
 * supplies its own interpolate(key, s) in place of the base's.
 */
#ifndef QEL_ASSETS_LINEAR_CONTROLLER_H
#define QEL_ASSETS_LINEAR_CONTROLLER_H

#include "qel/assets/controller.h"

namespace QEL {

class LinearController : public KeyframedController {
public:
    static LinearController* create(unsigned keyframeCount);
    String getClassName() const override;
    float interpolate(unsigned key, float s) override;

private:
    explicit LinearController(unsigned keyframeCount);
};

} // namespace QEL

#endif
