#ifndef QEL_TEST_GL_CALL_RECORDER_H
#define QEL_TEST_GL_CALL_RECORDER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "qel/graphics/gl.h"

// GL calls as they reach the driver. A program linked with
// qel_record_gl_calls() (GLCallRecorder.cmake) wraps each entry point of
// QEL_RECORDED_GL_CALLS with -Wl,--wrap; every wrapper records its call
// here while recording is on, then forwards it to the real driver.
//
// Arguments are kept as integers, in the call's order, except where a
// pointer's value says nothing: glBufferData keeps only whether data was
// given, glBufferSubData and the texture uploads leave their pixels out.
// Per call (args):
//   glEnableVertexAttribArray, glDisableVertexAttribArray (index)
//   glBindBuffer (target, buffer)     glVertexAttribPointer (index, size, type, normalized, stride, pointer)
//   glDrawArrays (mode, first, count) glDrawElements (mode, count, type, indices)
//   glBufferData (target, size, data given, usage)  glBufferSubData (target, offset, size)
//   glTexImage2D (target, level, width, height, format, type)
//   glCompressedTexImage2D (target, level, width, height, internal format, image size)
//   glCompileShader (shader)          glUseProgram (program)
//   glUniform1i (location, value)     glUniform[1234]fv, glUniformMatrix4fv (location, count[, transpose])
//                                     with the floats in values
//   glActiveTexture (unit)            glBindTexture (target, texture)
//   glEnable, glDisable (capability)  glBlendFunc (source, destination)
//   glDepthMask (flag)                glClear (mask)
//   glGetUniformLocation (program)
struct GLCall {
    std::string name;
    std::vector<uintptr_t> args;
    std::vector<float> values = {};
    // What an upload (glBufferData, glTexImage2D, glCompressedTexImage2D)
    // carried, while setGLCallBytesKept is on.
    std::vector<unsigned char> bytes = {};
    // Name and arguments; the values are compared by the tests that need them.
    bool operator==(const GLCall& o) const { return name == o.name && args == o.args; }
};

std::vector<GLCall>& glCallLog();
// On from the start.
void setGLCallRecording(bool on);
// Off from the start: uploads keep their bytes (for programs that replay
// what was recorded).
void setGLCallBytesKept(bool on);

// Recorded calls of one name.
std::vector<GLCall> callsNamed(const std::string& name);

std::ostream& operator<<(std::ostream& out, const GLCall& call);

// The driver's own entry points, for programs that replay recorded calls
// without recording them again.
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

}

#endif
