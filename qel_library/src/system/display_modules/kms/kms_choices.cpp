/*
 * Makes the display path's decisions from plain lists that the card reads from the kernel: which
 * connector, which mode, which encoder and CRTC, whether the plane lists the format and whether
 * atomic mode setting is kept. It also builds the saved CRTC state and the SETCRTC request that
 * puts it back. Each function works on its arguments alone, so each can run without a device.
 */
#include "system/display_modules/kms/kms_choices.h"

#include <algorithm>
#include <cstring>

namespace QELImpl {

// Whether candidate is a better pick than best among modes of one size.
static bool betterOfOneSize(const ConnectorMode& candidate, const ConnectorMode& best) {
    // Preferred wins over rate: 1920x1080@60 marked preferred beats 1920x1080@75; where neither is
    // marked, @75 wins.
    if (candidate.preferred != best.preferred)
        return candidate.preferred;
    return candidate.refresh > best.refresh;
}

// refresh 0 takes any rate. -1 where no mode has the size; among equals the earliest is kept,
// since only a strictly better one replaces it.
static int bestOfSize(const std::vector<ConnectorMode>& modes, unsigned width, unsigned height, unsigned refresh) {
    int best = -1;
    for (size_t i = 0; i < modes.size(); i++) {
        const ConnectorMode& mode = modes[i];
        if (mode.width != width || mode.height != height || (refresh && mode.refresh != refresh))
            continue;
        if (best < 0 || betterOfOneSize(mode, modes[(size_t)best]))
            best = (int)i;
    }
    return best;
}

int chooseMode(const std::vector<ConnectorMode>& modes, const SurfaceRequest& request, const ModeDemand& demand) {
    if (modes.empty())
        return -1;
    // A demanded mode has no fallback: -1 here makes open() throw with the modes offered.
    if (demand.set)
        return bestOfSize(modes, demand.width, demand.height, demand.refresh);
    // Where no mode is marked preferred, the first one stands for the screen.
    int preferred = 0;
    for (size_t i = 0; i < modes.size(); i++)
        if (modes[i].preferred) {
            preferred = (int)i;
            break;
        }
    const ConnectorMode& screen = modes[(size_t)preferred];
    SurfaceSize wanted = decideSurfaceSize(request, SurfaceSize{screen.width, screen.height});
    // With a wanted size of 1280x720 and modes 1280x720@50 and 1280x720@60, @60 is taken; where no
    // 1280x720 is listed, the preferred mode is.
    int sized = bestOfSize(modes, wanted.width, wanted.height, 0);
    return sized >= 0 ? sized : preferred;
}

std::string describeModes(const std::vector<ConnectorMode>& modes) {
    std::string text;
    for (const ConnectorMode& mode : modes) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(mode.width) + "x" + std::to_string(mode.height) + "@" + std::to_string(mode.refresh);
    }
    return text.empty() ? "no modes" : text;
}

static bool usable(const ConnectorState& connector) { return connector.connected && connector.modeCount > 0; }

// Returns at the first match that is usable. named is set by any match, usable or not: demand "33"
// with connector 33 disconnected gives named true and index -1.
ConnectorChoice chooseConnector(const std::vector<ConnectorState>& connectors, const std::string& demand) {
    ConnectorChoice choice;
    for (size_t i = 0; i < connectors.size(); i++) {
        const ConnectorState& connector = connectors[i];
        // The id is compared as its decimal text, so "033" matches no id.
        bool matches = demand.empty() || connector.name == demand || std::to_string(connector.id) == demand;
        if (!matches)
            continue;
        choice.named = choice.named || !demand.empty();
        if (usable(connector)) {
            choice.index = (int)i;
            return choice;
        }
    }
    return choice;
}

std::string describeConnected(const std::vector<ConnectorState>& connectors) {
    std::string text;
    for (const ConnectorState& connector : connectors)
        if (usable(connector))
            text += (text.empty() ? "" : ", ") + connector.name + " (id " + std::to_string(connector.id) + ")";
    return text.empty() ? "none" : text;
}

CrtcChoice chooseCrtc(uint32_t currentEncoderId, const std::vector<EncoderChoice>& encoders,
                      const std::vector<uint32_t>& crtcs, const std::vector<uint32_t>& busyCrtcs) {
    // The encoder driving the connector now keeps its CRTC even where another connector also uses
    // it.
    for (const EncoderChoice& encoder : encoders)
        if (encoder.id == currentEncoderId && encoder.crtcId != 0)
            return CrtcChoice{encoder.id, encoder.crtcId};
    CrtcChoice fallback = {0, 0};
    // Encoders in order, then CRTCs in card order; bit i of possibleCrtcs belongs to crtcs[i], and
    // i stops at 32, the width of the mask. With E1 able to drive {41, 42} and 41 busy, 41 becomes
    // the fallback and (E1, 42) is returned.
    for (const EncoderChoice& encoder : encoders)
        for (size_t i = 0; i < crtcs.size() && i < 32; i++) {
            if (!(encoder.possibleCrtcs & (1u << i)))
                continue;
            if (std::find(busyCrtcs.begin(), busyCrtcs.end(), crtcs[i]) == busyCrtcs.end())
                return CrtcChoice{encoder.id, crtcs[i]};
            // The fallback keeps the first busy CRTC any encoder can drive; {0, 0} where none can.
            if (fallback.encoderId == 0)
                fallback = CrtcChoice{encoder.id, crtcs[i]};
        }
    return fallback;
}

std::string refuseFormat(const std::vector<uint32_t>& planeFormats, const ScanoutFormat& format) {
    // An empty list accepts any format, leaving the framebuffer's creation to decide.
    if (planeFormats.empty() || std::find(planeFormats.begin(), planeFormats.end(), format.fourcc) != planeFormats.end())
        return "";
    std::string offered;
    for (uint32_t fourcc : planeFormats)
        offered += (offered.empty() ? "" : ", ") + fourccName(fourcc);
    return "it offers " + offered;
}

ModeSettingChoice decideModeSetting(bool asked, bool offered, int testError, const std::string& cardPath) {
    if (!asked || !offered)
        return ModeSettingChoice{MODESETTING_LEGACY, ""};
    if (testError == 0)
        return ModeSettingChoice{MODESETTING_ATOMIC, ""};
    return ModeSettingChoice{MODESETTING_LEGACY, "QEL_DRM_ATOMIC: " + cardPath + " refused the atomic mode set (" +
                                                     strerror(testError) + "); using legacy mode setting"};
}

SavedCrtc saveCrtc(uint32_t crtcId, uint32_t framebufferId, uint32_t x, uint32_t y, bool modeValid,
                   const drm_mode_modeinfo& mode, const std::vector<ConnectorRoute>& routes) {
    SavedCrtc saved;
    saved.crtcId = crtcId;
    saved.framebufferId = framebufferId;
    saved.x = x;
    saved.y = y;
    saved.modeValid = modeValid;
    saved.mode = mode;
    for (const ConnectorRoute& route : routes)
        if (route.crtcId == crtcId && saved.connectorCount < SavedCrtc::MAX_CONNECTORS)
            saved.connectors[saved.connectorCount++] = route.connectorId;
    return saved;
}

void fillRestoreRequest(const SavedCrtc& saved, drm_mode_crtc* request) {
    memset(request, 0, sizeof *request);
    request->crtc_id = saved.crtcId;
    // The kernel takes a mode only with a framebuffer and at least one
    // connector, and no connector without them: anything less is "off".
    if (saved.framebufferId == 0 || !saved.modeValid || saved.connectorCount == 0)
        return;
    request->fb_id = saved.framebufferId;
    request->x = saved.x;
    request->y = saved.y;
    request->mode_valid = 1;
    request->mode = saved.mode;
    request->count_connectors = saved.connectorCount;
    // The request points into saved's own array.
    request->set_connectors_ptr = (uint64_t)(uintptr_t)saved.connectors;
}

} // namespace QELImpl
