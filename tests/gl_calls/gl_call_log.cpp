/*
 * Records the arguments of a fixed set of GL entry points into one process-wide list, so tests can
 * compare the calls the engine made with the calls they expect. When the suite is linked with the
 * linker's --wrap option for a function, the engine's calls to it reach the matching __wrap_
 * function. That function appends a GLCall and then forwards to __real_, which is the driver's own
 * entry point. Tests clear the list, act, and then read it whole or filtered by name.
 */
#include "gl_call_log.h"

#include <ostream>

#include "qel/graphics/gl.h"

// A function-local static is built on its first call, whatever order the other translation units'
// static initializers run in. Each wrapper and each test shares this one list.
std::vector<GLCall>& glCallLog() {
    static std::vector<GLCall> log;
    return log;
}

// Copies the matching calls in the order they were recorded. The result is empty when no call has
// that name.
std::vector<GLCall> callsNamed(const std::string& name) {
    std::vector<GLCall> out;
    for (const GLCall& call : glCallLog())
        if (call.name == name)
            out.push_back(call);
    return out;
}

// The separator goes before every argument except the first, so glBindBuffer with arguments 34962
// and 5 prints as "glBindBuffer(34962, 5)".
std::ostream& operator<<(std::ostream& out, const GLCall& call) {
    out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); i++)
        out << (i ? ", " : "") << call.args[i];
    return out << ")";
}

// Recording happens before forwarding, so the log keeps the order in which the calls were issued.
static void record(const char* name, std::vector<uintptr_t> args) { glCallLog().push_back({name, std::move(args)}); }

// Every argument is widened to uintptr_t so one vector can hold them all. A negative GLint such as
// -1 wraps to the largest uintptr_t.
#define U(x) ((uintptr_t)(x))

extern "C" {
// These declarations have C linkage, so their unmangled names match the symbols the linker
// resolves for --wrap.
void __real_glEnableVertexAttribArray(GLuint index);
void __real_glDisableVertexAttribArray(GLuint index);
void __real_glBindBuffer(GLenum target, GLuint buffer);
void __real_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                  const void* pointer);
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void __real_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void __real_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels);
void __real_glUseProgram(GLuint program);

void __wrap_glEnableVertexAttribArray(GLuint index) {
    record("glEnableVertexAttribArray", {U(index)});
    __real_glEnableVertexAttribArray(index);
}
void __wrap_glDisableVertexAttribArray(GLuint index) {
    record("glDisableVertexAttribArray", {U(index)});
    __real_glDisableVertexAttribArray(index);
}
void __wrap_glBindBuffer(GLenum target, GLuint buffer) {
    record("glBindBuffer", {U(target), U(buffer)});
    __real_glBindBuffer(target, buffer);
}
void __wrap_glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                  const void* pointer) {
    // The pointer is recorded as a number, which is the byte offset into the bound buffer that
    // tests compare with.
    record("glVertexAttribPointer", {U(index), U(size), U(type), U(normalized), U(stride), U(pointer)});
    __real_glVertexAttribPointer(index, size, type, normalized, stride, pointer);
}
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    record("glDrawArrays", {U(mode), U(first), U(count)});
    __real_glDrawArrays(mode, first, count);
}
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    record("glDrawElements", {U(mode), U(count), U(type), U(indices)});
    __real_glDrawElements(mode, count, type, indices);
}
void __wrap_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    // Only whether data was given is recorded, as 0 or 1, so expectations do not depend on a
    // memory address.
    record("glBufferData", {U(target), U(size), U(data != nullptr), U(usage)});
    __real_glBufferData(target, size, data, usage);
}
void __wrap_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    record("glBufferSubData", {U(target), U(offset), U(size)});
    __real_glBufferSubData(target, offset, size, data);
}
void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
    // Only the target, level, width and height are recorded, and the format and type are left out.
    record("glTexImage2D", {U(target), U(level), U(width), U(height)});
    __real_glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}
void __wrap_glUseProgram(GLuint program) {
    record("glUseProgram", {U(program)});
    __real_glUseProgram(program);
}
}
