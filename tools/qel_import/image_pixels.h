#ifndef QEL_IMPORT_IMAGE_PIXELS_H
#define QEL_IMPORT_IMAGE_PIXELS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Images decoded to pixels and encoded again, for the formats the engine
// does not take as they are. Decoding is stb_image's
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

// Decodes the file: a grey image becomes RGB, one with alpha RGBA (RGB
// where its alpha is opaque throughout); a GIF gives its first frame, a PSD
// its composite image; an HDR image is mapped to 8 bits. False with the
// reason in why for data stb_image cannot decode and for images past the
// limits above.
bool decodeImage(const std::string& bytes, Pixels& out, std::string& why);

std::string encodePng(const Pixels& image);

} // namespace QelImport

#endif
