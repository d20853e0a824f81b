#ifndef QEL_BENCH_GL_REPLAY_H
#define QEL_BENCH_GL_REPLAY_H

// Frames recorded call by call on their way to the driver (the tests' GL
// call recorder) and replayed as raw OpenGL ES calls: the benchmarks' "what
// the same frame costs without the engine".

#include <string>
#include <vector>

#include "gl_call_recorder.h"

namespace GLReplay {

enum Kind {
    USE_PROGRAM,
    UNIFORM_1I,
    UNIFORM_1FV,
    UNIFORM_2FV,
    UNIFORM_3FV,
    UNIFORM_4FV,
    UNIFORM_MATRIX_4FV,
    ACTIVE_TEXTURE,
    BIND_TEXTURE,
    BIND_BUFFER,
    ENABLE_ARRAY,
    DISABLE_ARRAY,
    ATTRIB_POINTER,
    DRAW_ELEMENTS,
    DRAW_ARRAYS,
    ENABLE,
    DISABLE,
    BLEND_FUNC,
    DEPTH_MASK,
    CLEAR
};

struct Call {
    Kind kind;
    GLint a, b, c, d, e;
    const void* pointer; // attribute offsets and client-memory indices
    std::vector<float> values;
};

const struct {
    const char* name;
    Kind kind;
} KINDS[] = {{"glUseProgram", USE_PROGRAM},
             {"glUniform1i", UNIFORM_1I},
             {"glUniform1fv", UNIFORM_1FV},
             {"glUniform2fv", UNIFORM_2FV},
             {"glUniform3fv", UNIFORM_3FV},
             {"glUniform4fv", UNIFORM_4FV},
             {"glUniformMatrix4fv", UNIFORM_MATRIX_4FV},
             {"glActiveTexture", ACTIVE_TEXTURE},
             {"glBindTexture", BIND_TEXTURE},
             {"glBindBuffer", BIND_BUFFER},
             {"glEnableVertexAttribArray", ENABLE_ARRAY},
             {"glDisableVertexAttribArray", DISABLE_ARRAY},
             {"glVertexAttribPointer", ATTRIB_POINTER},
             {"glDrawElements", DRAW_ELEMENTS},
             {"glDrawArrays", DRAW_ARRAYS},
             {"glEnable", ENABLE},
             {"glDisable", DISABLE},
             {"glBlendFunc", BLEND_FUNC},
             {"glDepthMask", DEPTH_MASK},
             {"glClear", CLEAR}};

// The recorded calls of one frame in the form the replay switches on. A
// call the replay does not know is named in error: the raw frame would
// otherwise do less than the engine's.
inline bool compact(const std::vector<GLCall>& recorded, std::vector<Call>& out, std::string& unknown) {
    for (const GLCall& call : recorded) {
        // A query changes nothing the frame draws.
        if (call.name == "glGetUniformLocation")
            continue;
        const Kind* kind = nullptr;
        for (const auto& k : KINDS)
            if (call.name == k.name)
                kind = &k.kind;
        if (!kind) {
            unknown = call.name;
            return false;
        }
        GLint v[5] = {0, 0, 0, 0, 0};
        for (size_t i = 0; i < call.args.size() && i < 5; i++)
            v[i] = (GLint)call.args[i];
        const void* pointer = nullptr;
        if (*kind == ATTRIB_POINTER)
            pointer = reinterpret_cast<const void*>(call.args[5]);
        if (*kind == DRAW_ELEMENTS) {
            pointer = reinterpret_cast<const void*>(call.args[3]);
            v[3] = 0;
        }
        out.push_back(Call{*kind, v[0], v[1], v[2], v[3], v[4], pointer, call.values});
    }
    return true;
}

// The raw program: every recorded call, straight to the driver.
inline void replay(const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        switch (c.kind) {
        case USE_PROGRAM: __real_glUseProgram((GLuint)c.a); break;
        case UNIFORM_1I: __real_glUniform1i(c.a, c.b); break;
        case UNIFORM_1FV: __real_glUniform1fv(c.a, c.b, c.values.data()); break;
        case UNIFORM_2FV: __real_glUniform2fv(c.a, c.b, c.values.data()); break;
        case UNIFORM_3FV: __real_glUniform3fv(c.a, c.b, c.values.data()); break;
        case UNIFORM_4FV: __real_glUniform4fv(c.a, c.b, c.values.data()); break;
        case UNIFORM_MATRIX_4FV: __real_glUniformMatrix4fv(c.a, c.b, (GLboolean)c.c, c.values.data()); break;
        case ACTIVE_TEXTURE: __real_glActiveTexture((GLenum)c.a); break;
        case BIND_TEXTURE: __real_glBindTexture((GLenum)c.a, (GLuint)c.b); break;
        case BIND_BUFFER: __real_glBindBuffer((GLenum)c.a, (GLuint)c.b); break;
        case ENABLE_ARRAY: __real_glEnableVertexAttribArray((GLuint)c.a); break;
        case DISABLE_ARRAY: __real_glDisableVertexAttribArray((GLuint)c.a); break;
        case ATTRIB_POINTER:
            __real_glVertexAttribPointer((GLuint)c.a, c.b, (GLenum)c.c, (GLboolean)c.d, c.e, c.pointer);
            break;
        case DRAW_ELEMENTS: __real_glDrawElements((GLenum)c.a, c.b, (GLenum)c.c, c.pointer); break;
        case DRAW_ARRAYS: __real_glDrawArrays((GLenum)c.a, c.b, c.c); break;
        case ENABLE: __real_glEnable((GLenum)c.a); break;
        case DISABLE: __real_glDisable((GLenum)c.a); break;
        case BLEND_FUNC: __real_glBlendFunc((GLenum)c.a, (GLenum)c.b); break;
        case DEPTH_MASK: __real_glDepthMask((GLboolean)c.a); break;
        case CLEAR: __real_glClear((GLbitfield)c.a); break;
        }
    }
}

} // namespace GLReplay

#endif
