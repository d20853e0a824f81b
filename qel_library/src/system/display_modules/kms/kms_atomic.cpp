/*
 * Drives one connector, CRTC and plane through atomic KMS commits. The constructor looks up the
 * property ids the commits use, and sets found only when the plane id and every looked-up id are
 * non-zero. setMode commits, or only tests, a full mode set with one framebuffer scanned out over
 * the whole mode. flip replaces only the plane's framebuffer in a nonblocking commit that asks for
 * a page-flip event carrying data. Failures return errno values, and 0 means success.
 */
#include "system/display_modules/kms/kms_atomic.h"

#include <xf86drm.h>

#include <cerrno>
#include <memory>

#include "system/display_modules/kms/kms_properties.h"

namespace QELImpl {

namespace {

// Lets setMode's request be freed on every return path.
struct FreeRequest {
    void operator()(drmModeAtomicReq* request) const { drmModeAtomicFree(request); }
};
typedef std::unique_ptr<drmModeAtomicReq, FreeRequest> Request;

} // namespace

KmsAtomic::KmsAtomic(int cardFd, uint32_t connector, uint32_t crtc, uint32_t plane)
    : fd(cardFd), connectorId(connector), crtcId(crtc), planeId(plane) {
    // An id of 0 counts as missing in the found check below.
    property.connectorCrtc = findKmsProperty(fd, connectorId, DRM_MODE_OBJECT_CONNECTOR, "CRTC_ID").id;
    property.modeId = findKmsProperty(fd, crtcId, DRM_MODE_OBJECT_CRTC, "MODE_ID").id;
    property.active = findKmsProperty(fd, crtcId, DRM_MODE_OBJECT_CRTC, "ACTIVE").id;
    const char* const planeNames[] = {"FB_ID",  "CRTC_ID", "SRC_X",  "SRC_Y",  "SRC_W",  "SRC_H",
                                      "CRTC_X", "CRTC_Y",  "CRTC_W", "CRTC_H"};
    uint32_t* const planeIds[] = {&property.framebuffer, &property.crtc,  &property.srcX,  &property.srcY,
                                  &property.srcW,        &property.srcH,  &property.crtcX, &property.crtcY,
                                  &property.crtcW,       &property.crtcH};
    // Names and destinations are paired by index, so both arrays must keep the same order and
    // length.
    for (size_t i = 0; i < sizeof planeNames / sizeof planeNames[0]; i++)
        *planeIds[i] = findKmsProperty(fd, planeId, DRM_MODE_OBJECT_PLANE, planeNames[i]).id;
    const uint32_t needed[] = {property.connectorCrtc, property.modeId, property.active, property.framebuffer,
                               property.crtc,          property.srcX,   property.srcY,   property.srcW,
                               property.srcH,          property.crtcX,  property.crtcY,  property.crtcW,
                               property.crtcH};
    // A zero plane id, or any missing property, leaves found false.
    found = planeId != 0;
    for (uint32_t id : needed)
        found = found && id != 0;
}

int KmsAtomic::setMode(const drmModeModeInfo& mode, uint32_t framebuffer, uint32_t width, uint32_t height,
                       bool testOnly) {
    uint32_t blob = 0;
    if (drmModeCreatePropertyBlob(fd, &mode, sizeof mode, &blob) != 0)
        return errno ? errno : EINVAL;
    Request request(drmModeAtomicAlloc());
    drmModeAtomicReq* r = request.get();
    // The chain stops at the first failing addition. A null request also leaves added false, and
    // the commit is then skipped.
    bool added = r && drmModeAtomicAddProperty(r, connectorId, property.connectorCrtc, crtcId) >= 0 &&
                 drmModeAtomicAddProperty(r, crtcId, property.modeId, blob) >= 0 &&
                 drmModeAtomicAddProperty(r, crtcId, property.active, 1) >= 0 &&
                 drmModeAtomicAddProperty(r, planeId, property.framebuffer, framebuffer) >= 0 &&
                 drmModeAtomicAddProperty(r, planeId, property.crtc, crtcId) >= 0 &&
                 drmModeAtomicAddProperty(r, planeId, property.srcX, 0) >= 0 &&
                 drmModeAtomicAddProperty(r, planeId, property.srcY, 0) >= 0 &&
                 // Source rectangles are 16.16 fixed point.
                 drmModeAtomicAddProperty(r, planeId, property.srcW, (uint64_t)width << 16) >= 0 &&
                 drmModeAtomicAddProperty(r, planeId, property.srcH, (uint64_t)height << 16) >= 0 &&
                 drmModeAtomicAddProperty(r, planeId, property.crtcX, 0) >= 0 &&
                 drmModeAtomicAddProperty(r, planeId, property.crtcY, 0) >= 0 &&
                 drmModeAtomicAddProperty(r, planeId, property.crtcW, mode.hdisplay) >= 0 &&
                 drmModeAtomicAddProperty(r, planeId, property.crtcH, mode.vdisplay) >= 0;
    int result = EINVAL;
    if (added) {
        // ALLOW_MODESET is needed because the commit changes the mode. TEST_ONLY makes the kernel
        // check the configuration without applying it.
        uint32_t flags = DRM_MODE_ATOMIC_ALLOW_MODESET | (testOnly ? DRM_MODE_ATOMIC_TEST_ONLY : 0);
        result = drmModeAtomicCommit(fd, r, flags, nullptr) == 0 ? 0 : (errno ? errno : EINVAL);
    }
    // The CRTC holds its own reference to a mode it shows.
    drmModeDestroyPropertyBlob(fd, blob);
    return result;
}

// The one reused flip request is released with the object.
KmsAtomic::~KmsAtomic() { drmModeAtomicFree(flipRequest); }

int KmsAtomic::flip(uint32_t framebuffer, void* data) {
    // One request, emptied and refilled for every flip.
    if (!flipRequest)
        flipRequest = drmModeAtomicAlloc();
    if (!flipRequest)
        return ENOMEM;
    // Rewinding drops the previous flip's property, so the request carries only this framebuffer.
    drmModeAtomicSetCursor(flipRequest, 0);
    if (drmModeAtomicAddProperty(flipRequest, planeId, property.framebuffer, framebuffer) < 0)
        return ENOMEM;
    // NONBLOCK returns before the flip happens. The kernel later reports the page-flip event on
    // fd, with data as its user data.
    if (drmModeAtomicCommit(fd, flipRequest, DRM_MODE_ATOMIC_NONBLOCK | DRM_MODE_PAGE_FLIP_EVENT, data) != 0)
        return errno ? errno : EINVAL;
    return 0;
}

} // namespace QELImpl
