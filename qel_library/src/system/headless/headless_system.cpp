/*
 * Provides the headless backend: a system with no windows or input devices whose presenter renders
 * offscreen into an EGL pbuffer. Every window and input method throws, and update does nothing.
 */
#include "system/headless/headless_system.h"

#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"
#include "qel/system/input_device.h"
#include "system/headless/pbuffer_presenter.h"

using namespace QEL;

namespace QEL {
System* create_system_backend() { return new QELImpl::HeadlessSystem(); }
} // namespace QEL

namespace QELImpl {

String HeadlessSystem::getClassName() const { return "System (HeadlessSystem)"; }

Context* HeadlessSystem::createContext(void*) {
    throw Exception("Can not create context from a window on a window-less system (headless)");
}

Keyboard* HeadlessSystem::createKeyboard() { throw Exception("No keyboard on a headless system"); }

Mouse* HeadlessSystem::createMouse(Context*) { throw Exception("No mouse on a headless system"); }

TouchScreen* HeadlessSystem::createTouchScreen(Context*) { throw Exception("No touch screen on a headless system"); }

void HeadlessSystem::update() {}

Presenter* HeadlessSystem::openPresenter(const SurfaceRequest& request, EGLObjects& egl) {
    bool created = false;
    egl.display = openOffscreenDisplay(&created);
    // created separates a display that failed to initialize from no display at all, so the message
    // names the step that failed.
    if (egl.display == EGL_NO_DISPLAY)
        throw Exception(created ? "Unable to initialize EGL" : "Unable to create EGL display");
    // A requested depth of 0 becomes 32 bits per pixel.
    return new PbufferPresenter(request, request.bufferDepth ? request.bufferDepth : 32);
}

} // namespace QELImpl
