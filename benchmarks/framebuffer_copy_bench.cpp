// The per-frame cost of showing an offscreen frame on the board: a 1280 x
// 720 frame converted into each framebuffer layout, next to a plain memcpy
// of the same frame bytes.
//
//   Copy<layout>:      the frame read back as this driver allows for the
//                      layout (chooseFrameReadback on an offscreen
//                      context's extensions and read format): the
//                      presenter's path here.
//   CopyFromRGBA<...>: the frame read back as GL_RGBA, which every driver
//                      accepts; CopyFromBGRA<...> as GL_BGRA_EXT.
//   ReadPixels<...>:   the read-back itself on an offscreen surface of 8-bit
//                      or 5:6:5 channels, in each format.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "qel/graphics/context.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "system/display_modules/fbdev/frame_readback.h"

using namespace QELImpl;

namespace {

// The frame size every benchmark here uses: 1280 x 720 = 921,600 pixels, the item count that each
// iteration reports through SetItemsProcessed.
const unsigned WIDTH = 1280, HEIGHT = 720;

// Four bytes per pixel, 3,686,400 bytes, filled with bytes that vary with their index, so no
// conversion works on a uniform frame.
std::vector<unsigned char> makeFrame() {
    std::vector<unsigned char> frame((size_t)WIDTH * HEIGHT * 4);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = (unsigned char)(i * 37 + (i >> 9));
    return frame;
}

// Builds a layout with no row padding: the line length is the width times the bytes per pixel, for
// example 1280 * 24 / 8 = 3840 bytes at 24 bits; fields not set here stay zero from the braces.
FramebufferLayout layoutOf(unsigned bpp, PixelField red, PixelField green, PixelField blue) {
    FramebufferLayout layout{};
    layout.bitsPerPixel = bpp;
    layout.visibleWidth = WIDTH;
    layout.visibleHeight = HEIGHT;
    layout.lineLength = WIDTH * bpp / 8;
    layout.red = red;
    layout.green = green;
    layout.blue = blue;
    return layout;
}

// The three target layouts, at 16, 24 and 32 bits per pixel, each sized to the full frame by
// layoutOf.
const FramebufferLayout RGB565 = layoutOf(16, {11, 5}, {5, 6}, {0, 5});
const FramebufferLayout RGB888 = layoutOf(24, {16, 8}, {8, 8}, {0, 8});
const FramebufferLayout XRGB8888 = layoutOf(32, {16, 8}, {8, 8}, {0, 8});

// What the headless driver offers for reading back a surface of the
// framebuffer's depth with 8-bit (or 5:6:5) channels: bufferDepth 24 gives
// llvmpipe's 8-bit surface, 16 its 565 one (32 would give 10-bit channels,
// which every read-back converts).
struct Driver {
    // The system and the 64 x 64 context live only inside this constructor and are released at its
    // end; only the three read-back answers are kept.
    explicit Driver(unsigned depth) {
        QEL::Managed<QEL::System> system(QEL::create_system_backend());
        QEL::Managed<QEL::Context> context(system->createContext(64, 64, depth));
        // These queries and the extension string need a current context, so they must run while
        // the context above still exists.
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
        glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
        bgra = offersBGRARead((const char*)glGetString(GL_EXTENSIONS), format, type);
    }
    GLint format = 0, type = 0;
    bool bgra = false;
};

// A 16-bit layout is read from the 5:6:5 surface, and both the 24- and 32-bit layouts from the
// 8-bit surface (depth 24).
unsigned surfaceDepthOf(const FramebufferLayout& layout) { return layout.bitsPerPixel == 16 ? 16 : 24; }

// Both drivers are built together, once, on the first call, whatever depth is asked; any depth
// other than 16 gets the 8-bit one.
const Driver& driver(unsigned depth) {
    static Driver sixteen(16), eight(24);
    return depth == 16 ? sixteen : eight;
}

// A 5:6:5 frame has two bytes per pixel, so it keeps half of makeFrame's buffer: 1,843,200 bytes.
std::vector<unsigned char> frameOf(FrameChannelOrder order) {
    std::vector<unsigned char> frame = makeFrame();
    if (order == FRAME_RGB565)
        frame.resize(frame.size() / 2);
    return frame;
}

// The source and the framebuffer are allocated before the loop, so only the conversion is timed;
// the framebuffer is lineLength * HEIGHT bytes, for example 2560 * 720 for RGB565.
void copyInto(benchmark::State& state, const FramebufferLayout& layout, FrameChannelOrder order) {
    std::vector<unsigned char> frame = frameOf(order);
    std::vector<unsigned char> fb((size_t)layout.lineLength * HEIGHT);
    for (auto _ : state) {
        copyFrameToFramebuffer(frame.data(), WIDTH, HEIGHT, order, layout, fb.data(), fb.size());
        benchmark::DoNotOptimize(fb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

// Any order other than RGBA or BGRA is named RGB565.
const char* nameOf(FrameChannelOrder order) {
    return order == FRAME_RGBA ? "RGBA" : order == FRAME_BGRA ? "BGRA" : "RGB565";
}

// Times the copy from the channel order that chooseFrameReadback picks for this driver's answers,
// and labels the result, for example "BGRA row copy", so the report shows which path was measured.
void copyAsChosen(benchmark::State& state, const FramebufferLayout& layout) {
    const Driver& d = driver(surfaceDepthOf(layout));
    FrameReadback readback = chooseFrameReadback(layout, d.bgra, d.format, d.type);
    state.SetLabel(std::string(nameOf(readback.order)) + (readback.rowCopy ? " row copy" : " converted"));
    copyInto(state, layout, readback.order);
}

void BM_CopyXRGB8888(benchmark::State& state) { copyAsChosen(state, XRGB8888); }
void BM_CopyRGB565(benchmark::State& state) { copyAsChosen(state, RGB565); }
void BM_CopyRGB888(benchmark::State& state) { copyAsChosen(state, RGB888); }
void BM_CopyFromRGBAXRGB8888(benchmark::State& state) { copyInto(state, XRGB8888, FRAME_RGBA); }
void BM_CopyFromRGBARGB565(benchmark::State& state) { copyInto(state, RGB565, FRAME_RGBA); }
void BM_CopyFromRGBARGB888(benchmark::State& state) { copyInto(state, RGB888, FRAME_RGBA); }
void BM_CopyFromBGRAXRGB8888(benchmark::State& state) { copyInto(state, XRGB8888, FRAME_BGRA); }
void BM_CopyFromBGRARGB565(benchmark::State& state) { copyInto(state, RGB565, FRAME_BGRA); }
void BM_CopyFromBGRARGB888(benchmark::State& state) { copyInto(state, RGB888, FRAME_BGRA); }

// The same four-byte frame copied unchanged; it reports the same item count, so its rate can be
// read against the conversions.
void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<unsigned char> frame = makeFrame();
    std::vector<unsigned char> fb(frame.size());
    for (auto _ : state) {
        memcpy(fb.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(fb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

// The context has the full frame size at the given depth, and is cleared once and finished before
// the loop, so the loop times only the reads; the four-byte buffer is large enough for every
// format requested.
void readPixels(benchmark::State& state, unsigned depth, GLenum format, GLenum type) {
    QEL::Managed<QEL::System> system(QEL::create_system_backend());
    QEL::Managed<QEL::Context> context(system->createContext(WIDTH, HEIGHT, depth));
    std::vector<unsigned char> frame((size_t)WIDTH * HEIGHT * 4);
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    for (auto _ : state) {
        glReadPixels(0, 0, WIDTH, HEIGHT, format, type, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    // Errors are checked once, after the loop, so a refused format still runs its iterations but
    // its result is reported as an error.
    if (glGetError() != GL_NO_ERROR)
        state.SkipWithError("glReadPixels refused the format");
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void BM_ReadPixels8BitSurfaceRGBA(benchmark::State& state) { readPixels(state, 24, GL_RGBA, GL_UNSIGNED_BYTE); }
// On a driver without BGRA read-back this is skipped rather than timing a call that would be
// refused.
void BM_ReadPixels8BitSurfaceBGRA(benchmark::State& state) {
    if (!driver(24).bgra)
        state.SkipWithError("the driver offers no GL_BGRA_EXT read-back");
    else
        readPixels(state, 24, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
}
void BM_ReadPixels565SurfaceRGB565(benchmark::State& state) {
    readPixels(state, 16, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
}
void BM_ReadPixels565SurfaceRGBA(benchmark::State& state) { readPixels(state, 16, GL_RGBA, GL_UNSIGNED_BYTE); }

} // namespace

BENCHMARK(BM_CopyXRGB8888);
BENCHMARK(BM_CopyRGB565);
BENCHMARK(BM_CopyRGB888);
BENCHMARK(BM_CopyFromRGBAXRGB8888);
BENCHMARK(BM_CopyFromRGBARGB565);
BENCHMARK(BM_CopyFromRGBARGB888);
BENCHMARK(BM_CopyFromBGRAXRGB8888);
BENCHMARK(BM_CopyFromBGRARGB565);
BENCHMARK(BM_CopyFromBGRARGB888);
BENCHMARK(BM_MemcpyFrame);
BENCHMARK(BM_ReadPixels8BitSurfaceRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPixels8BitSurfaceBGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPixels565SurfaceRGB565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPixels565SurfaceRGBA)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
