#ifndef QELIMPL_KMS_ATOMIC_H
#define QELIMPL_KMS_ATOMIC_H

#include <xf86drmMode.h>

#include <cstdint>

namespace QELImpl {

// Mode setting and page flips through atomic commits on one connector, its
// CRTC and the CRTC's primary plane: the mode, the route and the plane are
// set in one commit, tested first, and a flip is a non-blocking commit of
// the plane's framebuffer whose completion arrives as a page-flip event.
// Needs the card's atomic client capability.
class KmsAtomic {
public:
    // Reads the ids of the properties a commit sets; complete() tells
    // whether the driver has them all.
    KmsAtomic(int fd, uint32_t connectorId, uint32_t crtcId, uint32_t planeId);
    ~KmsAtomic();
    KmsAtomic(const KmsAtomic&) = delete;
    KmsAtomic& operator=(const KmsAtomic&) = delete;
    bool complete() const { return found; }

    // Shows framebuffer (width x height) in mode on the whole screen. With
    // testOnly the kernel only checks it. 0 or the errno of the refusal.
    int setMode(const drmModeModeInfo& mode, uint32_t framebuffer, uint32_t width, uint32_t height, bool testOnly);
    // Puts framebuffer on its way to the screen at the next vblank; the
    // flip event carries data. 0 or the errno of the refusal.
    int flip(uint32_t framebuffer, void* data);

private:
    int fd;
    uint32_t connectorId, crtcId, planeId;
    bool found = false;
    drmModeAtomicReq* flipRequest = nullptr;
    struct {
        uint32_t connectorCrtc, modeId, active;
        uint32_t framebuffer, crtc, srcX, srcY, srcW, srcH, crtcX, crtcY, crtcW, crtcH;
    } property = {};
};

} // namespace QELImpl

#endif
