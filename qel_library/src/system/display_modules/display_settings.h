#ifndef QELIMPL_DISPLAY_SETTINGS_H
#define QELIMPL_DISPLAY_SETTINGS_H

#include <cstdint>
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

// A scanout pixel format the KMS path renders and shows in
// (QEL_DRM_FORMAT): its name, DRM fourcc and the EGL buffer size that
// renders it.
struct ScanoutFormat {
    const char* name; // "XRGB8888"
    uint32_t fourcc;
    unsigned bufferDepth;
};
// The formats QEL_DRM_FORMAT takes, XRGB8888 (the default) first.
extern const ScanoutFormat SCANOUT_FORMATS[3];
// The name of a fourcc: a known format's, else its four characters
// ("BX24").
std::string fourccName(uint32_t fourcc);

// How the environment configures the board's display.
struct DisplaySettings {
    DisplayChoice display = DISPLAY_AUTO;
    std::string drmDevice; // QEL_DRM_DEVICE; empty: the first usable card
    ModeDemand mode;       // QEL_DRM_MODE
    SwapChoice swap = SWAP_VBLANK; // QEL_DRM_SWAP
    // QEL_DRM_CONNECTOR: the connector's kernel name ("HDMI-A-1") or id;
    // empty: the first connected one.
    std::string drmConnector;
    // QEL_DRM_FORMAT: the scanout format, XRGB8888 unless asked.
    ScanoutFormat format = SCANOUT_FORMATS[0];
    // QEL_DRM_ATOMIC: "0" keeps to legacy mode setting and page flips even
    // where the driver offers atomic commits.
    bool atomic = true;
    // QEL_DISPLAY_ROTATION: degrees clockwise that the picture is turned on
    // the screen, 0, 90, 180 or 270 (unset: 0).
    int rotation = 0;

    // Whether the KMS path is required rather than tried: QEL_DISPLAY=kms,
    // or a card, connector, mode, format or legacy mode setting asked for
    // while QEL_DISPLAY is unset. A required
    // path that cannot be taken is an error; a tried one falls back to
    // fbdev.
    bool kmsRequired() const;
};

// The settings the values give (null or empty: unset). Throws Exception
// naming the variable and the values it takes when one is not understood.
DisplaySettings parseDisplaySettings(const char* display, const char* drmDevice, const char* drmMode,
                                     const char* drmSwap = nullptr, const char* drmConnector = nullptr,
                                     const char* drmFormat = nullptr, const char* drmAtomic = nullptr);

// QEL_DISPLAY_ROTATION's value (null or empty: 0). Throws Exception naming
// the variable and the values it takes for anything but 0, 90, 180, 270.
int parseDisplayRotation(const char* value);

// The process's settings: QEL_DISPLAY, QEL_DRM_DEVICE, QEL_DRM_MODE,
// QEL_DRM_SWAP, QEL_DRM_CONNECTOR, QEL_DRM_FORMAT, QEL_DRM_ATOMIC and
// QEL_DISPLAY_ROTATION, read at the first call and kept. A value that is not understood throws
// the same Exception at every call.
const DisplaySettings& displaySettings();

} // namespace QELImpl

#endif
