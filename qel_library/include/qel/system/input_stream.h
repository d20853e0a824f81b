#ifndef QEL_SYSTEM_INPUT_STREAM_H
#define QEL_SYSTEM_INPUT_STREAM_H

#include "qel/system/object.h"

namespace QEL {

class InputStream : public Object {
public:
    // Whole elements read, as fread counts them; fewer at the end of data.
    virtual unsigned read(void* destination, unsigned elementSize, unsigned elementCount) = 0;
    virtual unsigned getLength() = 0;
    virtual unsigned getPosition() = 0;
    virtual void setPosition(unsigned position) = 0;
};

} // namespace QEL

#endif
