/*
 * Wraps one compiled GL shader of vertex or fragment type. The constructor rejects a bad type or
 * an empty source before any GL object exists. It then sets the source, compiles and keeps the
 * compiler log, and deletes the shader name again if any step throws.
 */
#include "graphics/opengl2.0/opengl20_shader.h"

#include <cstddef>
#include <new>

#include "graphics/opengl2.0/gl_check.h"
#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

static const char* const FILE_TEXT = "qel_library/src/graphics/opengl2.0/opengl20_shader";

OpenGL20Shader::OpenGL20Shader(GLenum type_, String source) : handle(0), type(type_) {
    if (type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER)
        throw Exception("Invalid shader type");
    // Both checks come before glCreateShader, so rejected input leaves no GL object behind.
    if (source.getLength() == 0)
        throw Exception("Source string was empty");
    checkGLError("OpenGL20Shader", FILE_TEXT, __LINE__);
    handle = glCreateShader(type);
    try {
        checkGLError("OpenGL20Shader", FILE_TEXT, __LINE__);
        const char* text = source.getCharString();
        // A null length array makes the GL read the text up to its terminating null.
        glShaderSource(handle, 1, &text, nullptr);
        checkGLError("OpenGL20Shader", FILE_TEXT, __LINE__);
        glCompileShader(handle);
        checkGLError("OpenGL20Shader", FILE_TEXT, __LINE__);

        // The log is read before the status check so it is in hand for the exception message.
        // getInfoLog returns it after a successful compile too.
        infoLog = readInfoLog(handle, glGetShaderiv, glGetShaderInfoLog,
                              "Out of memory when allocating memory for shader info log");
        GLint compiled = GL_FALSE;
        glGetShaderiv(handle, GL_COMPILE_STATUS, &compiled);
        if (compiled == GL_FALSE)
            throw Exception("Shader compile error: \n" + infoLog);
        checkGLError("OpenGL20Shader", FILE_TEXT, __LINE__);
    } catch (...) {
        // The shader never exists, so nobody else could delete the name.
        glDeleteShader(handle);
        throw;
    }
}

OpenGL20Shader::~OpenGL20Shader() {
    glDeleteShader(handle);
    reportGLError("~OpenGL20Shader", FILE_TEXT, __LINE__);
}

String OpenGL20Shader::getClassName() const { return "Shader (OpenGL20Shader)"; }

GLuint OpenGL20Shader::getHandle() const { return handle; }

GLenum OpenGL20Shader::getType() const { return type; }

String OpenGL20Shader::getInfoLog() const { return infoLog; }

} // namespace QELImpl
