#ifndef QELIMPL_OPENGL20_BUFFER_H
#define QELIMPL_OPENGL20_BUFFER_H

#include "qel/graphics/buffer.h"

namespace QELImpl {

// A GL buffer object. Construction refuses a stride of 0, a target other
// than GL_ARRAY_BUFFER / GL_ELEMENT_ARRAY_BUFFER, a size of 0 and index
// strides other than 1 and 2, before any GL object exists. The new buffer
// is left bound to its target, with undefined contents, or with the
// sizeInBytes bytes of initialData uploaded as its store in the same call.
class OpenGL20Buffer : public QEL::Buffer {
public:
    OpenGL20Buffer(GLenum target, unsigned sizeInBytes, unsigned stride, const void* initialData = nullptr);
    ~OpenGL20Buffer() override;

    QEL::String getClassName() const override;
    GLuint getHandle() const override;
    // A GL error pending before the call is reported against setData; a
    // range past the end arrives as the GL's GL_INVALID_VALUE. The buffer
    // stays bound.
    void setData(unsigned firstByte, unsigned byteCount, const void* data) override;
    unsigned getStride() const override;
    unsigned getSizeInBytes() const override;
    GLenum getTarget() const override;

private:
    GLenum target;
    GLuint handle;
    GLuint sizeInBytes;
    GLuint stride;
};

} // namespace QELImpl

#endif
