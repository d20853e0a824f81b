/*
 * Parses the QEL_DISPLAY, QEL_DRM_* and QEL_DISPLAY_ROTATION environment values into one
 * DisplaySettings. Each value must be one of the exact words or forms it takes; anything else
 * throws an Exception naming the variable and its choices. displaySettings() reads and parses
 * everything once per process and keeps the result or the first error's message, then returns the
 * one or throws the other at every call. Helpers name swap choices and scanout formats for
 * messages.
 */
#include "system/display_modules/display_settings.h"

#include <drm_fourcc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qel/exceptions/exception.h"
#include "system/display_core/display_rotation.h"

using namespace QEL;

namespace QELImpl {

// KMS is needed when named, or when left to choose and a setting only KMS serves is given: a
// device, a connector, a mode, a format other than the first, or QEL_DRM_ATOMIC=0. With everything
// unset this is false.
bool DisplaySettings::kmsRequired() const {
    return display == DISPLAY_KMS || (display == DISPLAY_AUTO && (!drmDevice.empty() || !drmConnector.empty() || mode.set ||
                                                       format.fourcc != SCANOUT_FORMATS[0].fourcc || !atomic));
}

static bool isSet(const char* value) { return value && *value; }

// A decimal number of 1 to 5 digits at *at, which moves past it; 0 when
// there is none.
static unsigned readNumber(const char*& at) {
    unsigned value = 0;
    int digits = 0;
    // Stops after six digits, and a sixth makes the result 0, which every caller refuses;
    // "123456x768" fails without overflow, as does "0x768".
    while (*at >= '0' && *at <= '9' && digits < 6) {
        value = value * 10 + (unsigned)(*at++ - '0');
        digits++;
    }
    return digits > 5 ? 0 : value;
}

static ModeDemand parseModeDemand(const char* value) {
    ModeDemand mode;
    const char* at = value;
    mode.width = readNumber(at);
    // The x is consumed only after a valid width. "1024x768@60" gives 1024, 768 and 60 and leaves
    // at on the terminator.
    bool valid = mode.width > 0 && *at++ == 'x';
    if (valid) {
        mode.height = readNumber(at);
        valid = mode.height > 0;
    }
    if (valid && *at == '@') {
        at++;
        mode.refresh = readNumber(at);
        valid = mode.refresh > 0;
    }
    // Anything after the last number is refused, as in "1024x768@60Hz".
    if (!valid || *at != '\0')
        throw Exception(String("QEL_DRM_MODE is \"") + value +
                        "\": it takes WxH or WxH@Hz, for example 1024x768 or 1024x768@60");
    mode.set = true;
    return mode;
}

const char* swapChoiceName(SwapChoice swap) {
    switch (swap) {
    case SWAP_MAILBOX:
        return "mailbox";
    case SWAP_ASYNC:
        return "async";
    case SWAP_VBLANK:
        break;
    }
    // SWAP_VBLANK and any value outside the three read as vblank.
    return "vblank";
}

// The first entry is the default, and kmsRequired() compares against it.
const ScanoutFormat SCANOUT_FORMATS[3] = {
    {"XRGB8888", DRM_FORMAT_XRGB8888, 24},
    {"RGB565", DRM_FORMAT_RGB565, 16},
    {"XRGB2101010", DRM_FORMAT_XRGB2101010, 30},
};

std::string fourccName(uint32_t fourcc) {
    for (const ScanoutFormat& format : SCANOUT_FORMATS)
        if (format.fourcc == fourcc)
            return format.name;
    std::string text;
    // An unknown code prints as its four bytes, lowest first, which is the order a fourcc's
    // letters are packed in; unprintable bytes show as '?'.
    for (int shift = 0; shift < 32; shift += 8) {
        char c = (char)((fourcc >> shift) & 0xFF);
        text += c >= ' ' && c <= '~' ? c : '?';
    }
    return text;
}

DisplaySettings parseDisplaySettings(const char* display, const char* drmDevice, const char* drmMode,
                                     const char* drmSwap, const char* drmConnector, const char* drmFormat,
                                     const char* drmAtomic) {
    // Each variable left unset or empty keeps the DisplaySettings default.
    DisplaySettings settings;
    if (isSet(display)) {
        if (strcmp(display, "kms") == 0)
            settings.display = DISPLAY_KMS;
        else if (strcmp(display, "fbdev") == 0)
            settings.display = DISPLAY_FBDEV;
        else
            throw Exception(String("QEL_DISPLAY is \"") + display +
                            "\": it takes kms or fbdev (unset: KMS where a display card is usable, else fbdev)");
    }
    if (isSet(drmDevice))
        settings.drmDevice = drmDevice;
    if (isSet(drmMode))
        settings.mode = parseModeDemand(drmMode);
    if (isSet(drmSwap)) {
        // Names are compared through swapChoiceName, so the words accepted and the words printed
        // are the same.
        SwapChoice choices[] = {SWAP_VBLANK, SWAP_MAILBOX, SWAP_ASYNC};
        bool known = false;
        for (SwapChoice choice : choices)
            if (strcmp(drmSwap, swapChoiceName(choice)) == 0) {
                settings.swap = choice;
                known = true;
            }
        if (!known)
            throw Exception(String("QEL_DRM_SWAP is \"") + drmSwap +
                            "\": it takes vblank, mailbox or async (unset: vblank)");
    }
    if (isSet(drmConnector)) {
        // Kernel names are letters, digits and dashes ("HDMI-A-1"); an id
        // is digits.
        bool valid = strlen(drmConnector) <= 32;
        for (const char* at = drmConnector; *at && valid; at++)
            valid = (*at >= '0' && *at <= '9') || (*at >= 'A' && *at <= 'Z') || (*at >= 'a' && *at <= 'z') ||
                    *at == '-';
        if (!valid)
            throw Exception(String("QEL_DRM_CONNECTOR is \"") + drmConnector +
                            "\": it takes a connector's name as the kernel gives it (HDMI-A-1, DSI-1, Virtual-2) "
                            "or its id (unset: the first connected one)");
        settings.drmConnector = drmConnector;
    }
    if (isSet(drmFormat)) {
        bool known = false;
        for (const ScanoutFormat& format : SCANOUT_FORMATS)
            if (strcmp(drmFormat, format.name) == 0) {
                settings.format = format;
                known = true;
            }
        if (!known)
            throw Exception(String("QEL_DRM_FORMAT is \"") + drmFormat +
                            "\": it takes XRGB8888, RGB565 or XRGB2101010 (unset: XRGB8888)");
    }
    if (isSet(drmAtomic)) {
        if (strcmp(drmAtomic, "0") != 0 && strcmp(drmAtomic, "1") != 0)
            throw Exception(String("QEL_DRM_ATOMIC is \"") + drmAtomic +
                            "\": it takes 0 (legacy mode setting only) or 1 (atomic where the driver offers it, "
                            "as when unset)");
        // Only "0" or "1" gets here, so the first character decides.
        settings.atomic = drmAtomic[0] == '1';
    }
    return settings;
}

int parseDisplayRotation(const char* value) {
    if (!isSet(value))
        return 0;
    // Written as the number itself: no sign, spaces or leading zeros. The
    // range is checked before the narrowing, which would wrap 2^32 + 90.
    const long rotation = strtol(value, nullptr, 10);
    if (rotation < 0 || rotation > 270 || !isRotation((int)rotation) || std::to_string(rotation) != value)
        throw Exception(String("QEL_DISPLAY_ROTATION is \"") + value +
                        "\": it takes 0, 90, 180 or 270, the degrees clockwise that the picture is turned on the "
                        "screen (unset: 0)");
    return (int)rotation;
}

namespace {

struct ReadOnce {
    DisplaySettings settings;
    std::string error;
    // Built by the function-local static in displaySettings(), so the environment is read at the
    // first call only. Rotation is parsed only after the other settings succeed, so the message
    // kept is that of the first failing variable. Only the text is stored, not the Exception.
    ReadOnce() {
        try {
            settings = parseDisplaySettings(getenv("QEL_DISPLAY"), getenv("QEL_DRM_DEVICE"), getenv("QEL_DRM_MODE"),
                                            getenv("QEL_DRM_SWAP"), getenv("QEL_DRM_CONNECTOR"),
                                            getenv("QEL_DRM_FORMAT"), getenv("QEL_DRM_ATOMIC"));
            settings.rotation = parseDisplayRotation(getenv("QEL_DISPLAY_ROTATION"));
        } catch (const Exception& e) {
            error = e.getMessage().getCharString();
        }
    }
};

} // namespace

// After a failed read, each call throws a fresh Exception with the same message, so every context
// is refused alike.
const DisplaySettings& displaySettings() {
    static const ReadOnce once;
    if (!once.error.empty())
        throw Exception(once.error.c_str());
    return once.settings;
}

} // namespace QELImpl
