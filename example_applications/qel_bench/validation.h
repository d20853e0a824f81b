#ifndef QEL_BENCH_VALIDATION_H
#define QEL_BENCH_VALIDATION_H

// The check frames of qel-bench: each scene rendered at a fixed animation
// time into an offscreen target of a fixed size, and compared with the
// reference that the build renders on Mesa's llvmpipe.

#include <string>
#include <vector>

#include "bench_scenes.h"

namespace QELBench {

// The check frame: its size and animation time.
const unsigned CHECK_WIDTH = 256, CHECK_HEIGHT = 192;
const float CHECK_TIME = 1.25f;

// A frame passes when its peak signal-to-noise ratio against the reference
// is at least PSNR_THRESHOLD dB over the whole frame and at least
// TILE_PSNR_THRESHOLD dB in every tile of TILE x TILE pixels, so that a
// small wrong region fails as well as a frame that is wrong everywhere.
const double PSNR_THRESHOLD = 30.0;
const double TILE_PSNR_THRESHOLD = 20.0;
const unsigned TILE = 32;
// What identical frames give (the ratio itself is infinite).
const double PSNR_IDENTICAL = 99.0;

// RGBA pixels, rows top first.
struct Image {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

struct Comparison {
    double psnr = 0;
    double worstTilePsnr = 0;
    bool passed = false;
};

// Compares the colour channels (alpha is ignored). Images of different
// sizes give 0 dB and fail.
Comparison compareImages(const Image& frame, const Image& reference);

// Renders the scene's check frame; the default framebuffer and the
// viewport are restored afterwards. Throws QEL::Exception on a GL failure
// or where the driver cannot render into a texture.
Image renderCheckFrame(BenchScene& scene);

// PNG files of check frames. readPng returns false with the reason.
void writePng(const Image& image, const std::string& path);
bool readPng(const std::string& path, Image& image, std::string& error);

} // namespace QELBench

#endif
