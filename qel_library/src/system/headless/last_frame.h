#ifndef QELIMPL_LAST_FRAME_H
#define QELIMPL_LAST_FRAME_H

// What a program of the headless backend may ask beyond the engine's
// interfaces: the pixels of the frame it presented last.

#include "qel/graphics/context.h"

namespace QELImpl {

// Copies the frame last presented by context (a context of the headless
// backend) into rgba, width x height x 4 bytes, top row first.
void readLastFrame(QEL::Context* context, unsigned char* rgba);

} // namespace QELImpl

#endif
