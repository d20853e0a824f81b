#ifndef QELIMPL_KMS_CARD_H
#define QELIMPL_KMS_CARD_H

#include <xf86drmMode.h>

#include <memory>
#include <string>
#include <vector>

#include "system/display_core/presenter.h"
#include "system/display_modules/display_settings.h"
#include "system/display_modules/kms/kms_atomic.h"
#include "system/display_modules/kms/kms_choices.h"

namespace QELImpl {

// A DRM card with KMS, held as DRM master, with the connected connector it
// shows on, the CRTC and encoder chosen for it and the mode chosen for the
// request. What the CRTC showed is saved when the card is opened, and a
// restore is registered with the fatal-signal path before anything on the
// card changes; restore() and the destructor put the CRTC back, and the
// destructor drops master.
class KmsCard {
public:
    // Opens the card settings name, else the first card in /dev/dri with
    // KMS resources and a connected connector (render-only cards have
    // neither), or the connector settings name (QEL_DRM_CONNECTOR, which
    // throws with the connected ones where none matches). Finds the CRTC's
    // primary plane, which must list the format settings ask for, and
    // takes the atomic capability where settings allow it. Where KMS is
    // only tried (settings do not require it) and no card is usable,
    // returns null; every other failure throws Exception with what to do.
    static std::unique_ptr<KmsCard> open(const DisplaySettings& settings, const SurfaceRequest& request);
    ~KmsCard();
    KmsCard(const KmsCard&) = delete;
    KmsCard& operator=(const KmsCard&) = delete;

    int getFd() const { return fd; }
    const std::string& getPath() const { return path; }
    uint32_t getCrtcId() const { return crtcId; }
    uint32_t getConnectorId() const { return connectorId; }
    // "HDMI-A-1", "Virtual-1".
    const std::string& getConnectorName() const { return connectorName; }
    // A copy the caller may pass to drmModeSetCrtc.
    drmModeModeInfo getMode() const { return mode; }
    SurfaceSize getModeSize() const { return SurfaceSize{mode.hdisplay, mode.vdisplay}; }

    // The scanout format asked for (QEL_DRM_FORMAT), which the CRTC's
    // primary plane lists.
    const ScanoutFormat& getFormat() const { return format; }
    // Atomic commits on the connector, CRTC and primary plane, where they
    // are asked for and offered; null on the legacy path.
    KmsAtomic* getAtomic() const { return atomic.get(); }
    // After a refused atomic mode set: the legacy path from now on.
    void dropAtomic() { atomic.reset(); }

    // Marks the CRTC as changed; called before the first modeset.
    void markChanged() { changed = true; }
    // Puts the CRTC back as it was when the card was opened, once it was
    // changed.
    void restore();

private:
    KmsCard(int fd, const std::string& path);
    // The fatal-signal action: the restore as bare ioctls, and master
    // dropped.
    static void restoreOnSignal(void* card);

    int fd;
    std::string path;
    uint32_t connectorId = 0;
    std::string connectorName;
    uint32_t crtcId = 0;
    drmModeModeInfo mode = {};
    ScanoutFormat format = SCANOUT_FORMATS[0];
    uint32_t planeId = 0; // 0: the driver lists no planes
    std::unique_ptr<KmsAtomic> atomic;
    SavedCrtc saved;
    bool changed = false;
    int restoreHandle = -1;
};

} // namespace QELImpl

#endif
