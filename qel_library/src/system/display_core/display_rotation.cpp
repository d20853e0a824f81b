#include "system/display_core/display_rotation.h"

using namespace QEL;

namespace QELImpl {

bool isRotation(int rotation) { return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270; }

vec2 rotateNormalized(int rotation, vec2 p) {
    // With the picture turned clockwise on the panel, the picture's x runs
    // along the panel's y and its y against the panel's x.
    switch (rotation) {
    case 90:
        return vec2(p.y, 1.0f - p.x);
    case 180:
        return vec2(1.0f - p.x, 1.0f - p.y);
    case 270:
        return vec2(1.0f - p.y, p.x);
    default:
        return p;
    }
}

PixelMove turnMove(int rotation, long long x, long long y) {
    switch (rotation) {
    case 90:
        return PixelMove{y, -x};
    case 180:
        return PixelMove{-x, -y};
    case 270:
        return PixelMove{-y, x};
    default:
        return PixelMove{x, y};
    }
}

} // namespace QELImpl
