// The per-frame cost of showing an offscreen frame on the board: a 1280 x
// 720 RGBA frame converted into each framebuffer layout, next to a plain
// memcpy of the same frame bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "system/linux_compatible/framebuffer_copy.h"

using namespace QELImpl;

namespace {

const unsigned WIDTH = 1280, HEIGHT = 720;

std::vector<unsigned char> makeFrame() {
    std::vector<unsigned char> frame((size_t)WIDTH * HEIGHT * 4);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = (unsigned char)(i * 37 + (i >> 9));
    return frame;
}

void copyInto(benchmark::State& state, FramebufferLayout layout) {
    std::vector<unsigned char> frame = makeFrame();
    layout.visibleWidth = WIDTH;
    layout.visibleHeight = HEIGHT;
    layout.lineLength = WIDTH * layout.bitsPerPixel / 8;
    std::vector<unsigned char> fb((size_t)layout.lineLength * HEIGHT);
    for (auto _ : state) {
        copyFrameToFramebuffer(frame.data(), WIDTH, HEIGHT, layout, fb.data(), fb.size());
        benchmark::DoNotOptimize(fb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
}

void BM_CopyRGB565(benchmark::State& state) { copyInto(state, {16, 0, 0, 0, 0, 0, {11, 5}, {5, 6}, {0, 5}, {0, 0}}); }
void BM_CopyRGB888(benchmark::State& state) { copyInto(state, {24, 0, 0, 0, 0, 0, {16, 8}, {8, 8}, {0, 8}, {0, 0}}); }
void BM_CopyXRGB8888(benchmark::State& state) {
    copyInto(state, {32, 0, 0, 0, 0, 0, {16, 8}, {8, 8}, {0, 8}, {0, 0}});
}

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

} // namespace

BENCHMARK(BM_CopyRGB565);
BENCHMARK(BM_CopyRGB888);
BENCHMARK(BM_CopyXRGB8888);
BENCHMARK(BM_MemcpyFrame);
BENCHMARK_MAIN();
