/*
 * Fills pixel buffers with a deterministic pattern, so decoded images can be compared byte for
 * byte.
 */
#include "image_files.h"

std::vector<uint8_t> patternPixels(unsigned width, unsigned height, unsigned channels) {
    // Byte (x, y, c) is x*37 + y*91 + c*53 + 7, modulo 256. For example, x=1, y=0, c=0 gives 44.
    std::vector<uint8_t> p(width * height * channels);
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++)
            for (unsigned c = 0; c < channels; c++)
                p[(y * width + x) * channels + c] = (uint8_t)(x * 37 + y * 91 + c * 53 + 7);
    return p;
}
