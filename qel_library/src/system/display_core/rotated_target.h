#ifndef QELIMPL_ROTATED_TARGET_H
#define QELIMPL_ROTATED_TARGET_H

#include "qel/graphics/gl.h"
#include "qel/graphics/shader.h"
#include "qel/templates/ref.h"
#include "system/display_core/presenter.h"

namespace QELImpl {

// The frames of a picture turned on its screen where the presenter does not
// turn them itself. The program draws, unaware, into a framebuffer object
// of its own size (an RGBA texture and a 16-bit depth buffer, as the
// context's configuration has), bound from the start; each presented frame
// is drawn turned onto the surface, framebuffer 0, in one pass. The engine
// never binds framebuffers itself; a program that binds framebuffer 0 to
// draw on the screen must bind the one GL_FRAMEBUFFER_BINDING reported at
// the start instead. Multisampling does not reach the framebuffer object.
class RotatedTarget {
public:
    // On the context just made current (its bindings still GL's defaults):
    // makes the framebuffer object for a surface of screen's size, binds it
    // and sets the viewport and scissor box to its size. Throws Exception
    // naming the size when the GL cannot make it.
    RotatedTarget(int rotation, SurfaceSize screen);
    // While the context is still current.
    ~RotatedTarget();
    RotatedTarget(const RotatedTarget&) = delete;
    RotatedTarget& operator=(const RotatedTarget&) = delete;

    // The program's size: the screen's turned.
    SurfaceSize getSize() const { return size; }
    // Draws the frame turned onto framebuffer 0 and binds the framebuffer
    // object again. Every other piece of GL state it changes is put back:
    // the program, viewport, colour mask, the texture of unit 0 and the
    // active unit, the array buffer, its vertex attribute array and the
    // blend, depth, cull, scissor, stencil and sample-coverage enables.
    void draw();
    // The program's last frame (getSize(), 4 bytes a pixel, top row first);
    // the framebuffer binding is put back.
    void readFrame(unsigned char* rgba);

private:
    void release();

    SurfaceSize screen;
    SurfaceSize size;
    GLuint framebuffer = 0;
    GLuint texture = 0;
    GLuint depth = 0;
    GLuint corners = 0;
    QEL::Ref<QEL::Program> program;
    GLint cornerLocation = -1;
};

} // namespace QELImpl

#endif
