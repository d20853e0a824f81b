#ifndef QEL_TEST_GL_FIXTURE_PROGRAMS_H
#define QEL_TEST_GL_FIXTURE_PROGRAMS_H

#include "qel/graphics/context.h"

// Shader sources the GL suites share.
namespace glsl {

// POSITION (xy) and COLOR (rgb) straight through.
const char* const COLOR_VS = "attribute vec4 POSITION;\n"
                             "attribute vec4 COLOR;\n"
                             "varying vec4 color;\n"
                             "void main() { gl_Position = POSITION; color = COLOR; }\n";
const char* const COLOR_FS = "precision mediump float;\n"
                             "varying vec4 color;\n"
                             "void main() { gl_FragColor = color; }\n";

// One colour, no varyings: links with any vertex shader.
const char* const WHITE_FS = "void main() { gl_FragColor = vec4(1.0); }\n";

} // namespace glsl

// Compiles and links the two sources; the caller owns the program.
inline QEL::Program* makeProgram(QEL::Context* context, const char* vs, const char* fs) {
    QEL::Shader* vertex = context->createShader(GL_VERTEX_SHADER, vs);
    QEL::Shader* fragment = nullptr;
    try {
        fragment = context->createShader(GL_FRAGMENT_SHADER, fs);
        QEL::Program* program = context->createProgram(vertex, fragment);
        vertex->release();
        fragment->release();
        return program;
    } catch (...) {
        vertex->release();
        if (fragment)
            fragment->release();
        throw;
    }
}

#endif
