/*
 * Pairs a GPU buffer made through the context with a CPU copy of the same bytes. setData writes
 * both, and getDataPtr returns the copy, which GeometryAsset reads to check indices and find
 * bounds. The object owns both and frees both in its destructor.
 */
#include "qel/assets/geometry_buffer.h"

#include <cstring>
#include <new>

#include "qel/exceptions/exception.h"

namespace QEL {

GeometryBuffer::GeometryBuffer(Context* context, GLenum target, unsigned sizeInBytes, unsigned stride)
    : buffer(nullptr), savedData(nullptr) {
    if (!context)
        throw Exception("context was NULL");
    buffer = context->createBuffer(target, sizeInBytes, stride);
    // The nothrow allocation lets a failed allocation release the GPU buffer that was already
    // created before the exception leaves.
    savedData = new (std::nothrow) unsigned char[sizeInBytes];
    if (!savedData) {
        buffer->release();
        throw Exception("Out of memory when allocating GeometryBuffer");
    }
    std::memset(savedData, 0, sizeInBytes);
}

GeometryBuffer::GeometryBuffer(Context* context, GLenum target, unsigned sizeInBytes, unsigned stride,
                               unsigned char* data)
    : buffer(nullptr), savedData(data) {
    // adopt owns data from the start. It is deleted here when the context is null or
    // createFilledBuffer throws, and by the destructor otherwise, so it must come from new[].
    try {
        if (!context)
            throw Exception("context was NULL");
        buffer = context->createFilledBuffer(target, sizeInBytes, stride, savedData);
    } catch (...) {
        if (buffer)
            buffer->release();
        delete[] savedData;
        throw;
    }
}

GeometryBuffer::~GeometryBuffer() {
    buffer->release();
    delete[] savedData;
}

GeometryBuffer* GeometryBuffer::create(Context* context, GLenum target, unsigned sizeInBytes, unsigned stride) {
    return new GeometryBuffer(context, target, sizeInBytes, stride);
}

GeometryBuffer* GeometryBuffer::adopt(Context* context, GLenum target, unsigned sizeInBytes, unsigned stride,
                                      unsigned char* data) {
    return new GeometryBuffer(context, target, sizeInBytes, stride, data);
}

String GeometryBuffer::getClassName() const { return "GeometryBuffer"; }

GLuint GeometryBuffer::getHandle() const { return buffer->getHandle(); }

void GeometryBuffer::setData(unsigned firstByte, unsigned byteCount, const void* data) {
    // The range is checked in 64 bits, so a large firstByte plus byteCount cannot wrap past the
    // check. A byteCount of 0 skips the copy.
    if ((unsigned long long)firstByte + byteCount > buffer->getSizeInBytes())
        throw Exception("GeometryBuffer::setData(): range outside the buffer");
    buffer->setData(firstByte, byteCount, data);
    if (byteCount)
        std::memcpy(savedData + firstByte, data, byteCount);
}

unsigned GeometryBuffer::getStride() const { return buffer->getStride(); }

unsigned GeometryBuffer::getSizeInBytes() const { return buffer->getSizeInBytes(); }

GLenum GeometryBuffer::getTarget() const { return buffer->getTarget(); }

unsigned char* GeometryBuffer::getDataPtr() { return savedData; }

} // namespace QEL
