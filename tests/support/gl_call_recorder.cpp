#include "gl_call_recorder.h"

#include "qel/graphics/gl.h"

namespace {

bool recording = true;

void record(const char* name, std::vector<uintptr_t> args, const GLfloat* values = nullptr, size_t count = 0) {
    if (recording)
        glCallLog().push_back({name, std::move(args), std::vector<float>(values, values + count)});
}

} // namespace

std::vector<GLCall>& glCallLog() {
    static std::vector<GLCall> log;
    return log;
}

void setGLCallRecording(bool on) { recording = on; }

std::vector<GLCall> callsNamed(const std::string& name) {
    std::vector<GLCall> out;
    for (const GLCall& call : glCallLog())
        if (call.name == name)
            out.push_back(call);
    return out;
}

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

#define U(x) ((uintptr_t)(x))

extern "C" {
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
void __real_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei imageSize, const void* data);
void __real_glCompileShader(GLuint shader);
void __real_glUseProgram(GLuint program);
void __real_glUniform1i(GLint location, GLint value);
void __real_glUniform1fv(GLint location, GLsizei count, const GLfloat* v);
void __real_glUniform2fv(GLint location, GLsizei count, const GLfloat* v);
void __real_glUniform3fv(GLint location, GLsizei count, const GLfloat* v);
void __real_glUniform4fv(GLint location, GLsizei count, const GLfloat* v);
void __real_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* v);
void __real_glActiveTexture(GLenum unit);
void __real_glBindTexture(GLenum target, GLuint texture);
void __real_glEnable(GLenum capability);
void __real_glDisable(GLenum capability);
void __real_glBlendFunc(GLenum source, GLenum destination);
void __real_glDepthMask(GLboolean flag);
void __real_glClear(GLbitfield mask);
GLint __real_glGetUniformLocation(GLuint program, const GLchar* name);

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
    record("glBufferData", {U(target), U(size), U(data != nullptr), U(usage)});
    __real_glBufferData(target, size, data, usage);
}
void __wrap_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    record("glBufferSubData", {U(target), U(offset), U(size)});
    __real_glBufferSubData(target, offset, size, data);
}
void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
    record("glTexImage2D", {U(target), U(level), U(width), U(height), U(format)});
    __real_glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}
void __wrap_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei imageSize, const void* data) {
    record("glCompressedTexImage2D", {U(target), U(level), U(width), U(height), U(internalformat)});
    __real_glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
}
void __wrap_glCompileShader(GLuint shader) {
    record("glCompileShader", {U(shader)});
    __real_glCompileShader(shader);
}
void __wrap_glUseProgram(GLuint program) {
    record("glUseProgram", {U(program)});
    __real_glUseProgram(program);
}
void __wrap_glUniform1i(GLint location, GLint value) {
    record("glUniform1i", {U(location), U(value)});
    __real_glUniform1i(location, value);
}
void __wrap_glUniform1fv(GLint location, GLsizei count, const GLfloat* v) {
    record("glUniform1fv", {U(location), U(count)}, v, (size_t)count);
    __real_glUniform1fv(location, count, v);
}
void __wrap_glUniform2fv(GLint location, GLsizei count, const GLfloat* v) {
    record("glUniform2fv", {U(location), U(count)}, v, (size_t)count * 2);
    __real_glUniform2fv(location, count, v);
}
void __wrap_glUniform3fv(GLint location, GLsizei count, const GLfloat* v) {
    record("glUniform3fv", {U(location), U(count)}, v, (size_t)count * 3);
    __real_glUniform3fv(location, count, v);
}
void __wrap_glUniform4fv(GLint location, GLsizei count, const GLfloat* v) {
    record("glUniform4fv", {U(location), U(count)}, v, (size_t)count * 4);
    __real_glUniform4fv(location, count, v);
}
void __wrap_glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* v) {
    record("glUniformMatrix4fv", {U(location), U(count), U(transpose)}, v, (size_t)count * 16);
    __real_glUniformMatrix4fv(location, count, transpose, v);
}
void __wrap_glActiveTexture(GLenum unit) {
    record("glActiveTexture", {U(unit)});
    __real_glActiveTexture(unit);
}
void __wrap_glBindTexture(GLenum target, GLuint texture) {
    record("glBindTexture", {U(target), U(texture)});
    __real_glBindTexture(target, texture);
}
void __wrap_glEnable(GLenum capability) {
    record("glEnable", {U(capability)});
    __real_glEnable(capability);
}
void __wrap_glDisable(GLenum capability) {
    record("glDisable", {U(capability)});
    __real_glDisable(capability);
}
void __wrap_glBlendFunc(GLenum source, GLenum destination) {
    record("glBlendFunc", {U(source), U(destination)});
    __real_glBlendFunc(source, destination);
}
void __wrap_glDepthMask(GLboolean flag) {
    record("glDepthMask", {U(flag)});
    __real_glDepthMask(flag);
}
void __wrap_glClear(GLbitfield mask) {
    record("glClear", {U(mask)});
    __real_glClear(mask);
}
GLint __wrap_glGetUniformLocation(GLuint program, const GLchar* name) {
    record("glGetUniformLocation", {U(program)});
    return __real_glGetUniformLocation(program, name);
}
}
