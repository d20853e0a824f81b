/*
 * Wraps the image encoders from image_files.h so each returns the encoded file as a byte vector
 * instead of a string, ready to embed. solid builds flat RGB pixel buffers to feed them.
 */
#ifndef QEL_TEST_IMAGE_BYTES_H
#define QEL_TEST_IMAGE_BYTES_H

// Whole image files in memory, as byte vectors for embedding in scene files.

#include <png.h>

#include <vector>

#include "image_files.h"

namespace QELTest {

inline std::vector<unsigned char> bytesOf(const std::string& file) {
    return std::vector<unsigned char>(file.begin(), file.end());
}

// RGB pixels, row after row, top row first.
inline std::vector<unsigned char> makePng(unsigned w, unsigned h, const std::vector<unsigned char>& rgb) {
    // The pixels go in as one flat RGB vector, taken as the PNG's rows.
    PngImage picture;
    picture.width = w;
    picture.height = h;
    picture.colorType = PNG_COLOR_TYPE_RGB;
    picture.rows = rgb;
    return bytesOf(::makePng(picture));
}

inline std::vector<unsigned char> makeJpeg(unsigned w, unsigned h, const std::vector<unsigned char>& rgb) {
    // The 3 is the channel count, matching the RGB input.
    return bytesOf(::makeJpeg(w, h, 3, rgb));
}

#ifdef QEL_HAVE_ETC1
inline std::vector<unsigned char> makePkm(unsigned w, unsigned h, const std::vector<unsigned char>& rgb) {
    return bytesOf(::makePkm(w, h, rgb));
}
#endif

inline std::vector<unsigned char> solid(unsigned w, unsigned h, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> p;
    // Produces w * h pixels of three bytes each, so a zero width or height gives an empty vector.
    for (unsigned i = 0; i < w * h; i++) {
        p.push_back(r);
        p.push_back(g);
        p.push_back(b);
    }
    return p;
}

} // namespace QELTest

#endif
