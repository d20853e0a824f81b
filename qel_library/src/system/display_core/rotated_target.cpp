// The engine's turn of a picture whose presenter shows it as drawn.

#include "system/display_core/rotated_target.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "graphics/opengl2.0/opengl20_program.h"
#include "graphics/opengl2.0/opengl20_shader.h"
#include "qel/exceptions/exception.h"
#include "qel/graphics/gl_check.h"
#include "system/display_core/display_rotation.h"

using namespace QEL;

namespace QELImpl {

namespace {

// Passed with the function name and line to checkGLError and reportGLError.
const char* const FILE_TEXT = "qel_library/src/system/display_core/rotated_target";

// Each corner of the surface: its clip-space place (xy) and where it finds
// the picture in the texture (zw).
const char* const kVertexShader = "attribute vec4 corner;\n"
                                  "varying vec2 picture;\n"
                                  "void main() {\n"
                                  "    picture = corner.zw;\n"
                                  "    gl_Position = vec4(corner.xy, 0.0, 1.0);\n"
                                  "}\n";
// Past 1024 pixels a side mediump floats no longer tell neighbouring
// texels apart.
const char* const kFragmentShader = "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
                                    "precision highp float;\n"
                                    "#else\n"
                                    "precision mediump float;\n"
                                    "#endif\n"
                                    "uniform sampler2D frame;\n"
                                    "varying vec2 picture;\n"
                                    "void main() {\n"
                                    "    gl_FragColor = vec4(texture2D(frame, picture).rgb, 1.0);\n"
                                    "}\n";

// What would make the pass anything but a copy of each texel.
const GLenum kCapabilities[] = {GL_BLEND,        GL_DEPTH_TEST,      GL_CULL_FACE,
                                GL_SCISSOR_TEST, GL_STENCIL_TEST,    GL_SAMPLE_ALPHA_TO_COVERAGE,
                                GL_SAMPLE_COVERAGE};
// Computed from the list, so a capability added there is also saved, disabled and restored by
// PassState and draw().
const size_t kCapabilityCount = sizeof kCapabilities / sizeof kCapabilities[0];

// The GL state the pass changes, read before it and put back after it.
class PassState {
public:
    // Reads every piece of state draw() changes, before it changes any. Unit 0 is made active here
    // because GL_TEXTURE_BINDING_2D reports the active unit's texture, and the pass binds on unit
    // 0; restore() selects the saved unit again only after rebinding it.
    explicit PassState(GLuint location) : location(location) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        for (size_t i = 0; i < kCapabilityCount; i++)
            enabled[i] = glIsEnabled(kCapabilities[i]);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        // The array state is read at the location the pass uses, which the program's own draws may
        // have set up; its buffer is kept apart from GL_ARRAY_BUFFER_BINDING, as the two can
        // differ.
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attribute.enabled);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &attribute.buffer);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &attribute.size);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &attribute.type);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &attribute.normalized);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &attribute.stride);
        glGetVertexAttribPointerv(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &attribute.pointer);
    }

    // Order matters: the attribute's own buffer is bound before glVertexAttribPointer so the saved
    // pointer is recorded against it, and only afterwards is the saved GL_ARRAY_BUFFER binding put
    // back.
    void restore() const {
        glBindBuffer(GL_ARRAY_BUFFER, (GLuint)attribute.buffer);
        glVertexAttribPointer(location, attribute.size, (GLenum)attribute.type, (GLboolean)attribute.normalized,
                              attribute.stride, attribute.pointer);
        // draw() enabled the array, so it needs disabling only where it was off before.
        if (!attribute.enabled)
            glDisableVertexAttribArray(location);
        glBindBuffer(GL_ARRAY_BUFFER, (GLuint)arrayBuffer);
        glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
        glActiveTexture((GLenum)activeTexture);
        // draw() disabled all of them, so only those that were on are enabled again.
        for (size_t i = 0; i < kCapabilityCount; i++)
            if (enabled[i])
                glEnable(kCapabilities[i]);
        glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glUseProgram((GLuint)program);
    }

private:
    GLuint location;
    GLint program = 0;
    GLint viewport[4] = {};
    GLboolean colorMask[4] = {};
    GLboolean enabled[kCapabilityCount] = {};
    GLint activeTexture = GL_TEXTURE0;
    GLint texture = 0;
    GLint arrayBuffer = 0;
    struct {
        // These defaults match GL's initial values for an attribute array: size 4, GL_FLOAT, not
        // normalized, stride 0, no pointer.
        GLint enabled = 0, buffer = 0, size = 4, type = GL_FLOAT, normalized = 0, stride = 0;
        void* pointer = nullptr;
    } attribute;
};

// The message of each exception the constructor throws. size is the program's size, so an 800x600
// screen at 90 degrees reads "Unable to make the 600x800 framebuffer ... turned 90 degrees
// (QEL_DISPLAY_ROTATION): " followed by the reason.
std::string refusal(SurfaceSize size, int rotation, const std::string& reason) {
    return "Unable to make the " + std::to_string(size.width) + "x" + std::to_string(size.height) +
           " framebuffer that the picture is drawn into before it is turned " + std::to_string(rotation) +
           " degrees (QEL_DISPLAY_ROTATION): " + reason;
}

} // namespace

// An 800x600 screen at 90 degrees gives the program 600x800; screen keeps the surface size that
// draw() sets the viewport to. All set-up runs in one try so that any throw, from the shader
// compile on, frees what was already made.
RotatedTarget::RotatedTarget(int rotation, SurfaceSize screenSize)
    : screen(screenSize), size(turnSize(screenSize, rotation)) {
    try {
        Ref<Shader> vertex = Ref<Shader>::adopt(new OpenGL20Shader(GL_VERTEX_SHADER, kVertexShader));
        Ref<Shader> fragment = Ref<Shader>::adopt(new OpenGL20Shader(GL_FRAGMENT_SHADER, kFragmentShader));
        program = Ref<Program>::adopt(new OpenGL20Program(vertex, fragment));
        // Kept for draw() and for PassState, which saves and restores the array at this same
        // location.
        cornerLocation = glGetAttribLocation(program->getHandle(), "corner");

        // A strip over the whole surface: top left, bottom left, top right,
        // bottom right. The texture holds the picture bottom row first, as
        // GL drew it.
        const vec2 places[4] = {vec2(0, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1)};
        // Four corners of four floats, xy then zw, read as one vec4 attribute with stride 0 in
        // draw().
        float vertices[16];
        for (int i = 0; i < 4; i++) {
            const vec2 picture = rotateNormalized(rotation, places[i]);
            // places count y downwards, so clip y is 1 - 2y and the top left (0,0) lands at
            // (-1,1). The texture y is flipped the same way because the texture's first row is the
            // picture's bottom one.
            const float corner[4] = {2 * places[i].x - 1, 1 - 2 * places[i].y, picture.x, 1 - picture.y};
            std::copy(corner, corner + 4, vertices + 4 * i);
        }
        glGenBuffers(1, &corners);
        glBindBuffer(GL_ARRAY_BUFFER, corners);
        glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        checkGLError("RotatedTarget", FILE_TEXT, __LINE__);

        // Past the GL's limits the texture would fail with a bare error
        // code; the message says why.
        GLint textureLimit = 0, renderbufferLimit = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferLimit);
        // The smaller limit bounds both attachments, and a negative or unanswered query counts as
        // 0. With limits 4096 and 2048, for example, a 2400x1080 program is refused.
        const unsigned limit = (unsigned)std::max(0, std::min(textureLimit, renderbufferLimit));
        if (std::max(size.width, size.height) > limit)
            throw Exception(
                refusal(size, rotation, "this GL makes them at most " + std::to_string(limit) + " pixels a side")
                    .c_str());
        // Nearest filtering with edge clamping and no mipmaps: the pass copies texels one to one,
        // and this also keeps sizes that are not powers of two complete on OpenGL ES 2.0.
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Storage only, with no data; the first frame is cleared below.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, (GLsizei)size.width, (GLsizei)size.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, (GLsizei)size.width, (GLsizei)size.height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        checkGLError("RotatedTarget", FILE_TEXT, __LINE__);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            char code[16];
            // GL gives only a status code, so it is printed in hex.
            snprintf(code, sizeof code, "0x%04X", status);
            throw Exception(refusal(size, rotation, std::string("the GL finds it incomplete (") + code + ")").c_str());
        }
        // The program starts as on a surface of its own size: GL set the
        // viewport and scissor box to the screen's when the context was
        // first made current, and the first frame starts cleared.
        glViewport(0, 0, (GLsizei)size.width, (GLsizei)size.height);
        glScissor(0, 0, (GLsizei)size.width, (GLsizei)size.height);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        checkGLError("RotatedTarget", FILE_TEXT, __LINE__);
    } catch (...) {
        // Names not yet made are still 0, which GL's delete calls ignore, so release() frees
        // exactly what exists.
        release();
        throw;
    }
}

RotatedTarget::~RotatedTarget() {
    // release() leaves framebuffer 0 bound, so the context draws to its surface again.
    release();
    reportGLError("~RotatedTarget", FILE_TEXT, __LINE__);
}

void RotatedTarget::release() {
    // Deleting the bound framebuffer binds framebuffer 0.
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &corners);
    // Zeroed so that a repeated release() deletes nothing further.
    framebuffer = depth = texture = corners = 0;
    program = Ref<Program>();
}

void RotatedTarget::draw() {
    // Saved before anything changes. The object's texture is sampled while framebuffer 0 is the
    // target; left bound, the pass would read from and write to the same texture.
    const PassState saved((GLuint)cornerLocation);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The surface's size, not the program's: at 90 or 270 degrees these differ (600x800 drawn,
    // 800x600 shown).
    glViewport(0, 0, (GLsizei)screen.width, (GLsizei)screen.height);
    // Any of these would spoil the copy. A scissor box still at the program's size, for example,
    // would clip the turned frame.
    for (GLenum capability : kCapabilities)
        glDisable(capability);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(program->getHandle());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindBuffer(GL_ARRAY_BUFFER, corners);
    glEnableVertexAttribArray((GLuint)cornerLocation);
    glVertexAttribPointer((GLuint)cornerLocation, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // State goes back before the object is bound again, so the program's next frame is drawn into
    // it with its own viewport and bindings.
    saved.restore();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // No error check here: an error the program left pending is its own to
    // read, and would throw from update() on a turned display only.
}

// Reads the framebuffer object whatever is bound, so it returns the program's unturned picture at
// getSize(), then puts back the caller's binding.
void RotatedTarget::readFrame(unsigned char* rgba) {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    readPixelsTopFirst(size, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)bound);
}

} // namespace QELImpl
