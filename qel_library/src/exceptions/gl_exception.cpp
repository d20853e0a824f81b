/*
 * GLException records a GL error code together with the place it was raised. getMessage puts the
 * error's name above the base message when the code is one of the known GL errors, and otherwise
 * reports it as an unknown decimal code.
 */
#include "qel/exceptions/gl_exception.h"

namespace QEL {

namespace {

// Maps the standard GL error enums to their names and returns null for any other code, which the
// callers then show in decimal.
const char* nameOfGLError(unsigned int code) {
    switch (code) {
    case 0:
        return "GL_NO_ERROR";
    case 0x500:
        return "GL_INVALID_ENUM";
    case 0x501:
        return "GL_INVALID_VALUE";
    case 0x502:
        return "GL_INVALID_OPERATION";
    case 0x505:
        return "GL_OUT_OF_MEMORY";
    case 0x506:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
        return nullptr;
    }
}

String decimal(unsigned int code) { return String((int)code); }

} // namespace

GLException::GLException(unsigned int code, String function, String file, int line)
    : Exception("GL-error occured: " + decimal(code), function, file, line), errorCode(code) {}

unsigned int GLException::getGLError() const { return errorCode; }

String GLException::getGLErrorString() const {
    const char* name = nameOfGLError(errorCode);
    return name ? String(name) : decimal(errorCode);
}

// For an unknown code the function, file and line text of the base message is left out, and only
// the number is reported.
String GLException::getMessage() const {
    const char* name = nameOfGLError(errorCode);
    if (!name)
        return "GL error: unknown error code: " + decimal(errorCode);
    return "GL error: " + String(name) + "\n" + message;
}

} // namespace QEL
