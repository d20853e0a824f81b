/*
 * Copies the presented frame into rgba through the context, and throws when there is no context or
 * its display path cannot read frames back.
 */
#include "qel/graphics/presented_frame.h"

#include "qel/exceptions/exception.h"

namespace QEL {

void readPresentedFrame(Context* context, unsigned char* rgba) {
    if (!context || !context->readFrameBack(rgba))
        throw Exception("This display path can not read its frames back");
}

} // namespace QEL
