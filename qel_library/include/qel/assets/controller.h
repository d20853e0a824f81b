#ifndef QEL_ASSETS_CONTROLLER_H
#define QEL_ASSETS_CONTROLLER_H

#include "qel/system/object.h"
#include "qel/templates/array.h"

namespace QEL {

// One animated float as a function of time.
class Controller : public Object {
public:
    virtual float sample(float time) = 0;
};

// Keyframes with strictly rising times. Samples clamp to the first and last
// value; in between, interpolate() blends the interval that holds the time.
// The interval found last is remembered, so rising times cost one or two
// steps per sample. Times and values are undefined until set. Every keyframe
// accessor throws "Keyframe index out of bounds" for an index past the count.
class KeyframedController : public Controller {
public:
    float sample(float time) override;
    // s in [0, 1] across the interval from keyframe key to key + 1.
    virtual float interpolate(unsigned key, float s) = 0;

    unsigned getKeyframeCount() const;
    void setKeyframeTime(unsigned index, float time);
    float getKeyframeTime(unsigned index) const;
    void setKeyframeValue(unsigned index, float value);
    float getKeyframeValue(unsigned index) const;

protected:
    explicit KeyframedController(unsigned keyframeCount);
    void checkIndex(unsigned index) const;

    Array<float> values;
    Array<float> timeStamps;
    unsigned keyframeCount;
    unsigned cache;
};

} // namespace QEL

#endif
