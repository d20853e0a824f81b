#ifndef QELIMPL_KMS_CHOICES_H
#define QELIMPL_KMS_CHOICES_H

// The decisions of the DRM/KMS display path that need no device: which
// mode, which CRTC, and how the CRTC is put back. The KMS card feeds them
// what the kernel reports.

#include <drm_mode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "system/display_core/presenter.h"
#include "system/display_modules/display_settings.h"

namespace QELImpl {

// One mode a connector lists, in the connector's order.
struct ConnectorMode {
    unsigned width;
    unsigned height;
    unsigned refresh; // Hz
    bool preferred;
};

// The index of the mode to show, or -1 when there is none to take (no
// modes, or none of the demanded size and rate). A demanded mode
// (QEL_DRM_MODE) decides alone. Otherwise the request is sized by the one
// size rule against the preferred mode (the first where none is marked
// preferred), so a 0 takes the preferred mode's dimension; a mode of that
// size is taken if the connector lists one, else the preferred mode. Among
// modes of one size the preferred one wins, then the highest rate.
int chooseMode(const std::vector<ConnectorMode>& modes, const SurfaceRequest& request, const ModeDemand& demand);

// "1280x800@60, 1024x768@60, ...", for messages.
std::string describeModes(const std::vector<ConnectorMode>& modes);

// One connector of a card as the kernel reports it.
struct ConnectorState {
    uint32_t id;
    std::string name; // "HDMI-A-1"
    bool connected;
    unsigned modeCount;
};

// The connector to show on: with demand empty, the first connected one
// with modes; else the one whose name or decimal id is demand, when it is
// connected and has modes. index -1: none; named tells whether demand names
// one of the connectors at all (connected or not).
struct ConnectorChoice {
    int index = -1;
    bool named = false;
};
ConnectorChoice chooseConnector(const std::vector<ConnectorState>& connectors, const std::string& demand);

// "HDMI-A-1 (id 33), DSI-1 (id 35)": the connected ones with modes, for
// messages; "none" where there is none.
std::string describeConnected(const std::vector<ConnectorState>& connectors);

// An encoder that can drive the connector: possibleCrtcs has bit i set for
// the card's i-th CRTC; crtcId is the CRTC it drives now (0: none).
struct EncoderChoice {
    uint32_t id;
    uint32_t crtcId;
    uint32_t possibleCrtcs;
};

struct CrtcChoice {
    uint32_t encoderId; // 0: no encoder can drive the connector
    uint32_t crtcId;
};

// The encoder and CRTC for a connector: the ones that drive it now where
// they do; else its first encoder that can drive a CRTC no other display
// uses (busyCrtcs), else any CRTC it can drive. crtcs are the card's CRTC
// ids in the card's order.
CrtcChoice chooseCrtc(uint32_t currentEncoderId, const std::vector<EncoderChoice>& encoders,
                      const std::vector<uint32_t>& crtcs, const std::vector<uint32_t>& busyCrtcs);

// Why the primary plane cannot show format: empty where its list of
// formats (planeFormats) has it, or where the driver lists none (the
// framebuffer's creation decides then); else "it offers XRGB8888,
// BGRX8888".
std::string refuseFormat(const std::vector<uint32_t>& planeFormats, const ScanoutFormat& format);

// How the KMS path sets its mode and flips its frames.
enum ModeSettingPath {
    MODESETTING_LEGACY, // drmModeSetCrtc and drmModePageFlip
    MODESETTING_ATOMIC, // atomic commits, the mode set tested first
};
struct ModeSettingChoice {
    ModeSettingPath path;
    // The one line said where atomic commits were to be used and are not;
    // empty where nothing needs saying.
    std::string notice;
};
// Atomic where it is asked for (QEL_DRM_ATOMIC unset or 1), the driver
// takes the atomic capability and has the properties a commit sets
// (offered), and the mode set's test commit passed (testError 0: passed or
// not made yet; else its errno); legacy otherwise. cardPath names the card
// in the notice.
ModeSettingChoice decideModeSetting(bool asked, bool offered, int testError, const std::string& cardPath);

// What a CRTC showed before the program took it, kept to put it back.
struct SavedCrtc {
    static constexpr unsigned MAX_CONNECTORS = 8;
    uint32_t crtcId = 0;
    uint32_t framebufferId = 0; // 0: it showed nothing
    uint32_t x = 0;
    uint32_t y = 0;
    bool modeValid = false;
    drm_mode_modeinfo mode = {};
    uint32_t connectors[MAX_CONNECTORS] = {};
    uint32_t connectorCount = 0;
};

// A connector and the CRTC its encoder drives now (0: none).
struct ConnectorRoute {
    uint32_t connectorId;
    uint32_t crtcId;
};

// The state of CRTC crtcId that showed framebufferId at x, y in mode (when
// modeValid), with the connectors routed to it among routes (at most
// MAX_CONNECTORS are kept).
SavedCrtc saveCrtc(uint32_t crtcId, uint32_t framebufferId, uint32_t x, uint32_t y, bool modeValid,
                   const drm_mode_modeinfo& mode, const std::vector<ConnectorRoute>& routes);

// Fills the DRM_IOCTL_MODE_SETCRTC request that puts saved back: its
// framebuffer, position and mode on its connectors, or the CRTC off where
// it showed nothing. The request points at saved's connector list, so saved
// must outlive it. Writes memory only: safe in a signal handler.
void fillRestoreRequest(const SavedCrtc& saved, drm_mode_crtc* request);

} // namespace QELImpl

#endif
