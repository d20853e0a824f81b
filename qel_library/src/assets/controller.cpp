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
    // Here n >= 2 and T[0] < t < T[n-1]. The walk keeps the direction it
    // starts in: for rising times that finds the same interval as turning
    // back would, and times that do not rise or are NaN (a corrupt file)
    // can neither send it back and forth for ever nor past [0, n-2].
    if (cache > n - 2)
        cache = 0;
    if (t <= T[cache]) {
        while (cache > 0 && t <= T[cache])
            cache--;
    } else {
        while (cache + 1 < n - 1 && !(t <= T[cache + 1]))
            cache++;
    }
    const float s = (t - T[cache]) / (T[cache + 1] - T[cache]);
    return interpolate(cache, s);
}

} // namespace QEL
