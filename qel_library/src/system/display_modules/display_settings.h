#ifndef QELIMPL_DISPLAY_SETTINGS_H
#define QELIMPL_DISPLAY_SETTINGS_H

#include <string>

namespace QELImpl {

// Which display path the board backend takes (QEL_DISPLAY).
enum DisplayChoice {
    DISPLAY_AUTO,  // unset: KMS where a display card is usable, else fbdev
    DISPLAY_KMS,   // "kms"
    DISPLAY_FBDEV, // "fbdev"
};

// A display mode asked for by QEL_DRM_MODE: "WxH" or "WxH@Hz".
struct ModeDemand {
    bool set = false;
    unsigned width = 0;
    unsigned height = 0;
    unsigned refresh = 0; // 0: any
};

// How the KMS path presents frames (QEL_DRM_SWAP).
enum SwapChoice {
    SWAP_VBLANK,  // unset or "vblank": every frame flipped on a vblank
    SWAP_MAILBOX, // "mailbox": rendering does not wait for the flip; the
                  // newest finished frame is flipped when the last one
                  // is on the screen, the others are dropped
    SWAP_ASYNC,   // "async": flipped at once, without waiting for a
                  // vblank, where the driver takes it
};

const char* swapChoiceName(SwapChoice swap);

// How the environment configures the board's display.
struct DisplaySettings {
    DisplayChoice display = DISPLAY_AUTO;
    std::string drmDevice; // QEL_DRM_DEVICE; empty: the first usable card
    ModeDemand mode;       // QEL_DRM_MODE
    SwapChoice swap = SWAP_VBLANK; // QEL_DRM_SWAP
    // QEL_DRM_CONNECTOR: the connector's kernel name ("HDMI-A-1") or id;
    // empty: the first connected one.
    std::string drmConnector;
    // QEL_DISPLAY_ROTATION: degrees clockwise that the picture is turned on
    // the screen, 0, 90, 180 or 270 (unset: 0).
    int rotation = 0;

    // Whether the KMS path is required rather than tried: QEL_DISPLAY=kms,
    // or a card, a connector or a mode named while QEL_DISPLAY is unset. A required
    // path that cannot be taken is an error; a tried one falls back to
    // fbdev.
    bool kmsRequired() const;
};

// The settings the values give (null or empty: unset). Throws Exception
// naming the variable and the values it takes when one is not understood.
DisplaySettings parseDisplaySettings(const char* display, const char* drmDevice, const char* drmMode,
                                     const char* drmSwap = nullptr, const char* drmConnector = nullptr);

// QEL_DISPLAY_ROTATION's value (null or empty: 0). Throws Exception naming
// the variable and the values it takes for anything but 0, 90, 180, 270.
int parseDisplayRotation(const char* value);

// The process's settings: QEL_DISPLAY, QEL_DRM_DEVICE, QEL_DRM_MODE,
// QEL_DRM_SWAP, QEL_DRM_CONNECTOR and QEL_DISPLAY_ROTATION,
// read at the first call and kept. A value that is not understood throws
// the same Exception at every call.
const DisplaySettings& displaySettings();

} // namespace QELImpl

#endif
