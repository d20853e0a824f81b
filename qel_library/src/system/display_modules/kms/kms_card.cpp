/*
 * Finds a DRM card that can show frames and readies it for the presenter. open() walks the
 * candidate device paths, probes each card's connectors and keeps the first card where a connector
 * is chosen, closing the others. On that card it takes DRM master, then picks the mode, the
 * encoder and CRTC, the primary plane and its formats, and the atomic path where settings allow
 * it. Before returning it saves what the CRTC shows and registers restoreOnSignal with the
 * fatal-signal path; restore() and the destructor put the CRTC back on the normal path. The
 * choices themselves are made by the kms_choices functions, fed with what the kernel reports here.
 */
#include "system/display_modules/kms/kms_card.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xf86drm.h>

#include <cerrno>
#include <cstring>

#include "qel/exceptions/exception.h"
#include "system/display_modules/kms/kms_properties.h"
#include "system/linux_compatible/fatal_signal_restore.h"

using namespace QEL;

namespace QELImpl {

namespace {

// Deleters for libdrm's own free calls, so each object read in open() and probe() is freed on
// every return and every throw.
struct FreeResources {
    void operator()(drmModeRes* resources) const { drmModeFreeResources(resources); }
};
struct FreeConnector {
    void operator()(drmModeConnector* connector) const { drmModeFreeConnector(connector); }
};
struct FreeEncoder {
    void operator()(drmModeEncoder* encoder) const { drmModeFreeEncoder(encoder); }
};
struct FreeCrtc {
    void operator()(drmModeCrtc* crtc) const { drmModeFreeCrtc(crtc); }
};
typedef std::unique_ptr<drmModeRes, FreeResources> Resources;
typedef std::unique_ptr<drmModeConnector, FreeConnector> Connector;
typedef std::unique_ptr<drmModeEncoder, FreeEncoder> Encoder;
typedef std::unique_ptr<drmModeCrtc, FreeCrtc> Crtc;

// The saved mode is copied byte for byte from libdrm's struct into the kernel's, which holds only
// while the two have one size.
static_assert(sizeof(drmModeModeInfo) == sizeof(drm_mode_modeinfo), "libdrm's mode is the kernel's");

// Appended to each error message as the way out through the framebuffer device path.
const char* const kFallback = "set QEL_DISPLAY=fbdev";

// The kernel's own name of a connector, as its sysfs entries show it.
std::string nameOf(const drmModeConnector* connector) {
    // A type name of "HDMI-A" with type id 1 gives "HDMI-A-1"; a type libdrm has no name for gives
    // "Unknown-1".
    const char* type = drmModeGetConnectorTypeName(connector->connector_type);
    return std::string(type ? type : "Unknown") + "-" + std::to_string(connector->connector_type_id);
}

// What one card offers.
struct Probe {
    Resources resources;
    Connector connector; // the one chosen; null if none
    std::vector<ConnectorState> states; // every connector the card reports
    bool named = false; // the demanded connector is one of the card's
};

// A card without CRTCs or connectors (a render-only card) comes back with null resources, which
// open() reads as "no KMS". Connectors that cannot be read are left out of both states and
// connectors, so an index into states is the same index into connectors.
Probe probe(int fd, const std::string& demand) {
    Probe result;
    result.resources.reset(drmModeGetResources(fd));
    drmModeRes* resources = result.resources.get();
    if (!resources || resources->count_crtcs == 0 || resources->count_connectors == 0) {
        result.resources.reset();
        return result;
    }
    std::vector<Connector> connectors;
    for (int i = 0; i < resources->count_connectors; i++) {
        Connector connector(drmModeGetConnector(fd, resources->connectors[i]));
        if (!connector)
            continue;
        // A negative count_modes is kept as 0, so such a connector counts as having no modes.
        result.states.push_back(ConnectorState{connector->connector_id, nameOf(connector.get()),
                                               connector->connection == DRM_MODE_CONNECTED,
                                               (unsigned)(connector->count_modes > 0 ? connector->count_modes : 0)});
        connectors.push_back(std::move(connector));
    }
    ConnectorChoice choice = chooseConnector(result.states, demand);
    result.named = choice.named;
    if (choice.index >= 0)
        result.connector = std::move(connectors[(size_t)choice.index]);
    return result;
}

struct FreePlaneResources {
    void operator()(drmModePlaneRes* planes) const { drmModeFreePlaneResources(planes); }
};
struct FreePlane {
    void operator()(drmModePlane* plane) const { drmModeFreePlane(plane); }
};
// The primary plane of the CRTC at crtcIndex: the one that shows on it now
// where there is one, else the first that can; 0 where the driver lists
// none. Its formats into formats.
uint32_t findPrimaryPlane(int fd, uint32_t crtcId, int crtcIndex, std::vector<uint32_t>& formats) {
    // Where the plane list cannot be read, planes is null, the loop does not run and 0 comes back.
    std::unique_ptr<drmModePlaneRes, FreePlaneResources> planes(drmModeGetPlaneResources(fd));
    uint32_t chosen = 0;
    for (uint32_t i = 0; planes && i < planes->count_planes; i++) {
        std::unique_ptr<drmModePlane, FreePlane> plane(drmModeGetPlane(fd, planes->planes[i]));
        // possible_crtcs has bit i for the card's i-th CRTC; an index of 32 or more has no bit in
        // the mask and is skipped, since shifting by that much is undefined.
        if (!plane || crtcIndex >= 32 || !(plane->possible_crtcs & (1u << crtcIndex)) ||
            findKmsProperty(fd, plane->plane_id, DRM_MODE_OBJECT_PLANE, "type").value != DRM_PLANE_TYPE_PRIMARY)
            continue;
        // Once a plane is chosen, a later one replaces it only if it is the one on this CRTC now.
        // With primary planes A (on no CRTC) and B (on crtcId), A is taken first, then B replaces
        // it and the loop stops.
        if (chosen && plane->crtc_id != crtcId)
            continue;
        chosen = plane->plane_id;
        formats.assign(plane->formats, plane->formats + plane->count_formats);
        if (plane->crtc_id == crtcId)
            break;
    }
    return chosen;
}

// A named device is the only candidate, even where it does not exist; otherwise card0 to card15,
// in that order, where the node exists.
std::vector<std::string> candidatePaths(const DisplaySettings& settings) {
    if (!settings.drmDevice.empty())
        return {settings.drmDevice};
    std::vector<std::string> paths;
    for (int i = 0; i < 16; i++) {
        std::string path = "/dev/dri/card" + std::to_string(i);
        if (access(path.c_str(), F_OK) == 0)
            paths.push_back(path);
    }
    return paths;
}

} // namespace

KmsCard::KmsCard(int fd, const std::string& path) : fd(fd), path(path) {}

std::unique_ptr<KmsCard> KmsCard::open(const DisplaySettings& settings, const SurfaceRequest& request) {
    const bool required = settings.kmsRequired();
    const bool named = !settings.drmDevice.empty();
    std::string unconnected; // a card with KMS but no display
    std::string connected;   // the connected connectors of every card, for messages
    bool connectorNamed = false;
    // fd stays -1 until a card with a chosen connector is found; every check after the loop reads
    // fd < 0 as "no card found".
    int fd = -1;
    std::string path;
    Probe found;
    for (const std::string& candidate : candidatePaths(settings)) {
        // O_CLOEXEC keeps the descriptor, and with it master, out of programs started through
        // exec.
        int candidateFd = ::open(candidate.c_str(), O_RDWR | O_CLOEXEC);
        if (candidateFd < 0) {
            if (named)
                throw Exception(("Unable to open the DRM card " + candidate + " (QEL_DRM_DEVICE): " +
                                 strerror(errno) + "; name a card in /dev/dri, or " + kFallback)
                                    .c_str());
            continue;
        }
        Probe card = probe(candidateFd, settings.drmConnector);
        connectorNamed = connectorNamed || card.named;
        // The connected connectors of every card probed are gathered for the connector message
        // below, including cards that are not taken.
        if (card.resources && describeConnected(card.states) != "none")
            connected += (connected.empty() ? "" : "; ") + describeConnected(card.states) + " on " + candidate;
        // The first card with a usable connector wins; the loop stops and its descriptor stays
        // open.
        if (card.connector) {
            fd = candidateFd;
            path = candidate;
            found = std::move(card);
            break;
        }
        close(candidateFd);
        // The first card that has KMS but no usable connector is remembered for the "no display is
        // connected" message.
        if (card.resources && unconnected.empty())
            unconnected = candidate;
        if (named && !card.resources)
            throw Exception(("The device " + candidate +
                             " (QEL_DRM_DEVICE) is no DRM display card (it has no KMS resources); name the card "
                             "that drives the display, or " +
                             kFallback)
                                .c_str());
    }
    // A demanded connector matched nowhere while some display is connected throws, listing the
    // connected ones; connectorNamed tells apart a name that exists but has no display from one
    // that no card has.
    if (fd < 0 && !settings.drmConnector.empty() && !connected.empty())
        throw Exception(("QEL_DRM_CONNECTOR is \"" + settings.drmConnector + "\": " +
                         (connectorNamed ? "that connector has no display connected" : "no connector has that name or id") +
                         "; the connected ones: " + connected + ". Name one of them, or unset it")
                            .c_str());
    if (fd < 0) {
        // Where KMS is only tried, null lets the caller fall back to another display path.
        if (!required)
            return nullptr;
        if (!unconnected.empty())
            throw Exception(("No display is connected to the DRM card " + unconnected + ": connect one, or " +
                             kFallback)
                                .c_str());
        throw Exception((std::string("No DRM display card was found in /dev/dri (render-only cards cannot show "
                                     "frames): load the display's kernel driver, name the card with "
                                     "QEL_DRM_DEVICE, or ") +
                         kFallback)
                            .c_str());
    }
    // From here the card owns the descriptor, so any throw below goes through the destructor,
    // which drops master and closes it.
    std::unique_ptr<KmsCard> card(new KmsCard(fd, path));
    // The first program to open a card is its master; another one that
    // still holds it keeps it.
    if (!drmIsMaster(fd) && drmSetMaster(fd) != 0)
        throw Exception(("Can not show frames on " + path +
                         ": the display is in use by another program (it holds DRM master); end that program, or " +
                         kFallback)
                            .c_str());

    drmModeConnector* connector = found.connector.get();
    drmModeRes* resources = found.resources.get();
    card->connectorId = connector->connector_id;
    card->connectorName = nameOf(connector);

    // The modes are listed in connector->modes order, so the index chooseMode returns also indexes
    // connector->modes.
    std::vector<ConnectorMode> modes;
    for (int i = 0; i < connector->count_modes; i++) {
        const drmModeModeInfo& info = connector->modes[i];
        modes.push_back(ConnectorMode{info.hdisplay, info.vdisplay, info.vrefresh,
                                      (info.type & DRM_MODE_TYPE_PREFERRED) != 0});
    }
    int chosen = chooseMode(modes, request, settings.mode);
    if (chosen < 0) {
        std::string wanted = std::to_string(settings.mode.width) + "x" + std::to_string(settings.mode.height);
        if (settings.mode.refresh)
            wanted += "@" + std::to_string(settings.mode.refresh);
        throw Exception(("The display on " + path + " has no mode " + wanted + " (QEL_DRM_MODE); it offers " +
                         describeModes(modes) + ": set QEL_DRM_MODE to one of them, or unset it")
                            .c_str());
    }
    // The mode is copied because the connector, and its modes, are freed with found when open()
    // returns.
    card->mode = connector->modes[chosen];

    std::vector<EncoderChoice> encoders;
    for (int i = 0; i < connector->count_encoders; i++) {
        Encoder encoder(drmModeGetEncoder(fd, connector->encoders[i]));
        if (encoder)
            encoders.push_back(EncoderChoice{encoder->encoder_id, encoder->crtc_id, encoder->possible_crtcs});
    }
    // A CRTC is busy when an encoder of another connector drives it.
    std::vector<uint32_t> busy;
    // routes records every connector's current CRTC, this one included, for saveCrtc; busy takes
    // only those of other connectors.
    std::vector<ConnectorRoute> routes;
    for (int i = 0; i < resources->count_connectors; i++) {
        // The current state is read without forcing a new probe of each connector.
        Connector other(drmModeGetConnectorCurrent(fd, resources->connectors[i]));
        if (!other || other->encoder_id == 0)
            continue;
        Encoder encoder(drmModeGetEncoder(fd, other->encoder_id));
        if (!encoder || encoder->crtc_id == 0)
            continue;
        routes.push_back(ConnectorRoute{other->connector_id, encoder->crtc_id});
        if (other->connector_id != connector->connector_id)
            busy.push_back(encoder->crtc_id);
    }
    CrtcChoice crtc = chooseCrtc(connector->encoder_id, encoders,
                                 std::vector<uint32_t>(resources->crtcs, resources->crtcs + resources->count_crtcs),
                                 busy);
    if (crtc.crtcId == 0)
        throw Exception(("No CRTC of the DRM card " + path + " can drive its display").c_str());
    card->crtcId = crtc.crtcId;
    // The chosen CRTC's position in the card's list is the bit index planes use: with CRTCs {41,
    // 42, 43} and 43 chosen, crtcIndex is 2 and the bit tested is 4.
    int crtcIndex = 0;
    while (crtcIndex < resources->count_crtcs && resources->crtcs[crtcIndex] != crtc.crtcId)
        crtcIndex++;

    // Universal planes show the primary plane and its formats; a driver
    // without them keeps the legacy path, and the framebuffer's creation
    // tells whether the format is shown.
    std::vector<uint32_t> formats;
    // Where the capability is refused, planeId stays 0 and formats stays empty, and refuseFormat
    // then accepts any format.
    if (drmSetClientCap(fd, DRM_CLIENT_CAP_UNIVERSAL_PLANES, 1) == 0)
        card->planeId = findPrimaryPlane(fd, crtc.crtcId, crtcIndex, formats);
    card->format = settings.format;
    std::string refusal = refuseFormat(formats, settings.format);
    if (!refusal.empty())
        throw Exception((std::string("QEL_DRM_FORMAT is ") + settings.format.name + ": the primary plane of " +
                         card->connectorName + " on " + path + " cannot show it; " + refusal +
                         ". Name one of those that QEL_DRM_FORMAT takes (XRGB8888, RGB565, XRGB2101010), or unset it")
                            .c_str());
    // Atomic needs a primary plane and the capability; a KmsAtomic that lacks a property it sets
    // is dropped and the legacy path is kept.
    if (settings.atomic && card->planeId && drmSetClientCap(fd, DRM_CLIENT_CAP_ATOMIC, 1) == 0) {
        card->atomic.reset(new KmsAtomic(fd, card->connectorId, crtc.crtcId, card->planeId));
        if (!card->atomic->complete())
            card->atomic.reset();
    }

    Crtc current(drmModeGetCrtc(fd, crtc.crtcId));
    if (!current)
        throw Exception(("Unable to read the CRTC of the DRM card " + path + ": " + strerror(errno)).c_str());
    drm_mode_modeinfo currentMode;
    // Both structs have one size (see the static_assert), so the copy keeps every field of the
    // mode.
    memcpy(&currentMode, &current->mode, sizeof currentMode);
    // Saved before any mode set, which happens only with the first presented frame, so this is
    // what the CRTC showed before the program.
    card->saved = saveCrtc(crtc.crtcId, current->buffer_id, current->x, current->y, current->mode_valid != 0,
                           currentMode, routes);
    // Registered last: from here a fatal signal puts the CRTC back, and the destructor removes the
    // handle again.
    card->restoreHandle = FatalSignalRestore::add(restoreOnSignal, card.get());
    return card;
}

// Builds the request on the stack from the card's saved state and calls ioctl directly, with no
// allocation; the request points into card->saved, which lives as long as the card.
void KmsCard::restoreOnSignal(void* data) {
    KmsCard* card = (KmsCard*)data;
    drm_mode_crtc request;
    fillRestoreRequest(card->saved, &request);
    // The results are not checked; the handler has nothing to do on failure.
    ioctl(card->fd, DRM_IOCTL_MODE_SETCRTC, &request);
    ioctl(card->fd, DRM_IOCTL_DROP_MASTER, 0);
}

// changed is cleared after the restore, so a second call (stop and then the destructor) does
// nothing.
void KmsCard::restore() {
    if (!changed)
        return;
    drm_mode_crtc request;
    fillRestoreRequest(saved, &request);
    // drmIoctl repeats the call where it is interrupted.
    drmIoctl(fd, DRM_IOCTL_MODE_SETCRTC, &request);
    changed = false;
}

KmsCard::~KmsCard() {
    restore();
    // Before the descriptor goes, so the action never uses a closed one.
    FatalSignalRestore::remove(restoreHandle);
    // Master is dropped so another program, such as the console, can take the card.
    drmDropMaster(fd);
    close(fd);
}

} // namespace QELImpl
