#ifndef QEL_IMPORT_IMAGE_PIXELS_H
#define QEL_IMPORT_IMAGE_PIXELS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Images decoded to pixels, resized and encoded again, for the formats and
// sizes the engine does not take as they are. Decoding is stb_image's
// (Debian's libstb-dev), limited to PNG, JPEG, TGA, BMP, GIF, PSD and HDR.
namespace QelImport {

// 8 bits a sample, rows top first and tightly packed; 3 channels (RGB) or
// 4 (RGBA).
struct Pixels {
    unsigned width = 0;
    unsigned height = 0;
    unsigned channels = 0;
    std::vector<uint8_t> data;
};

// Larger images are refused before any pixel is allocated.
const unsigned MAX_DECODED_SIDE = 16384;
const size_t MAX_DECODED_PIXELS = size_t(1) << 26;

// The size a file states, without decoding it; false when stb_image does
// not know the format.
bool imageSize(const std::string& bytes, unsigned& width, unsigned& height);

// Decodes the file: a grey image becomes RGB, one with alpha RGBA (RGB
// where its alpha is opaque throughout); a GIF gives its first frame, a PSD
// its composite image; an HDR image is mapped to 8 bits. False with the
// reason in why for data stb_image cannot decode and for images past the
// limits above.
bool decodeImage(const std::string& bytes, Pixels& out, std::string& why);

// The power of two nearest to n (above it on a tie), at least 1.
unsigned nearestPowerOfTwo(unsigned n);

// The image at another size, filtered.
Pixels resized(const Pixels& in, unsigned width, unsigned height);

std::string encodePng(const Pixels& image);
// RGB only; an alpha channel is left out.
std::string encodeJpeg(const Pixels& image);

} // namespace QelImport

#endif
