#ifndef QELIMPL_KMS_PRESENTER_H
#define QELIMPL_KMS_PRESENTER_H

#include <memory>

#include "system/display_core/presenter.h"
#include "system/display_modules/console_graphics_mode.h"
#include "system/display_modules/display_settings.h"
#include "system/display_modules/kms/kms_card.h"

struct gbm_device;
struct gbm_surface;
struct gbm_bo;

namespace QELImpl {

// Frames shown through DRM/KMS: rendered by EGL on the GBM platform into
// buffers of a GBM surface of the chosen mode's size (XRGB8888, whatever
// depth was asked for), each buffer scanned out through a DRM framebuffer
// made the first time it is shown and kept with it. The first frame sets
// the mode, later ones are page flips with an event, at most one in
// flight; a buffer goes back to the surface when the flip that replaced it
// on the screen has completed. While frames are shown the text console is
// kept in graphics mode; the CRTC, DRM master and the console are given
// back when the context goes, or on a fatal signal.
class KmsPresenter : public Presenter {
public:
    // Opens the card (KmsCard::open) and EGL on its GBM device into
    // egl.display. Where KMS is only tried, returns null when no card is
    // usable or EGL has no GBM platform or does not initialize on it;
    // every other failure throws Exception.
    static KmsPresenter* open(const SurfaceRequest& request, EGLObjects& egl, const DisplaySettings& settings);
    ~KmsPresenter() override;

    EGLint getSurfaceType() const override;
    bool chooseConfig(EGLDisplay display, const EGLint* attributes, EGLConfig* config, EGLint* found) const override;
    EGLSurface createSurface(const EGLObjects& egl, NativeWindowRecord* window) override;
    void start() override;
    SurfaceSize getSize() const override;
    // Throws Exception when the card refuses to show the first frame (a
    // mode too large for its memory, for one); a later frame it refuses
    // is dropped.
    void present(const EGLObjects& egl) override;
    bool readFrame(unsigned char* rgba) override;
    void stop() override;

private:
    KmsPresenter(std::unique_ptr<KmsCard> card, gbm_device* device);
    // The DRM framebuffer of bo, made on its first use; 0 when the card
    // refuses it.
    uint32_t framebufferOf(gbm_bo* bo);
    // Waits for the flip in flight (a second at most) and hands the buffer
    // it replaced back to the surface.
    void waitForFlip();
    static void flipDone(int fd, unsigned sequence, unsigned seconds, unsigned microseconds, void* presenter);

    std::unique_ptr<KmsCard> card;
    gbm_device* device;
    gbm_surface* surface = nullptr;
    gbm_bo* shown = nullptr;   // on the screen
    gbm_bo* flipping = nullptr; // on its way there, replacing shown
    std::unique_ptr<ConsoleGraphicsMode> console;
};

} // namespace QELImpl

#endif
