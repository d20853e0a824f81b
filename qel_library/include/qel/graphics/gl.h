#ifndef QEL_GRAPHICS_GL_H
#define QEL_GRAPHICS_GL_H

// The OpenGL ES 2.0 API with the extension enumerants the engine uses
// (GL_ETC1_RGB8_OES).
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#endif
