#ifndef QEL_TEST_GL_CALL_RECORDER_H
#define QEL_TEST_GL_CALL_RECORDER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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
//   glTexImage2D (target, level, width, height, format)
//   glCompressedTexImage2D (target, level, width, height, internal format)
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
    // Name and arguments; the values are compared by the tests that need them.
    bool operator==(const GLCall& o) const { return name == o.name && args == o.args; }
};

std::vector<GLCall>& glCallLog();
// On from the start.
void setGLCallRecording(bool on);

// Recorded calls of one name.
std::vector<GLCall> callsNamed(const std::string& name);

std::ostream& operator<<(std::ostream& out, const GLCall& call);

#endif
