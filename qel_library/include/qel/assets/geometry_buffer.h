#ifndef QEL_ASSETS_GEOMETRY_BUFFER_H
#define QEL_ASSETS_GEOMETRY_BUFFER_H

#include "qel/graphics/context.h"

namespace QEL {

// A context buffer together with a main-memory copy of its bytes, so that
// vertex and index data stay readable after upload. Everything but setData
// and getDataPtr forwards to the wrapped buffer.
class GeometryBuffer : public Buffer {
public:
    // Throws "Out of memory when allocating GeometryBuffer" when the copy
    // cannot be allocated; whatever the context refuses passes on.
    GeometryBuffer(Context* context, GLenum target, unsigned sizeInBytes, unsigned stride);
    static GeometryBuffer* create(Context* context, GLenum target, unsigned sizeInBytes, unsigned stride);
    // A buffer whose main-memory copy is data, sizeInBytes bytes from new[],
    // uploaded as the whole store. The buffer takes data over in every case:
    // it is freed with the buffer, or at once when creation throws. Spares
    // a loader the copy of bytes it has just read.
    static GeometryBuffer* adopt(Context* context, GLenum target, unsigned sizeInBytes, unsigned stride,
                                 unsigned char* data);
    String getClassName() const override;

    GLuint getHandle() const override;
    // Uploads the range and copies it into the saved bytes. A range past the
    // end throws "GeometryBuffer::setData(): range outside the buffer".
    void setData(unsigned firstByte, unsigned byteCount, const void* data) override;
    unsigned getStride() const override;
    unsigned getSizeInBytes() const override;
    GLenum getTarget() const override;
    virtual unsigned char* getDataPtr();

private:
    GeometryBuffer(Context* context, GLenum target, unsigned sizeInBytes, unsigned stride, unsigned char* data);
    ~GeometryBuffer() override;
    Buffer* buffer;
    unsigned char* savedData;
};

} // namespace QEL

#endif
