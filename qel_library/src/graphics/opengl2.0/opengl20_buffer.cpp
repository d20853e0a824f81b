/*
 * Wraps one GL buffer object. The constructor validates its arguments, creates and fills the
 * store, and deletes the name again if GL reports an error. setData replaces either the whole
 * store or a sub-range. The destructor deletes the name and reports any error without throwing.
 */
#include "graphics/opengl2.0/opengl20_buffer.h"

#include "graphics/opengl2.0/gl_check.h"
#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

static const char* const FILE_TEXT = "qel_library/src/graphics/opengl2.0/opengl20_buffer";

OpenGL20Buffer::OpenGL20Buffer(GLenum target_, unsigned sizeInBytes_, unsigned stride_, const void* initialData)
    : target(target_), handle(0), sizeInBytes(sizeInBytes_), stride(stride_) {
    // All checks run before glGenBuffers, so a refused buffer leaves no GL name behind.
    if (stride == 0)
        throw Exception("Stride can not be 0");
    if (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER)
        throw Exception("Invalid target");
    if (sizeInBytes == 0)
        throw Exception("Can not create a buffer of size 0");
    if (target == GL_ELEMENT_ARRAY_BUFFER && stride != 1 && stride != 2)
        throw Exception("Invalid stride for GL_ELEMENT_ARRAY_BUFFER. Must be 1, 2.");
    glGenBuffers(1, &handle);
    glBindBuffer(target, handle);
    // A null initialData gives a store of sizeInBytes bytes with undefined contents.
    glBufferData(target, (GLsizeiptr)sizeInBytes, initialData, GL_STATIC_DRAW);
    try {
        checkGLError("OpenGL20Buffer", FILE_TEXT, 86);
    } catch (...) {
        // The object never exists, so nobody else could delete the name.
        glDeleteBuffers(1, &handle);
        throw;
    }
}

OpenGL20Buffer::~OpenGL20Buffer() {
    glDeleteBuffers(1, &handle);
    // Reports instead of throwing, since a destructor must not throw.
    reportGLError("~OpenGL20Buffer", FILE_TEXT, 95);
}

String OpenGL20Buffer::getClassName() const { return "Buffer (OpenGL20Buffer)"; }

GLuint OpenGL20Buffer::getHandle() const { return handle; }

void OpenGL20Buffer::setData(unsigned firstByte, unsigned byteCount, const void* data) {
    checkGLError("setData", FILE_TEXT, 115);
    if (!data)
        throw Exception("data was NULL");
    glBindBuffer(target, handle);
    // The full range respecifies the whole store with glBufferData; any other range goes through
    // glBufferSubData. For a 64-byte buffer, setData(16, 32, p) writes bytes 16 to 47.
    if (firstByte == 0 && byteCount == sizeInBytes)
        glBufferData(target, (GLsizeiptr)sizeInBytes, data, GL_STATIC_DRAW);
    else
        glBufferSubData(target, (GLintptr)firstByte, (GLsizeiptr)byteCount, data);
    checkGLError("setData", FILE_TEXT, 126);
}

unsigned OpenGL20Buffer::getStride() const { return stride; }

unsigned OpenGL20Buffer::getSizeInBytes() const { return sizeInBytes; }

GLenum OpenGL20Buffer::getTarget() const { return target; }

} // namespace QELImpl
