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
// buffers of a GBM surface of the chosen mode's size (in the scanout
// format QEL_DRM_FORMAT names, XRGB8888 by default, whatever depth was
// asked for), each buffer scanned out through a DRM framebuffer made the
// first time it is shown and kept with it. The first frame sets the mode,
// later ones are page flips with an event, at most one in flight: through
// atomic commits where the driver offers them (the mode set tested first),
// else, or with QEL_DRM_ATOMIC=0, through legacy mode setting and flips; a buffer goes back to the surface when the flip that replaced it
// on the screen has completed (QEL_DRM_SWAP=vblank, the default). With
// "mailbox" rendering does not wait for the flip: the newest finished frame
// waits its turn and is flipped once the one before is on the screen, older
// ones are dropped; with "async" each flip is asked for without waiting for
// a vblank, where the driver takes it (otherwise one notice line and flips
// on vblank). While frames are shown the text console is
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
    // A frame shown by a completed flip, with the flip event's time and
    // vblank sequence; the first frame, shown by the mode set, when that
    // returned.
    bool stamp(QEL::FrameRecord& record) override;
    void describe(QEL::DisplayInfo& info) const override;
    bool readFrame(unsigned char* rgba) override;
    void stop() override;

private:
    KmsPresenter(std::unique_ptr<KmsCard> card, gbm_device* device, SwapChoice swap);
    // The DRM framebuffer of bo, made on its first use; 0 when the card
    // refuses it.
    uint32_t framebufferOf(gbm_bo* bo);
    // Waits for the flip in flight (a second at most) and hands the buffer
    // it replaced back to the surface.
    void waitForFlip();
    // Handles the flip event if it arrives within timeout milliseconds.
    void handleFlipEvent(int timeout);
    // Shows the first frame's framebuffer in the mode through an atomic
    // commit, tested first; false where the card has no atomic path or
    // refused it (said in one line; the legacy path from then on).
    bool setModeAtomic(uint32_t framebuffer);
    // Puts bo on its way to the screen; false when the card refuses it.
    bool flip(gbm_bo* bo, uint32_t framebuffer);
    // Mailbox: flips the frame waiting its turn, once no flip is in flight.
    void flipWaiting();
    static void flipDone(int fd, unsigned sequence, unsigned seconds, unsigned microseconds, void* presenter);

    std::unique_ptr<KmsCard> card;
    gbm_device* device;
    gbm_surface* surface = nullptr;
    gbm_bo* shown = nullptr;   // on the screen
    gbm_bo* flipping = nullptr; // on its way there, replacing shown
    gbm_bo* waiting = nullptr;  // mailbox: the newest frame, next to flip
    std::unique_ptr<ConsoleGraphicsMode> console;
    SwapChoice swap;
    // The last completed flip, until stamp() takes it; the mode set's frame
    // likewise.
    bool flipCompleted = false;
    bool modeSetShown = false;
    double flipTime = 0;
    uint32_t flipSequence = 0;
    // Frames dropped since the last one put on its way to the screen, and
    // those dropped before the one in flight and the one flipped last.
    uint32_t dropped = 0;
    uint32_t droppedBeforeFlipping = 0;
    uint32_t droppedBeforeFlipped = 0;
};

} // namespace QELImpl

#endif
