// kms_shim.so: an LD_PRELOAD library for the KMS path in the test VM. It
// watches a program's DRM calls on their way to libdrm and, at exit,
// prints one line to standard error:
//
//   kms-shim: frames F setcrtc S flips P refused R events E framebuffers A removed D seconds T mode WxH atomic C tests Q
//
// F frames reached the screen (the first by a mode set, each later one by
// a page flip whose event arrived), S mode sets showed a framebuffer
// (drmModeSetCrtc or an atomic commit allowed to set the mode), P flips
// were queued (drmModePageFlip or a non-blocking atomic commit) and R
// refused, C of the mode sets and flips were atomic commits, Q atomic
// commits only tested,
// E flip events arrived, A framebuffers were made and D removed, T seconds
// passed from the first frame on the screen to the last, and the first
// drmModeSetCrtc set the mode WxH.
//
// With KMS_SHIM_HOLD=FRAME:SECONDS it prints "kms-shim: holding frame
// FRAME" once that frame is on the screen and keeps it there for SECONDS,
// so the host can take a screendump of it.
//
// With KMS_SHIM_RESIDENT=EVERY it prints "kms-shim: frame F resident K kB
// buffers B" every EVERY frames on the screen: the process's resident
// memory and the number of distinct buffer objects locked for the screen so
// far.
//
// It also lets Debian's kmscube of 2021 run on GBM buffers that report no
// modifier: kmscube passes DRM_FORMAT_MOD_INVALID with the modifiers flag,
// which the kernel refuses; the flag is dropped for that value.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <drm_fourcc.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

static unsigned setCrtcs, flips, refused, events, framebuffers, removed, atomics, tests;
static unsigned modeWidth, modeHeight;
// The mode of the last mode blob made, for an atomic mode set.
static unsigned blobWidth, blobHeight;
static double firstShown = -1, lastShown = -1;
// libdrm may make one of the calls below through another; only the
// outermost counts.
static int depth;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static void* real(const char* name) {
    void* function = dlsym(RTLD_NEXT, name);
    if (!function) {
        fprintf(stderr, "kms-shim: no %s\n", name);
        abort();
    }
    return function;
}

// Distinct buffer objects locked for the screen, up to 64.
static void* buffers[64];
static unsigned bufferCount;

static long residentKiB(void) {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    fclose(status);
    return kib;
}

struct gbm_surface;
struct gbm_bo;
struct gbm_bo* gbm_surface_lock_front_buffer(struct gbm_surface* surface) {
    static struct gbm_bo* (*next)(struct gbm_surface*);
    if (!next)
        next = (struct gbm_bo * (*)(struct gbm_surface*)) real("gbm_surface_lock_front_buffer");
    struct gbm_bo* bo = next(surface);
    unsigned i = 0;
    while (i < bufferCount && buffers[i] != bo)
        i++;
    if (bo && i == bufferCount && bufferCount < 64)
        buffers[bufferCount++] = bo;
    return bo;
}

static void shown(void) {
    lastShown = now();
    if (firstShown < 0)
        firstShown = lastShown;
    const char* every = getenv("KMS_SHIM_RESIDENT");
    unsigned period = every ? (unsigned)atoi(every) : 0;
    if (period && (setCrtcs + events) % period == 0)
        fprintf(stderr, "kms-shim: frame %u resident %ld kB buffers %u\n", setCrtcs + events, residentKiB(),
                bufferCount);
    const char* hold = getenv("KMS_SHIM_HOLD");
    unsigned frame = 0, seconds = 0;
    if (hold && sscanf(hold, "%u:%u", &frame, &seconds) == 2 && frame == setCrtcs + events) {
        fprintf(stderr, "kms-shim: holding frame %u\n", frame);
        sleep(seconds);
        fprintf(stderr, "kms-shim: released frame %u\n", frame);
    }
}

typedef int (*AddFB2)(int, uint32_t, uint32_t, uint32_t, const uint32_t[4], const uint32_t[4], const uint32_t[4],
                      uint32_t*, uint32_t);
typedef int (*AddFB2WithModifiers)(int, uint32_t, uint32_t, uint32_t, const uint32_t[4], const uint32_t[4],
                                   const uint32_t[4], const uint64_t[4], uint32_t*, uint32_t);

int drmModeAddFB2WithModifiers(int fd, uint32_t width, uint32_t height, uint32_t format, const uint32_t handles[4],
                               const uint32_t pitches[4], const uint32_t offsets[4], const uint64_t modifier[4],
                               uint32_t* id, uint32_t flags) {
    static AddFB2WithModifiers next;
    if (!next)
        next = (AddFB2WithModifiers)real("drmModeAddFB2WithModifiers");
    if ((flags & DRM_MODE_FB_MODIFIERS) && modifier && modifier[0] == DRM_FORMAT_MOD_INVALID) {
        flags &= ~DRM_MODE_FB_MODIFIERS;
        modifier = NULL;
    }
    if (depth++ == 0)
        framebuffers++;
    int result = next(fd, width, height, format, handles, pitches, offsets, modifier, id, flags);
    depth--;
    return result;
}

int drmModeAddFB2(int fd, uint32_t width, uint32_t height, uint32_t format, const uint32_t handles[4],
                  const uint32_t pitches[4], const uint32_t offsets[4], uint32_t* id, uint32_t flags) {
    static AddFB2 next;
    if (!next)
        next = (AddFB2)real("drmModeAddFB2");
    if (depth++ == 0)
        framebuffers++;
    int result = next(fd, width, height, format, handles, pitches, offsets, id, flags);
    depth--;
    return result;
}

int drmModeRmFB(int fd, uint32_t id) {
    static int (*next)(int, uint32_t);
    if (!next)
        next = (int (*)(int, uint32_t))real("drmModeRmFB");
    removed++;
    return next(fd, id);
}

int drmModeSetCrtc(int fd, uint32_t crtc, uint32_t framebuffer, uint32_t x, uint32_t y, uint32_t* connectors,
                   int count, drmModeModeInfoPtr mode) {
    static int (*next)(int, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*, int, drmModeModeInfoPtr);
    if (!next)
        next = (int (*)(int, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*, int, drmModeModeInfoPtr))real(
            "drmModeSetCrtc");
    int result = next(fd, crtc, framebuffer, x, y, connectors, count, mode);
    if (result == 0 && framebuffer != 0) {
        if (setCrtcs++ == 0 && mode) {
            modeWidth = mode->hdisplay;
            modeHeight = mode->vdisplay;
        }
        shown();
    }
    return result;
}

int drmModePageFlip(int fd, uint32_t crtc, uint32_t framebuffer, uint32_t flags, void* data) {
    static int (*next)(int, uint32_t, uint32_t, uint32_t, void*);
    if (!next)
        next = (int (*)(int, uint32_t, uint32_t, uint32_t, void*))real("drmModePageFlip");
    int result = next(fd, crtc, framebuffer, flags, data);
    if (result == 0)
        flips++;
    else
        refused++;
    return result;
}

int drmModeCreatePropertyBlob(int fd, const void* data, size_t size, uint32_t* id) {
    static int (*next)(int, const void*, size_t, uint32_t*);
    if (!next)
        next = (int (*)(int, const void*, size_t, uint32_t*))real("drmModeCreatePropertyBlob");
    if (size == sizeof(drmModeModeInfo)) {
        blobWidth = ((const drmModeModeInfo*)data)->hdisplay;
        blobHeight = ((const drmModeModeInfo*)data)->vdisplay;
    }
    return next(fd, data, size, id);
}

int drmModeAtomicCommit(int fd, drmModeAtomicReqPtr request, uint32_t flags, void* data) {
    static int (*next)(int, drmModeAtomicReqPtr, uint32_t, void*);
    if (!next)
        next = (int (*)(int, drmModeAtomicReqPtr, uint32_t, void*))real("drmModeAtomicCommit");
    int result = next(fd, request, flags, data);
    if (flags & DRM_MODE_ATOMIC_TEST_ONLY) {
        tests++;
        return result;
    }
    if (result != 0) {
        refused++;
        return result;
    }
    atomics++;
    if (flags & DRM_MODE_ATOMIC_ALLOW_MODESET) {
        if (setCrtcs++ == 0) {
            modeWidth = blobWidth;
            modeHeight = blobHeight;
        }
        shown();
    } else {
        flips++;
    }
    return result;
}

// The program's handlers, called from ours; one drmHandleEvent at a time.
static void (*programFlip)(int, unsigned, unsigned, unsigned, void*);
static void (*programFlip2)(int, unsigned, unsigned, unsigned, unsigned, void*);

static void onFlip(int fd, unsigned sequence, unsigned seconds, unsigned microseconds, void* data) {
    events++;
    if (programFlip)
        programFlip(fd, sequence, seconds, microseconds, data);
    shown();
}

static void onFlip2(int fd, unsigned sequence, unsigned seconds, unsigned microseconds, unsigned crtc, void* data) {
    events++;
    if (programFlip2)
        programFlip2(fd, sequence, seconds, microseconds, crtc, data);
    shown();
}

int drmHandleEvent(int fd, drmEventContextPtr context) {
    static int (*next)(int, drmEventContextPtr);
    if (!next)
        next = (int (*)(int, drmEventContextPtr))real("drmHandleEvent");
    // Only the fields the program's version of the structure has.
    drmEventContext ours;
    memset(&ours, 0, sizeof ours);
    ours.version = context->version;
    ours.vblank_handler = context->vblank_handler;
    programFlip = context->page_flip_handler;
    ours.page_flip_handler = programFlip ? onFlip : NULL;
    if (context->version >= 3) {
        programFlip2 = context->page_flip_handler2;
        ours.page_flip_handler2 = programFlip2 ? onFlip2 : NULL;
    }
    if (context->version >= 4)
        ours.sequence_handler = context->sequence_handler;
    if (ours.version > DRM_EVENT_CONTEXT_VERSION)
        ours.version = DRM_EVENT_CONTEXT_VERSION;
    return next(fd, &ours);
}

__attribute__((destructor)) static void report(void) {
    if (setCrtcs + flips + refused + framebuffers == 0)
        return;
    fprintf(stderr,
            "kms-shim: frames %u setcrtc %u flips %u refused %u events %u framebuffers %u removed %u seconds %.3f "
            "mode %ux%u atomic %u tests %u\n",
            setCrtcs + events, setCrtcs, flips, refused, events, framebuffers, removed,
            firstShown < 0 ? 0.0 : lastShown - firstShown, modeWidth, modeHeight, atomics, tests);
}
