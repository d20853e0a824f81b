/*
 * The board's System: its create methods build the evdev mouse, touch panel and console keyboard,
 * with the pointing devices turned by the rotation in the display settings. It holds a reference
 * of its own to the newest device of each kind, which update() pumps and the destructor drops.
 * openPresenter settles the EGL display into egl and picks a KMS, framebuffer-window or copy
 * presenter.
 */
#include "system/olk-linux/olk_linux_system.h"

#include <memory>

#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"
#include "system/display_modules/display_settings.h"
#include "system/display_modules/fbdev/egl_display_quirks.h"
#include "system/display_modules/fbdev/fbdev_window_presenter.h"
#include "system/display_modules/fbdev/framebuffer_copy_presenter.h"
#include "system/display_modules/fbdev/framebuffer_device.h"
#include "system/display_modules/kms/kms_presenter.h"
#include "system/inputdevice_modules/evdev_mouse/olk_linux_mouse.h"
#include "system/inputdevice_modules/evdev_touch/evdev_touch_screen.h"
#include "system/inputdevice_modules/linuxconsole_keyboard/linux_console_keyboard.h"

using namespace QEL;

namespace QEL {
System* create_system_backend() { return new QELImpl::OLKLinuxSystem(); }
} // namespace QEL

namespace QELImpl {

OLKLinuxSystem::OLKLinuxSystem() : mouse(nullptr), keyboard(nullptr), touchScreen(nullptr) {}

// Drops only the system's own references; a device whose caller still holds it stays alive.
OLKLinuxSystem::~OLKLinuxSystem() {
    if (mouse)
        mouse->release();
    if (keyboard)
        keyboard->release();
    if (touchScreen)
        touchScreen->release();
}

String OLKLinuxSystem::getClassName() const { return "System (OLKLinuxSystem)"; }

Context* OLKLinuxSystem::createContext(void*) {
    throw Exception("Can not create context from a window on a window-less system (olk-linux)");
}

Keyboard* OLKLinuxSystem::createKeyboard() { return rememberKeyboard(new LinuxConsoleKeyboard()); }

// Mouse and touch panel move in the picture as it is turned on the screen.
Mouse* OLKLinuxSystem::createMouse(Context* context) {
    const int rotation = displaySettings().rotation;
    OLKLinuxMouse* created = new OLKLinuxMouse(context);
    created->setRotation(rotation);
    return rememberMouse(created);
}

TouchScreen* OLKLinuxSystem::createTouchScreen(Context* context) {
    return rememberTouchScreen(new EvdevTouchScreen(context, displaySettings().rotation));
}

int OLKLinuxSystem::getDisplayRotation() { return displaySettings().rotation; }

// Plain pointers would leave update() pumping devices their owners had
// already released.
template <class T> static T* remember(T*& held, T* created) {
    // Taking the new reference before dropping the old one keeps a device remembered twice alive.
    // Example: a device held only by the system has count 1; addRef makes it 2 and release brings
    // it back to 1, where the reverse order would free it first.
    created->addRef();
    if (held)
        held->release();
    held = created;
    return created;
}

Mouse* OLKLinuxSystem::rememberMouse(OLKLinuxMouse* created) { return remember(mouse, created); }

Keyboard* OLKLinuxSystem::rememberKeyboard(LinuxConsoleKeyboard* created) { return remember(keyboard, created); }

TouchScreen* OLKLinuxSystem::rememberTouchScreen(EvdevTouchScreen* created) { return remember(touchScreen, created); }

void OLKLinuxSystem::update() {
    if (mouse)
        mouse->update();
    if (keyboard)
        keyboard->update();
    if (touchScreen)
        touchScreen->update();
}

Presenter* OLKLinuxSystem::openPresenter(const SurfaceRequest& request, EGLObjects& egl) {
    // DRM/KMS where the settings ask for it or a display card is usable.
    const DisplaySettings& settings = displaySettings();
    // DISPLAY_FBDEV skips KMS; a null from KmsPresenter::open falls through to the fbdev paths.
    if (settings.display != DISPLAY_FBDEV)
        if (Presenter* kms = KmsPresenter::open(request, egl, settings))
            return kms;

    // The board's own display first; an EGL that cannot show the fbdev
    // window record renders offscreen.
    const char* extensions = clientExtensions();
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    // Creating and initializing are tracked apart so the two failures give different errors.
    bool created = display != EGL_NO_DISPLAY;
    bool initialized = false;
    bool fbdevWindows = false;
    if (created) {
        EGLint major, minor;
        initialized = eglInitialize(display, &major, &minor) == EGL_TRUE;
        if (initialized)
            fbdevWindows = displayTakesFbdevWindowRecord(eglQueryString(display, EGL_VENDOR), extensions);
    }
    if (!fbdevWindows) {
        bool offscreenCreated = false;
        EGLDisplay offscreen = openOffscreenDisplay(&offscreenCreated);
        created = created || offscreenCreated;
        if (offscreen != EGL_NO_DISPLAY) {
            // The default display is terminated when the offscreen one replaces it, unless both
            // are the same handle; a returned offscreen display is taken as initialized.
            if (initialized && offscreen != display)
                eglTerminate(display);
            display = offscreen;
            initialized = true;
        }
        // Without an offscreen platform an initialized default display
        // still renders into pbuffers.
    }
    // An offscreen display counts as created even when the default one was not.
    if (!created)
        throw Exception("Unable to create EGL display");
    if (!initialized)
        throw Exception("Unable to initialize EGL");
    egl.display = display;

    std::unique_ptr<FramebufferDevice> framebuffer;
    unsigned depth = request.bufferDepth;
    // A depth of 0 means the framebuffer's own bits per pixel, so only then is the device opened;
    // with a nonzero depth the copy presenter gets no device and present only swaps.
    if (depth == 0) {
        framebuffer.reset(new FramebufferDevice());
        depth = framebuffer->getBitsPerPixel();
    }
    if (fbdevWindows)
        return new FbdevWindowPresenter(request, depth, framebuffer ? framebuffer->getVisibleSize() : SurfaceSize{0, 0});
    return new FramebufferCopyPresenter(request, depth, std::move(framebuffer));
}

} // namespace QELImpl
