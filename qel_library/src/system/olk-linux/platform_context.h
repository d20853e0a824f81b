#ifndef QELIMPL_PLATFORM_CONTEXT_H
#define QELIMPL_PLATFORM_CONTEXT_H

#include <EGL/egl.h>

#include "qel/graphics/context.h"
#include "qel/system/system.h"

namespace QELImpl {

// The display half of the rendering context: EGL display, configuration,
// surface and context, made current at construction, presented by update().
// Each backend library supplies its own implementation of this class;
// OpenGL20Context derives from it and supplies the drawing half.
class PlatformContext : public QEL::Context {
public:
    PlatformContext(unsigned width, unsigned height, unsigned bufferDepth, QEL::System* system);
    explicit PlatformContext(void* window);
    ~PlatformContext() override;

    QEL::String getClassName() const override;
    void makeCurrent() override;
    void* getDisplay() override;
    void* getWindow() override;
    unsigned getWidth() const override;
    unsigned getHeight() const override;
    bool update() override;
    void setWindowStyle(bool a, bool b) override;

    // State a backend keeps beside the EGL objects (offscreen frame copy,
    // framebuffer mapping); defined by the backend.
    struct BackendState;

protected:
    unsigned width;
    unsigned height;
    NativeWindowType window;
    EGLSurface surface;
    EGLContext context;
    EGLDisplay display;
    QEL::System* system;
    BackendState* backend;
};

} // namespace QELImpl

#endif
