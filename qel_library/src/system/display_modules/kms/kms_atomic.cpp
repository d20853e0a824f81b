#include "system/display_modules/kms/kms_atomic.h"

#include <xf86drm.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace QELImpl {

namespace {

struct FreeProperties {
    void operator()(drmModeObjectProperties* properties) const { drmModeFreeObjectProperties(properties); }
};
struct FreeRequest {
    void operator()(drmModeAtomicReq* request) const { drmModeAtomicFree(request); }
};
typedef std::unique_ptr<drmModeAtomicReq, FreeRequest> Request;

// The ids of the named properties of one object; 0 for a name it lacks.
void findProperties(int fd, uint32_t object, uint32_t type, const char* const* names, uint32_t* const* ids,
                    size_t count) {
    std::unique_ptr<drmModeObjectProperties, FreeProperties> properties(drmModeObjectGetProperties(fd, object, type));
    if (!properties)
        return;
    for (uint32_t i = 0; i < properties->count_props; i++) {
        drmModePropertyPtr property = drmModeGetProperty(fd, properties->props[i]);
        if (!property)
            continue;
        for (size_t n = 0; n < count; n++)
            if (strcmp(property->name, names[n]) == 0)
                *ids[n] = property->prop_id;
        drmModeFreeProperty(property);
    }
}

} // namespace

KmsAtomic::KmsAtomic(int cardFd, uint32_t connector, uint32_t crtc, uint32_t plane)
    : fd(cardFd), connectorId(connector), crtcId(crtc), planeId(plane) {
    const char* const connectorNames[] = {"CRTC_ID"};
    uint32_t* const connectorIds[] = {&property.connectorCrtc};
    findProperties(fd, connectorId, DRM_MODE_OBJECT_CONNECTOR, connectorNames, connectorIds, 1);
    const char* const crtcNames[] = {"MODE_ID", "ACTIVE"};
    uint32_t* const crtcIds[] = {&property.modeId, &property.active};
    findProperties(fd, crtcId, DRM_MODE_OBJECT_CRTC, crtcNames, crtcIds, 2);
    const char* const planeNames[] = {"FB_ID",  "CRTC_ID", "SRC_X",  "SRC_Y",  "SRC_W",  "SRC_H",
                                      "CRTC_X", "CRTC_Y",  "CRTC_W", "CRTC_H", "rotation"};
    uint32_t* const planeIds[] = {&property.framebuffer, &property.crtc,  &property.srcX,  &property.srcY,
                                  &property.srcW,        &property.srcH,  &property.crtcX, &property.crtcY,
                                  &property.crtcW,       &property.crtcH, &property.rotation};
    findProperties(fd, planeId, DRM_MODE_OBJECT_PLANE, planeNames, planeIds, 11);
    // Rotation is optional: a plane without it is never turned.
    const uint32_t needed[] = {property.connectorCrtc, property.modeId, property.active, property.framebuffer,
                               property.crtc,          property.srcX,   property.srcY,   property.srcW,
                               property.srcH,          property.crtcX,  property.crtcY,  property.crtcW,
                               property.crtcH};
    found = planeId != 0;
    for (uint32_t id : needed)
        found = found && id != 0;
}

int KmsAtomic::setMode(const drmModeModeInfo& mode, uint32_t framebuffer, uint32_t width, uint32_t height,
                       uint64_t rotation, bool testOnly) {
    uint32_t blob = 0;
    if (drmModeCreatePropertyBlob(fd, &mode, sizeof mode, &blob) != 0)
        return errno ? errno : EINVAL;
    Request request(drmModeAtomicAlloc());
    drmModeAtomicReq* r = request.get();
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
                 drmModeAtomicAddProperty(r, planeId, property.crtcH, mode.vdisplay) >= 0 &&
                 (!rotation || (property.rotation && drmModeAtomicAddProperty(r, planeId, property.rotation,
                                                                              rotation) >= 0));
    int result = EINVAL;
    if (added) {
        uint32_t flags = DRM_MODE_ATOMIC_ALLOW_MODESET | (testOnly ? DRM_MODE_ATOMIC_TEST_ONLY : 0);
        result = drmModeAtomicCommit(fd, r, flags, nullptr) == 0 ? 0 : (errno ? errno : EINVAL);
    }
    // The CRTC holds its own reference to a mode it shows.
    drmModeDestroyPropertyBlob(fd, blob);
    return result;
}

KmsAtomic::~KmsAtomic() { drmModeAtomicFree(flipRequest); }

int KmsAtomic::flip(uint32_t framebuffer, void* data) {
    // One request, emptied and refilled for every flip.
    if (!flipRequest)
        flipRequest = drmModeAtomicAlloc();
    if (!flipRequest)
        return ENOMEM;
    drmModeAtomicSetCursor(flipRequest, 0);
    if (drmModeAtomicAddProperty(flipRequest, planeId, property.framebuffer, framebuffer) < 0)
        return ENOMEM;
    if (drmModeAtomicCommit(fd, flipRequest, DRM_MODE_ATOMIC_NONBLOCK | DRM_MODE_PAGE_FLIP_EVENT, data) != 0)
        return errno ? errno : EINVAL;
    return 0;
}

} // namespace QELImpl
