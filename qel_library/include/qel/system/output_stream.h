/*
 * Abstract byte sink returned by FileSystem::createOutputStream(), written in counted elements of
 * a given size and then flushed.
 */
#ifndef QEL_SYSTEM_OUTPUT_STREAM_H
#define QEL_SYSTEM_OUTPUT_STREAM_H

#include "qel/system/object.h"

namespace QEL {

class OutputStream : public Object {
public:
    virtual void write(const void* source, unsigned elementSize, unsigned elementCount) = 0;
    virtual void flush() = 0;
};

} // namespace QEL

#endif
