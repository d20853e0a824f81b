#ifndef QEL_PRESENTED_FRAME_H
#define QEL_PRESENTED_FRAME_H

#include "qel/graphics/context.h"

namespace QEL {

// Copies the frame that context presented last into rgba: getWidth() x
// getHeight() pixels of 4 bytes (red, green, blue, alpha), top row first.
// Offscreen, framebuffer-copy and DRM/KMS contexts can read their frames;
// a vendor driver's framebuffer window does not keep them, and there this
// throws Exception "This display path can not read its frames back".
void readPresentedFrame(Context* context, unsigned char* rgba);

} // namespace QEL

#endif
