/*
 * Shows EGL frames on a KMS card through GBM. open() checks that EGL has a GBM platform, opens the
 * card, makes a GBM device on its descriptor and an EGL display on that. present() swaps, locks
 * the surface's front buffer, wraps it in a DRM framebuffer, sets the mode with the first frame
 * and page-flips later ones. Three buffer pointers hold the state: shown is on screen, flipping is
 * queued for the next vblank, and waiting (mailbox only) is the newest frame not yet flipped;
 * flipDone, called through drmHandleEvent, moves flipping to shown and gives the old shown buffer
 * back to the surface. stop() waits for the flip, puts the CRTC back and releases the buffers
 * before EGL takes them away.
 */
#include "system/display_modules/kms/kms_presenter.h"

#include <EGL/eglext.h>
#include <drm_fourcc.h>
#include <gbm.h>
#include <poll.h>
#include <xf86drm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

namespace {

// The longest wait for one flip event; past it the frame is dropped instead.
const int kFlipWaitMilliseconds = 1000;

// The DRM framebuffer kept with a buffer object, removed when it goes.
struct BufferFramebuffer {
    int fd;
    uint32_t id;
};

// Runs as the buffer object's user-data destructor, so each framebuffer is removed when GBM
// destroys its buffer; the record is freed with it.
void removeFramebuffer(gbm_bo*, void* data) {
    BufferFramebuffer* framebuffer = (BufferFramebuffer*)data;
    drmModeRmFB(framebuffer->fd, framebuffer->id);
    delete framebuffer;
}

} // namespace

KmsPresenter* KmsPresenter::open(const SurfaceRequest& request, EGLObjects& egl, const DisplaySettings& settings) {
    const char* extensions = clientExtensions();
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    // Both the entry point and one of the two GBM platform extension names are needed.
    if (!getPlatformDisplay ||
        !(hasExtension(extensions, "EGL_KHR_platform_gbm") || hasExtension(extensions, "EGL_MESA_platform_gbm"))) {
        if (!settings.kmsRequired())
            return nullptr;
        throw Exception("This EGL has no GBM platform (EGL_KHR_platform_gbm), so it cannot show frames through "
                        "DRM/KMS: install an EGL that has one (Mesa's libegl-mesa0, or the board vendor's GBM "
                        "driver), or set QEL_DISPLAY=fbdev");
    }
    std::unique_ptr<KmsCard> card = KmsCard::open(settings, request);
    // Null only where KMS is only tried and no card is usable.
    if (!card)
        return nullptr;
    std::string path = card->getPath();
    gbm_device* device = gbm_create_device(card->getFd());
    if (!device)
        throw Exception(("Unable to create a GBM device on " + path).c_str());
    SwapChoice swap = settings.swap;
    uint64_t asyncFlips = 0;
    // Async swaps need DRM_CAP_ASYNC_PAGE_FLIP; where reading it fails or it is 0, flips wait for
    // vblank and a notice says so.
    if (swap == SWAP_ASYNC && (drmGetCap(card->getFd(), DRM_CAP_ASYNC_PAGE_FLIP, &asyncFlips) != 0 || !asyncFlips)) {
        fprintf(stderr, "QEL_DRM_SWAP=async: %s takes no asynchronous page flips; frames are flipped on vblank\n",
                path.c_str());
        swap = SWAP_VBLANK;
    }
    // The presenter owns the card and the GBM device from here; a null return or throw below
    // destroys both through the destructor.
    std::unique_ptr<KmsPresenter> presenter(new KmsPresenter(std::move(card), device, swap));
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_GBM_KHR, device, nullptr);
    EGLint major, minor;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        // An EGL that cannot render for this card may still draw into its
        // framebuffer emulation.
        if (!settings.kmsRequired())
            return nullptr;
        throw Exception(("Unable to initialize EGL on the GBM device of " + path +
                         ": the card needs its Mesa DRI driver (kms_swrast_dri.so where it has no 3D unit of its "
                         "own), or set QEL_DISPLAY=fbdev")
                            .c_str());
    }
    egl.display = display;
    return presenter.release();
}

KmsPresenter::KmsPresenter(std::unique_ptr<KmsCard> kmsCard, gbm_device* gbmDevice, SwapChoice swapChoice)
    : Presenter("OLK Linux implementation", "olk-linux", kmsCard->getFormat().bufferDepth), card(std::move(kmsCard)),
      device(gbmDevice), swap(swapChoice) {}

KmsPresenter::~KmsPresenter() {
    // The EGL objects are gone, and with them the buffer objects; the GBM
    // device goes before the card it was made on. The console comes back
    // last, once the CRTC shows it again and master is dropped.
    if (surface)
        gbm_surface_destroy(surface);
    gbm_device_destroy(device);
    card.reset();
    console.reset();
}

EGLint KmsPresenter::getSurfaceType() const { return EGL_WINDOW_BIT; }

bool KmsPresenter::chooseConfig(EGLDisplay display, const EGLint* attributes, EGLConfig* config,
                                EGLint* found) const {
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, nullptr, 0, &count))
        return false;
    // A count of 0 still gets one element, so data() points at storage; the loop below then does
    // not run.
    std::vector<EGLConfig> configs((size_t)(count > 0 ? count : 1));
    if (count > 0 && !eglChooseConfig(display, attributes, configs.data(), count, &count))
        return false;
    *found = 0;
    // EGL orders configurations by its own rules; the surface takes one
    // format only.
    const ScanoutFormat& format = card->getFormat();
    // The first configuration in EGL's order whose native visual id equals the scanout fourcc is
    // taken, since the GBM surface is made in that one format.
    for (EGLint i = 0; i < count; i++) {
        EGLint visual = 0;
        if (eglGetConfigAttrib(display, configs[(size_t)i], EGL_NATIVE_VISUAL_ID, &visual) &&
            (uint32_t)visual == format.fourcc) {
            *config = configs[(size_t)i];
            *found = 1;
            break;
        }
    }
    // With the default format and no match, true comes back with *found 0; a format asked for with
    // QEL_DRM_FORMAT throws instead.
    if (!*found && format.fourcc != SCANOUT_FORMATS[0].fourcc)
        throw Exception((std::string("QEL_DRM_FORMAT is ") + format.name + ": this EGL has no configuration that "
                         "renders it on " + card->getPath() + "; name another format, or unset it")
                            .c_str());
    return true;
}

EGLSurface KmsPresenter::createSurface(const EGLObjects& egl, NativeWindowRecord*) {
    SurfaceSize size = card->getModeSize();
    // The surface has the mode's size and the card's format, and its buffers serve both rendering
    // and scanout.
    surface = gbm_surface_create(device, size.width, size.height, card->getFormat().fourcc,
                                 GBM_BO_USE_SCANOUT | GBM_BO_USE_RENDERING);
    if (!surface)
        return EGL_NO_SURFACE;
    return eglCreateWindowSurface(egl.display, egl.config, (EGLNativeWindowType)surface, nullptr);
}

// The console goes into graphics mode as frames start; the destructor resets it last.
void KmsPresenter::start() { console.reset(new ConsoleGraphicsMode()); }

SurfaceSize KmsPresenter::getSize() const { return card->getModeSize(); }

// The framebuffer is kept in the buffer's user data, so a buffer the surface hands out again finds
// it at once and each buffer gets one framebuffer.
uint32_t KmsPresenter::framebufferOf(gbm_bo* bo) {
    if (BufferFramebuffer* known = (BufferFramebuffer*)gbm_bo_get_user_data(bo))
        return known->id;
    uint32_t handles[4] = {}, pitches[4] = {}, offsets[4] = {};
    uint64_t modifiers[4] = {};
    uint64_t modifier = gbm_bo_get_modifier(bo);
    int planes = gbm_bo_get_plane_count(bo);
    // At most four planes are passed, the size of the arrays the add calls take.
    for (int i = 0; i < planes && i < 4; i++) {
        handles[i] = gbm_bo_get_handle_for_plane(bo, i).u32;
        pitches[i] = gbm_bo_get_stride_for_plane(bo, i);
        offsets[i] = gbm_bo_get_offset(bo, i);
        modifiers[i] = modifier;
    }
    const int fd = card->getFd();
    const uint32_t width = gbm_bo_get_width(bo), height = gbm_bo_get_height(bo), format = gbm_bo_get_format(bo);
    uint32_t id = 0;
    // A buffer with a layout of its own (tiling) is described by its
    // modifier. One that reports none (DRM_FORMAT_MOD_INVALID) goes without
    // the modifiers flag: the kernel refuses the flag with that value.
    bool made = modifier != DRM_FORMAT_MOD_INVALID &&
                drmModeAddFB2WithModifiers(fd, width, height, format, handles, pitches, offsets, modifiers, &id,
                                           DRM_MODE_FB_MODIFIERS) == 0;
    // Without a modifier, or where the kernel refuses it, the framebuffer is made from handles,
    // pitches and offsets alone; 0 means none could be made, which flip() and present() treat as a
    // failed frame.
    if (!made && drmModeAddFB2(fd, width, height, format, handles, pitches, offsets, &id, 0) != 0)
        return 0;
    // From here the buffer owns the record; removeFramebuffer frees it.
    gbm_bo_set_user_data(bo, new BufferFramebuffer{fd, id}, removeFramebuffer);
    return id;
}

// The kernel stamps flip events with CLOCK_MONOTONIC, the clock of the
// frame records.
void KmsPresenter::flipDone(int, unsigned sequence, unsigned seconds, unsigned microseconds, void* data) {
    // data is the presenter passed to the flip call.
    KmsPresenter* presenter = (KmsPresenter*)data;
    if (presenter->shown)
        gbm_surface_release_buffer(presenter->surface, presenter->shown);
    presenter->shown = presenter->flipping;
    presenter->flipping = nullptr;
    presenter->flipCompleted = true;
    // Frames dropped before this flip was queued, so the record can count every frame rendered
    // since the last flip.
    presenter->droppedBeforeFlipped = presenter->droppedBeforeFlipping;
    // 12 s and 250000 µs give 12.25 s.
    presenter->flipTime = seconds + microseconds * 1e-6;
    presenter->flipSequence = sequence;
}

// A timeout of 0 only collects events already there. An interrupted poll is restarted with the
// full timeout; drmHandleEvent reads what is ready and calls flipDone for each flip event.
void KmsPresenter::handleFlipEvent(int timeout) {
    drmEventContext events;
    memset(&events, 0, sizeof events);
    events.version = 2;
    events.page_flip_handler = flipDone;
    pollfd ready = {card->getFd(), POLLIN, 0};
    int result;
    do
        result = poll(&ready, 1, timeout);
    while (result < 0 && errno == EINTR);
    if (result > 0)
        drmHandleEvent(card->getFd(), &events);
}

// Loops because one event read may not be the awaited flip. After 1000 ms it returns with flipping
// still set, and callers then treat the flip as still in flight.
void KmsPresenter::waitForFlip() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlipWaitMilliseconds);
    // A flip that never completes costs frames, not the program.
    while (flipping) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        handleFlipEvent((int)left.count());
    }
}

// The test-only commit runs first, so a refused configuration never reaches the screen. Any errno
// from either commit prints the notice and drops atomic for good; the caller then sets the mode
// with drmModeSetCrtc.
bool KmsPresenter::setModeAtomic(uint32_t framebuffer) {
    KmsAtomic* atomic = card->getAtomic();
    if (!atomic)
        return false;
    const drmModeModeInfo mode = card->getMode();
    const SurfaceSize size = getSize();
    int error = atomic->setMode(mode, framebuffer, size.width, size.height, true);
    if (!error)
        error = atomic->setMode(mode, framebuffer, size.width, size.height, false);
    ModeSettingChoice choice = decideModeSetting(true, true, error, card->getPath());
    if (choice.path == MODESETTING_ATOMIC)
        return true;
    fprintf(stderr, "%s\n", choice.notice.c_str());
    card->dropAtomic();
    return false;
}

bool KmsPresenter::flip(gbm_bo* bo, uint32_t framebuffer) {
    if (framebuffer == 0)
        return false;
    // Asynchronous flips go through the legacy call, which kernels take
    // where the capability says so; atomic ones need a newer kernel.
    KmsAtomic* atomic = swap == SWAP_ASYNC ? nullptr : card->getAtomic();
    uint32_t flags = DRM_MODE_PAGE_FLIP_EVENT | (swap == SWAP_ASYNC ? DRM_MODE_PAGE_FLIP_ASYNC : 0);
    if (atomic ? atomic->flip(framebuffer, this) != 0
               : drmModePageFlip(card->getFd(), card->getCrtcId(), framebuffer, flags, this) != 0)
        return false;
    // flipping is set only when the flip call was taken, so a refused flip leaves the state as it
    // was.
    flipping = bo;
    // The drop count moves into droppedBeforeFlipping and starts again from 0 for the next flip.
    droppedBeforeFlipping = dropped;
    dropped = 0;
    return true;
}

// Runs only where a frame waits and no flip is in flight; a refused flip gives the buffer back and
// counts it as dropped.
void KmsPresenter::flipWaiting() {
    if (!waiting || flipping)
        return;
    if (!flip(waiting, framebufferOf(waiting))) {
        gbm_surface_release_buffer(surface, waiting);
        dropped++;
    }
    waiting = nullptr;
}

void KmsPresenter::present(const EGLObjects& egl) {
    if (!eglSwapBuffers(egl.display, egl.surface))
        return;
    gbm_bo* bo = gbm_surface_lock_front_buffer(surface);
    if (!bo)
        return;
    uint32_t framebuffer = framebufferOf(bo);
    const int fd = card->getFd();
    // shown is null until the first frame, which sets the mode instead of flipping.
    if (!shown) {
        // The first frame sets the mode.
        drmModeModeInfo mode = card->getMode();
        uint32_t connector = card->getConnectorId();
        // Marked before the mode set, so the CRTC is put back even where the set fails.
        card->markChanged();
        // The atomic mode set is tried first; on refusal atomic is dropped and the legacy set
        // below runs with the same framebuffer.
        if (framebuffer != 0 && setModeAtomic(framebuffer)) {
            shown = bo;
            modeSetShown = true;
            return;
        }
        if (framebuffer == 0 || drmModeSetCrtc(fd, card->getCrtcId(), framebuffer, 0, 0, &connector, 1, &mode) != 0) {
            int error = errno;
            gbm_surface_release_buffer(surface, bo);
            throw Exception(("Unable to show frames on " + card->getPath() + " in its mode " +
                             std::to_string(mode.hdisplay) + "x" + std::to_string(mode.vdisplay) + ": " +
                             strerror(error) + "; choose a smaller one with QEL_DRM_MODE")
                                .c_str());
        }
        shown = bo;
        modeSetShown = true;
        return;
    }
    if (swap == SWAP_MAILBOX) {
        // The newest frame replaces one still waiting, which is dropped.
        if (waiting) {
            gbm_surface_release_buffer(surface, waiting);
            dropped++;
        }
        waiting = bo;
        // Collects a flip that has completed without waiting, so flipWaiting may queue the new
        // frame at once.
        handleFlipEvent(0);
        flipWaiting();
        // The next frame needs a buffer to render into.
        if (!gbm_surface_has_free_buffers(surface)) {
            waitForFlip();
            flipWaiting();
        }
        return;
    }
    // At most one flip in flight: the next waits for the one before.
    waitForFlip();
    // Still flipping after the wait, or a refused flip: the buffer goes back to the surface.
    if (flipping || !flip(bo, framebuffer)) {
        gbm_surface_release_buffer(surface, bo); // the frame is dropped; the screen keeps the last one
        dropped++;
    }
}

// The mode-set frame has no flip event and is stamped with the time stamp() runs; later records
// come only from completed flips, each reported once. Two frames dropped before a flip give
// rendered 3.
bool KmsPresenter::stamp(QEL::FrameRecord& record) {
    if (modeSetShown) {
        modeSetShown = false;
        record.presentedAt = QEL::monotonicSeconds();
        record.clock = QEL::PresentClock::SWAP_RETURN;
        return true;
    }
    if (!flipCompleted)
        return false;
    flipCompleted = false;
    record.presentedAt = flipTime;
    record.rendered = 1 + droppedBeforeFlipped;
    record.vblankSequence = flipSequence;
    record.hasSequence = true;
    record.clock = QEL::PresentClock::FLIP_EVENT;
    return true;
}

void KmsPresenter::describe(QEL::DisplayInfo& info) const {
    drmModeModeInfo mode = card->getMode();
    info.path = "kms";
    info.connector = card->getConnectorName().c_str();
    info.modeWidth = mode.hdisplay;
    info.modeHeight = mode.vdisplay;
    // From the timings: more exact than the rounded vrefresh.
    if (mode.htotal && mode.vtotal)
        info.refreshHz = mode.clock * 1000.0 / ((double)mode.htotal * mode.vtotal);
    else
        info.refreshHz = mode.vrefresh;
    info.format = card->getFormat().name;
    info.swapMode = swapChoiceName(swap);
    info.modeSetting = card->getAtomic() ? "atomic" : "legacy";
}

// The newest frame on its way to the screen or on it, mapped for reading:
// its pixels are 32-bit words of 0xXXRRGGBB (XRGB8888) or 0xXXRRRRRRRRRR
// GGGGGGGGGGBBBBBBBBBB (XRGB2101010), or 16-bit RRRRRGGGGGGBBBBB (RGB565).
bool KmsPresenter::readFrame(unsigned char* rgba) {
    // A queued flip holds a newer frame than the one on screen.
    gbm_bo* bo = flipping ? flipping : shown;
    if (!bo)
        return false;
    const SurfaceSize size = getSize();
    // Clamped to both the mode and the buffer, so the mapping never reaches past either.
    const uint32_t width = std::min(size.width, gbm_bo_get_width(bo));
    const uint32_t height = std::min(size.height, gbm_bo_get_height(bo));
    uint32_t stride = 0;
    void* mapping = nullptr;
    const uint8_t* pixels = (const uint8_t*)gbm_bo_map(bo, 0, 0, width, height, GBM_BO_TRANSFER_READ, &stride, &mapping);
    if (!pixels)
        return false;
    const uint32_t format = card->getFormat().fourcc;
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* row = pixels + (size_t)y * stride;
        // Output rows step by the mode's width, so rgba must hold width x height x 4 bytes of the
        // mode size.
        unsigned char* out = rgba + (size_t)y * size.width * 4;
        for (uint32_t x = 0; x < width; x++, out += 4) {
            if (format == DRM_FORMAT_RGB565) {
                uint32_t p = ((const uint16_t*)row)[x];
                // 5 and 6 bits are scaled to 0-255 with rounding: 31 gives (7905 + 15) / 31 = 255,
                // 16 gives 4095 / 31 = 132.
                out[0] = (unsigned char)(((p >> 11) * 255 + 15) / 31);
                out[1] = (unsigned char)((((p >> 5) & 63) * 255 + 31) / 63);
                out[2] = (unsigned char)(((p & 31) * 255 + 15) / 31);
            } else if (format == DRM_FORMAT_XRGB2101010) {
                uint32_t p = ((const uint32_t*)row)[x];
                // The top 8 of each 10-bit channel: red sits in bits 20 to 29, so >> 22 keeps bits
                // 22 to 29.
                out[0] = (unsigned char)((p >> 22) & 255);
                out[1] = (unsigned char)((p >> 12) & 255);
                out[2] = (unsigned char)((p >> 2) & 255);
            } else {
                uint32_t p = ((const uint32_t*)row)[x];
                out[0] = (unsigned char)(p >> 16);
                out[1] = (unsigned char)(p >> 8);
                out[2] = (unsigned char)p;
            }
            out[3] = 255;
        }
    }
    gbm_bo_unmap(bo, mapping);
    return true;
}

void KmsPresenter::stop() {
    waitForFlip();
    // Off the screen before EGL takes the buffers (and their framebuffers)
    // away.
    card->restore();
    // Every buffer still held goes back to the surface; waiting is set only by mailbox swaps.
    for (gbm_bo* bo : {flipping, shown, waiting})
        if (bo)
            gbm_surface_release_buffer(surface, bo);
    flipping = shown = waiting = nullptr;
}

} // namespace QELImpl
