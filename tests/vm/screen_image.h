#ifndef QEL_TEST_VM_SCREEN_IMAGE_H
#define QEL_TEST_VM_SCREEN_IMAGE_H

#include <cstdint>
#include <string>
#include <vector>

// Screens of the test VM and the host's reference frames: 8-bit RGB
// pixels, top row first.
struct RgbImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb;

    RgbImage() = default;
    RgbImage(unsigned w, unsigned h) : width(w), height(h), rgb((size_t)w * h * 3, 0) {}
    uint8_t* at(unsigned x, unsigned y) { return &rgb[((size_t)y * width + x) * 3]; }
    const uint8_t* at(unsigned x, unsigned y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

// Binary PPM (P6, maxval 255) as QEMU's screendump writes it. Throws
// std::runtime_error on a file it cannot read.
RgbImage readPpm(const std::string& path);
// 8-bit PNG of any colour type (alpha dropped). Throws std::runtime_error.
RgbImage readPng(const std::string& path);
void writePng(const std::string& path, const RgbImage& image);

// A width x height black screen with picture at its top-left corner
// (clipped), where the board path places a frame smaller than the screen.
RgbImage onBlackScreen(const RgbImage& picture, unsigned width, unsigned height);

// The picture as a screen shows it turned rotation degrees clockwise (0,
// 90, 180 or 270): at 90 its top row runs down the right-hand side.
RgbImage turnImage(const RgbImage& picture, int rotation);

// Rounds each channel to the nearest level that a framebuffer channel of
// that many bits holds and widens it back to 8 bits, so a screen of that
// depth (widened by QEMU) and a reference rendered at 8 bits per channel
// compare at the levels the screen can show. Values that already are such
// levels are kept.
RgbImage reduceToDepth(const RgbImage& image, unsigned redBits, unsigned greenBits, unsigned blueBits);

// How a screen differs from its reference.
struct ImageDifference {
    bool sameSize = false;
    double meanChannel = 0;    // mean absolute difference over all channels
    unsigned maxChannel = 0;   // largest channel difference
    unsigned pixelsOver = 0;   // pixels with a channel differing by more than the tolerance
    unsigned worstTile = 0;    // most such pixels in one 8x8 tile
    unsigned worstTileX = 0;   // that tile's top-left corner
    unsigned worstTileY = 0;
    std::string describe() const;
};

// Differences of actual from expected; pixels whose every channel lies
// within channelTolerance do not count as over it.
ImageDifference compareImages(const RgbImage& actual, const RgbImage& expected, unsigned channelTolerance);

// What a correct frame may show against its reference: renderers on two
// machines disagree on few, scattered pixels (an edge, a rounding), while a
// wrong pixel layout, a flip, a wrong row stride or a console drawn over
// the frame moves many pixels or a dense patch of them.
struct DifferenceLimits {
    unsigned channelTolerance = 24;
    double maxPixelsOverFraction = 0.002;
    unsigned maxTilePixelsOver = 8;
    double maxMeanChannel = 2.0;
};
bool withinLimits(const ImageDifference& difference, const DifferenceLimits& limits, unsigned pixelCount);

// Per-pixel difference image: black where equal, brighter where farther
// apart, red where over the tolerance.
RgbImage differenceImage(const RgbImage& actual, const RgbImage& expected, unsigned channelTolerance);

// Bounding box of the pixels whose every channel lies within tolerance of
// colour; empty (found false) when there are none.
struct PixelBox {
    bool found = false;
    unsigned left = 0, top = 0, right = 0, bottom = 0; // inclusive
    unsigned count = 0;                                // matching pixels
};
PixelBox findColour(const RgbImage& image, const uint8_t colour[3], unsigned tolerance);

#endif
