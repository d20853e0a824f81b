// Display half of the rendering context, shared by every backend.

#include "system/display_core/platform_context.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <vector>

#include "qel/exceptions/exception.h"
#include "system/display_core/platform_system.h"
#include "system/display_core/sample_setting.h"

using namespace QEL;

namespace QELImpl {

// A zero width or height takes the screen's value. For example, a request of {0, 600} with a
// screen of {1920, 1080} gives {1920, 600}.
SurfaceSize decideSurfaceSize(const SurfaceRequest& request, SurfaceSize screen) {
    return SurfaceSize{request.width ? request.width : screen.width, request.height ? request.height : screen.height};
}

// Only quarter turns swap the axes; for example, 800x480 at 90 gives 480x800, while 180 leaves it
// unchanged.
SurfaceSize turnSize(SurfaceSize size, int rotation) {
    return rotation == 90 || rotation == 270 ? SurfaceSize{size.height, size.width} : size;
}

void readPixelsTopFirst(SurfaceSize size, unsigned char* rgba) {
    // The pack alignment is saved, set to 1 so that rows are packed at exactly width*4 bytes, and
    // restored afterwards. rgba must hold width*height*4 bytes.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, (GLsizei)size.width, (GLsizei)size.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const size_t stride = (size_t)size.width * 4;
    std::vector<unsigned char> row(stride);
    // GL returns the bottom row first, so rows y and height-1-y are swapped through a scratch row.
    // With an odd height the middle row stays in place.
    for (unsigned y = 0; y < size.height / 2; y++) {
        unsigned char* top = rgba + y * stride;
        unsigned char* bottom = rgba + (size.height - 1 - y) * stride;
        std::copy(top, top + stride, row.begin());
        std::copy(bottom, bottom + stride, top);
        std::copy(row.begin(), row.end(), bottom);
    }
}

bool Presenter::readFrame(unsigned char* rgba) {
    // Only pbuffer surfaces are read back here; any other surface type reports false without
    // touching rgba.
    if (getSurfaceType() != EGL_PBUFFER_BIT)
        return false;
    readPixelsTopFirst(getSize(), rgba);
    return true;
}

PlatformContext::PlatformContext(unsigned w, unsigned h, unsigned bufferDepth, System* sys)
    : width(w), height(h), window(new NativeWindowRecord{(uint16_t)w, (uint16_t)h}), system(sys),
      platform(dynamic_cast<PlatformSystem*>(sys)), cpuAtLastRecord(QEL::processCpuSeconds()) {
    if (!platform)
        throw Exception("Unable to create EGL display");
    // The program asks in its own orientation; the screen is asked for
    // turned, the window record too.
    const int rotation = platform->getDisplayRotation();
    // For example, a program asking for 800x480 with rotation 90 has its screen surface and window
    // record asked for as 480x800.
    const SurfaceSize screen = turnSize(SurfaceSize{w, h}, rotation);
    *window = NativeWindowRecord{(uint16_t)screen.width, (uint16_t)screen.height};
    presenter.reset(platform->openPresenter(SurfaceRequest{screen.width, screen.height, bufferDepth}, egl));
    // When the presenter cannot turn frames itself, the picture is drawn into a RotatedTarget and
    // copied, turned, onto the surface.
    const bool turnedHere = rotation != 0 && !presenter->turnsFrames(rotation);
    eglBindAPI(EGL_OPENGL_ES_API);

    // The depth buffer is asked for because the engine depth-tests its
    // scenes; configurations without one would draw hidden faces. A picture
    // turned here is drawn into a framebuffer object, and the surface only
    // receives its copy: samples there would cost memory for nothing.
    const EGLint samples = sampleSetting();
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_BUFFER_SIZE,
                                       (EGLint)presenter->getBufferDepth(),
                                       EGL_SAMPLES,
                                       turnedHere ? 0 : samples,
                                       EGL_DEPTH_SIZE,
                                       16,
                                       EGL_SURFACE_TYPE,
                                       presenter->getSurfaceType(),
                                       EGL_NONE};
    EGLint found = 0;
    // A failed query and a successful query that matched nothing throw different messages. If any
    // step throws, egl as an already built member releases whatever was set.
    if (!presenter->chooseConfig(egl.display, configAttributes, &egl.config, &found))
        throw Exception("Unable to find a suitable EGL configuration");
    if (found < 1)
        throw Exception("No suitable EGL config was found");
    egl.surface = presenter->createSurface(egl, window.get());
    if (egl.surface == EGL_NO_SURFACE)
        throw Exception("Unable to create an EGL surface");
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    egl.context = eglCreateContext(egl.display, egl.config, EGL_NO_CONTEXT, contextAttributes);
    if (egl.context == EGL_NO_CONTEXT)
        throw Exception("Unable to create an EGL context");
    if (!eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context))
        throw Exception("Unable to set the EGL context current");
    // The presenter starts only after the context is current; the RotatedTarget is made last,
    // sized from the presenter's surface.
    presenter->start();
    if (turnedHere)
        target.reset(new RotatedTarget(rotation, presenter->getSize()));
}

// This overload always throws; it exists only to refuse a foreign window.
PlatformContext::PlatformContext(void*)
    : width(0), height(0), system(nullptr), platform(nullptr), cpuAtLastRecord(0) {
    throw Exception("Creating contexts on an existing window does not make sense for this platform.");
}

// This stop pairs with the start in the main constructor.
PlatformContext::~PlatformContext() { presenter->stop(); }

String PlatformContext::getClassName() const {
    return String("PlatformContext (") + presenter->getImplementationName() + ")";
}

void PlatformContext::makeCurrent() {}

void* PlatformContext::getDisplay() { return egl.display; }

void* PlatformContext::getWindow() { return window.get(); }

unsigned PlatformContext::getWidth() const { return programSize().width; }

unsigned PlatformContext::getHeight() const { return programSize().height; }

// This is the size in the program's orientation: the target's when frames are turned here, else
// the presenter's surface size.
SurfaceSize PlatformContext::programSize() const { return target ? target->getSize() : presenter->getSize(); }

// Each frame handles platform events, copies the turned picture onto the surface if needed, then
// presents.
bool PlatformContext::update() {
    platform->update();
    if (target)
        target->draw();
    presenter->present(egl);
    QEL::FrameRecord record;
    // cpuSeconds is the process CPU time since the previous stamped frame; the first one counts
    // from construction.
    if (presenter->stamp(record)) {
        double cpu = QEL::processCpuSeconds();
        record.cpuSeconds = cpu - cpuAtLastRecord;
        cpuAtLastRecord = cpu;
        timing.record(record);
    }
    return true;
}

const QEL::FrameTiming* PlatformContext::getFrameTiming() const { return &timing; }

QEL::DisplayInfo PlatformContext::getDisplayInfo() const {
    QEL::DisplayInfo info;
    presenter->describe(info);
    EGLint samples = 0;
    // The sample count the config actually has overrides whatever describe filled in, but only if
    // the query succeeds.
    if (eglGetConfigAttrib(egl.display, egl.config, EGL_SAMPLES, &samples))
        info.samples = samples;
    return info;
}

bool PlatformContext::readFrameBack(unsigned char* rgba) {
    // With a target the frame is read from it and reported as read; otherwise the presenter
    // decides.
    if (!target)
        return presenter->readFrame(rgba);
    target->readFrame(rgba);
    return true;
}

// This always throws, naming the presenter's platform, since there is no window to style.
void PlatformContext::setWindowStyle(bool, bool) {
    throw Exception(String("Can not set window style on a window-less system (") + presenter->getPlatformName() +
                    ")");
}

} // namespace QELImpl
