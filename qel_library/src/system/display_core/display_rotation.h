#ifndef QELIMPL_DISPLAY_ROTATION_H
#define QELIMPL_DISPLAY_ROTATION_H

// How a picture turned on its screen or touch panel maps between the two:
// the rotation is the degrees clockwise that the picture is turned, 0, 90,
// 180 or 270. The screen's frame is the panel's as it is mounted; the
// picture's (the program's) is the one it draws in. Pure functions, shared
// by the display, the mouse and the touch panel.

#include "qel/vecmath/vec2.h"

namespace QELImpl {

// Whether rotation is one of 0, 90, 180, 270.
bool isRotation(int rotation);

// Moves a normalized screen point (0..1 on both axes, y down) into the
// picture's normalized frame.
QEL::vec2 rotateNormalized(int rotation, QEL::vec2 normalized);

// A move by whole pixels, widened so that a kernel's int values change
// sign without overflow.
struct PixelMove {
    long long x;
    long long y;
};

// A move of (x, y) on the screen as the picture's axes see it: the part of
// rotateNormalized that moves, scaled to pixels (the picture's pixels are
// the screen's, turned).
PixelMove turnMove(int rotation, long long x, long long y);

} // namespace QELImpl

#endif
