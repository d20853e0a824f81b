#ifndef QEL_HOST_IMAGE_ENCODERS_H
#define QEL_HOST_IMAGE_ENCODERS_H

#include <cstdint>
#include <string>
#include <vector>

// Image files encoded in memory with libpng, libjpeg and android-libetc1,
// and PNG files decoded, for host code only (the engine has decoders of its
// own and never links this): test images and fuzz seeds, the demo's
// generated textures and screenshots, the benchmarks' images, the model
// converter.

struct PngImage {
    unsigned width = 0;
    unsigned height = 0;
    int colorType = 0; // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    // Rows as stored: samples in file order, 16-bit ones big-endian.
    std::vector<uint8_t> rows;
    // RGB triples of a palette image.
    std::vector<uint8_t> palette;
    // zlib's level, 0 to 9; -1 for its default.
    int compression = -1;
};
std::string makePng(const PngImage& picture);
// Any PNG as 8-bit RGB rows, or RGBA where it has transparency; false for
// data libpng cannot decode or an image over 16384 pixels on a side, with
// the reason in error.
bool decodePng(const std::string& file, PngImage& picture, std::string& error);

// components 3 (RGB), 1 (greyscale) or 4 (CMYK), rows tightly packed.
std::string makeJpeg(unsigned width, unsigned height, int components, const std::vector<uint8_t>& pixels,
                     int quality = 100);

#ifdef QEL_HAVE_ETC1
// A PKM file of the RGB image (tightly packed rows). Only with
// android-libetc1, which cross builds usually lack.
std::string makePkm(unsigned width, unsigned height, const std::vector<uint8_t>& rgb);
// The same pixels as the ETC1 decoder gives them back, for comparing.
std::vector<uint8_t> decodePkmBlocks(const std::string& pkm, unsigned width, unsigned height);
#endif

#endif
