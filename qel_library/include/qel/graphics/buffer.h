#ifndef QEL_GRAPHICS_BUFFER_H
#define QEL_GRAPHICS_BUFFER_H

#include "qel/graphics/gl.h"
#include "qel/system/object.h"

namespace QEL {

// A GPU buffer of vertex (GL_ARRAY_BUFFER) or index
// (GL_ELEMENT_ARRAY_BUFFER) data with a fixed size and stride.
class Buffer : public Object {
public:
    virtual GLuint getHandle() const = 0;
    // The whole store when firstByte is 0 and byteCount the size, else a range.
    virtual void setData(unsigned firstByte, unsigned byteCount, const void* data) = 0;
    virtual unsigned getStride() const = 0;
    virtual unsigned getSizeInBytes() const = 0;
    virtual GLenum getTarget() const = 0;
};

} // namespace QEL

#endif
