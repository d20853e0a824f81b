#include "qel/assets/controller.h"

#include "qel/exceptions/exception.h"

namespace QEL {

KeyframedController::KeyframedController(unsigned count)
    : values(count), timeStamps(count), keyframeCount(count), cache(0) {}

void KeyframedController::checkIndex(unsigned index) const {
    if (index >= keyframeCount)
        throw Exception("Keyframe index out of bounds");
}

unsigned KeyframedController::getKeyframeCount() const { return keyframeCount; }

void KeyframedController::setKeyframeTime(unsigned index, float time) {
    checkIndex(index);
    timeStamps[index] = time;
}

float KeyframedController::getKeyframeTime(unsigned index) const {
    checkIndex(index);
    return timeStamps[index];
}

void KeyframedController::setKeyframeValue(unsigned index, float value) {
    checkIndex(index);
    values[index] = value;
}

float KeyframedController::getKeyframeValue(unsigned index) const {
    checkIndex(index);
    return values[index];
}

float KeyframedController::sample(float t) {
    const unsigned n = keyframeCount;
    if (n == 0)
        return 0.0f;
    const float* T = timeStamps.getData();
    const float* V = values.getData();
    if (t <= T[0])
        return V[0];
    if (t >= T[n - 1])
        return V[n - 1];
    // Here n >= 2 and T[0] < t < T[n-1], so the walk stays within [0, n-2]
    // for rising times. Times that do not rise (a corrupt file) could push
    // it outside; the bounds keep it there instead of reading past the end.
    if (cache > n - 2)
        cache = 0;
    while (!(T[cache] < t && t <= T[cache + 1])) {
        if (t <= T[cache]) {
            if (cache == 0)
                break;
            cache--;
        } else {
            if (cache + 1 >= n - 1)
                break;
            cache++;
        }
    }
    const float s = (t - T[cache]) / (T[cache + 1] - T[cache]);
    return interpolate(cache, s);
}

} // namespace QEL
