/*
 * Records GL calls into one process-wide log through linker-wrapped entry points, then forwards
 * each call to the real function. Each __wrap_ function checks the recording flag and appends a
 * GLCall holding its arguments as integers. The uniform array calls also store the floats they
 * pass, and uploads can copy their client bytes onto that same entry. The real call runs whether
 * or not recording is on. keepBytes writes to the log's last entry, so it must come straight after
 * record. callsNamed filters copies out of the log, and operator<< prints one entry.
 */
#include "gl_call_recorder.h"

#include "qel/graphics/gl.h"

namespace {

// Every wrapper checks recording. bytesKept is read only inside keepBytes, so it has no effect
// while recording is off.
bool recording = true;
bool bytesKept = false;

// values and count default to an empty range, so most calls store no floats. For arrays, count
// must already be multiplied by the components per element.
void record(const char* name, std::vector<uintptr_t> args, const GLfloat* values = nullptr, size_t count = 0) {
    glCallLog().push_back({name, std::move(args), std::vector<float>(values, values + count)});
}

// The bytes of an upload, kept on the call just recorded.
void keepBytes(const void* data, size_t size) {
    // A null pointer, such as glBufferData allocating storage without contents, leaves bytes
    // empty. The copy goes onto back(), so the entry for this upload must already be the last one.
    if (bytesKept && data) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        glCallLog().back().bytes.assign(bytes, bytes + size);
    }
}

// What glTexImage2D reads of client memory: rows padded to the unpack
// alignment, the last one not.
size_t texImageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type) {
    // A zero or negative size reads nothing, and this also keeps height - 1 below from going
    // negative.
    if (width <= 0 || height <= 0)
        return 0;
    // Any type other than GL_UNSIGNED_BYTE counts 2 bytes per pixel. For unsigned bytes the size
    // follows the format, and formats not listed take 1 byte.
    const size_t pixel = type != GL_UNSIGNED_BYTE        ? 2 // the packed 16-bit types
                         : format == GL_RGBA             ? 4
                         : format == GL_RGB              ? 3
                         : format == GL_LUMINANCE_ALPHA  ? 2
                                                         : 1;
    // The current unpack alignment is queried so the size matches what the driver reads now. 4
    // stays if the query leaves it untouched.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    const size_t row = (size_t)width * pixel;
    // This rounds the row up to a multiple of the alignment. For example, 3 RGB pixels give a row
    // of 9 bytes, padded to 12 at alignment 4.
    const size_t padded = (row + (size_t)alignment - 1) / (size_t)alignment * (size_t)alignment;
    // For a 3 x 2 RGB image at alignment 4, this gives 12 * 1 + 9 = 21 bytes.
    return padded * (size_t)(height - 1) + row;
}

} // namespace

// The function-local static is built on first use, so it exists before any wrapper appends to it.
// Callers clear or inspect it through this reference.
std::vector<GLCall>& glCallLog() {
    static std::vector<GLCall> log;
    return log;
}

void setGLCallRecording(bool on) { recording = on; }

void setGLCallBytesKept(bool on) { bytesKept = on; }

// Returns copies in recorded order, and an empty vector when no call has that name.
std::vector<GLCall> callsNamed(const std::string& name) {
    std::vector<GLCall> out;
    for (const GLCall& call : glCallLog())
        if (call.name == name)
            out.push_back(call);
    return out;
}

// Prints name(arg, arg; v v). The floats follow a semicolon only when there are any, and bytes are
// never printed.
std::ostream& operator<<(std::ostream& out, const GLCall& call) {
    out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); i++)
        out << (i ? ", " : "") << call.args[i];
    if (!call.values.empty()) {
        out << "; ";
        for (size_t i = 0; i < call.values.size(); i++)
            out << (i ? " " : "") << call.values[i];
    }
    return out << ")";
}

// Signed values wrap when cast, so a location of -1 is stored as the largest uintptr_t.
#define U(x) ((uintptr_t)(x))

extern "C" {
void __wrap_glEnableVertexAttribArray(GLuint index) {
    if (recording)
        record("glEnableVertexAttribArray", {U(index)});
    // The forward runs outside the if, so turning recording off never stops the real call.
    __real_glEnableVertexAttribArray(index);
}
void __wrap_glDisableVertexAttribArray(GLuint index) {
    if (recording)
        record("glDisableVertexAttribArray", {U(index)});
    __real_glDisableVertexAttribArray(index);
}
void __wrap_glBindBuffer(GLenum target, GLuint buffer) {
    if (recording)
        record("glBindBuffer", {U(target), U(buffer)});
    __real_glBindBuffer(target, buffer);
}
void __wrap_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                  const void* pointer) {
    if (recording)
        record("glVertexAttribPointer", {U(index), U(size), U(type), U(normalized), U(stride), U(pointer)});
    __real_glVertexAttribPointer(index, size, type, normalized, stride, pointer);
}
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (recording)
        record("glDrawArrays", {U(mode), U(first), U(count)});
    __real_glDrawArrays(mode, first, count);
}
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (recording)
        record("glDrawElements", {U(mode), U(count), U(type), U(indices)});
    __real_glDrawElements(mode, count, type, indices);
}
void __wrap_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (recording) {
        // Only 0 or 1 is stored for data, because the address itself differs between runs.
        record("glBufferData", {U(target), U(size), U(data != nullptr), U(usage)});
        // For the upload's size, the GLsizeiptr argument is cast straight to size_t.
        keepBytes(data, (size_t)size);
    }
    __real_glBufferData(target, size, data, usage);
}
void __wrap_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    if (recording)
        record("glBufferSubData", {U(target), U(offset), U(size)});
    __real_glBufferSubData(target, offset, size, data);
}
void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
    if (recording) {
        // internalformat, border and the pixel pointer are not recorded as arguments.
        record("glTexImage2D", {U(target), U(level), U(width), U(height), U(format), U(type)});
        // The byte count is computed from the same width, height, format and type the driver gets.
        keepBytes(pixels, texImageBytes(width, height, format, type));
    }
    __real_glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}
void __wrap_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei imageSize, const void* data) {
    if (recording) {
        record("glCompressedTexImage2D",
               {U(target), U(level), U(width), U(height), U(internalformat), U(imageSize)});
        // Compressed data has its size given explicitly, so imageSize is used as it is.
        keepBytes(data, (size_t)imageSize);
    }
    __real_glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
}
void __wrap_glCompileShader(GLuint shader) {
    if (recording)
        record("glCompileShader", {U(shader)});
    __real_glCompileShader(shader);
}
void __wrap_glUseProgram(GLuint program) {
    if (recording)
        record("glUseProgram", {U(program)});
    __real_glUseProgram(program);
}
void __wrap_glUniform1i(GLint location, GLint value) {
    if (recording)
        record("glUniform1i", {U(location), U(value)});
    __real_glUniform1i(location, value);
}
void __wrap_glUniform1fv(GLint location, GLsizei count, const GLfloat* v) {
    // One float per element.
    if (recording)
        record("glUniform1fv", {U(location), U(count)}, v, (size_t)count);
    __real_glUniform1fv(location, count, v);
}
void __wrap_glUniform2fv(GLint location, GLsizei count, const GLfloat* v) {
    // Two floats per element, so count 3 stores 6 values.
    if (recording)
        record("glUniform2fv", {U(location), U(count)}, v, (size_t)count * 2);
    __real_glUniform2fv(location, count, v);
}
void __wrap_glUniform3fv(GLint location, GLsizei count, const GLfloat* v) {
    if (recording)
        record("glUniform3fv", {U(location), U(count)}, v, (size_t)count * 3);
    __real_glUniform3fv(location, count, v);
}
void __wrap_glUniform4fv(GLint location, GLsizei count, const GLfloat* v) {
    if (recording)
        record("glUniform4fv", {U(location), U(count)}, v, (size_t)count * 4);
    __real_glUniform4fv(location, count, v);
}
void __wrap_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* v) {
    if (recording)
        record("glUniformMatrix4fv", {U(location), U(count), U(transpose)}, v, (size_t)count * 16);
    __real_glUniformMatrix4fv(location, count, transpose, v);
}
void __wrap_glActiveTexture(GLenum unit) {
    if (recording)
        record("glActiveTexture", {U(unit)});
    __real_glActiveTexture(unit);
}
void __wrap_glBindTexture(GLenum target, GLuint texture) {
    if (recording)
        record("glBindTexture", {U(target), U(texture)});
    __real_glBindTexture(target, texture);
}
void __wrap_glEnable(GLenum capability) {
    if (recording)
        record("glEnable", {U(capability)});
    __real_glEnable(capability);
}
void __wrap_glDisable(GLenum capability) {
    if (recording)
        record("glDisable", {U(capability)});
    __real_glDisable(capability);
}
void __wrap_glBlendFunc(GLenum source, GLenum destination) {
    if (recording)
        record("glBlendFunc", {U(source), U(destination)});
    __real_glBlendFunc(source, destination);
}
void __wrap_glDepthMask(GLboolean flag) {
    if (recording)
        record("glDepthMask", {U(flag)});
    __real_glDepthMask(flag);
}
void __wrap_glClear(GLbitfield mask) {
    if (recording)
        record("glClear", {U(mask)});
    __real_glClear(mask);
}
GLint __wrap_glGetUniformLocation(GLuint program, const GLchar* name) {
    if (recording)
        record("glGetUniformLocation", {U(program)});
    // Only the program is recorded, not the name string, and the driver's result is returned
    // unchanged.
    return __real_glGetUniformLocation(program, name);
}
}
