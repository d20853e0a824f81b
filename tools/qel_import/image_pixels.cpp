#include "image_pixels.h"

#include <png.h>

#include "qel/host/image_encoders.h"

// The converter's only copy of stb_image's and stb_image_resize's code.
// Reading from memory only, of the formats named in the header, and never
// past the converter's own side limit.
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_PSD
#define STBI_ONLY_HDR
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

#include <climits>
#include <memory>

namespace QelImport {

static_assert(MAX_DECODED_SIDE == STBI_MAX_DIMENSIONS, "stb_image's limit is the converter's");

bool imageSize(const std::string& bytes, unsigned& width, unsigned& height) {
    int w = 0, h = 0, comp = 0;
    if (bytes.empty() || bytes.size() > (size_t)INT_MAX ||
        !stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), (int)bytes.size(), &w, &h, &comp) ||
        w <= 0 || h <= 0)
        return false;
    width = (unsigned)w;
    height = (unsigned)h;
    return true;
}

bool decodeImage(const std::string& bytes, Pixels& out, std::string& why) {
    if (bytes.empty() || bytes.size() > (size_t)INT_MAX) {
        why = "it is empty or too large";
        return false;
    }
    const stbi_uc* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, (int)bytes.size(), &w, &h, &comp)) {
        why = std::string("stb_image cannot read it (") + stbi_failure_reason() + ")";
        return false;
    }
    if (w <= 0 || h <= 0 || (unsigned)w > MAX_DECODED_SIDE || (unsigned)h > MAX_DECODED_SIDE ||
        (size_t)w * (size_t)h > MAX_DECODED_PIXELS) {
        why = "its " + std::to_string(w) + " x " + std::to_string(h) + " pixels are more than the converter decodes (" +
              std::to_string(MAX_DECODED_SIDE) + " a side, " + std::to_string(MAX_DECODED_PIXELS) + " in all)";
        return false;
    }
    int channels = comp == 2 || comp == 4 ? 4 : 3;
    // An HDR image is mapped by stb_image's own conversion at its defaults:
    // exposure 1 (the values as they are), a gamma of 2.2, then clamped to
    // 0..255.
    int dw = 0, dh = 0, dcomp = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data, (int)bytes.size(), &dw, &dh, &dcomp,
                                                                          channels),
                                                    stbi_image_free);
    if (!pixels) {
        why = std::string("stb_image cannot decode it (") + stbi_failure_reason() + ")";
        return false;
    }
    // A file may state one size in its header and decode to another (a GIF's
    // frames); the decoded one counts, within the same limits.
    if (dw <= 0 || dh <= 0 || (size_t)dw * (size_t)dh > MAX_DECODED_PIXELS) {
        why = "it decodes to more pixels than it states";
        return false;
    }
    out.width = (unsigned)dw;
    out.height = (unsigned)dh;
    out.channels = (unsigned)channels;
    size_t samples = (size_t)dw * dh * channels;
    const stbi_uc* p = pixels.get();
    // An alpha channel opaque throughout is left out (stb_image gives every
    // GIF one).
    bool opaque = channels == 4;
    for (size_t i = 3; opaque && i < samples; i += 4)
        opaque = p[i] == 255;
    if (opaque) {
        out.channels = 3;
        out.data.reserve(samples / 4 * 3);
        for (size_t i = 0; i < samples; i += 4)
            out.data.insert(out.data.end(), {p[i], p[i + 1], p[i + 2]});
    } else {
        out.data.assign(p, p + samples);
    }
    return true;
}

unsigned nearestPowerOfTwo(unsigned n) {
    unsigned below = 1;
    while (below <= n / 2)
        below *= 2;
    if (below >= n || below > UINT_MAX / 2)
        return below;
    unsigned above = below * 2;
    return n - below < above - n ? below : above;
}

Pixels resized(const Pixels& in, unsigned width, unsigned height) {
    Pixels out;
    out.width = width;
    out.height = height;
    out.channels = in.channels;
    out.data.assign((size_t)width * height * in.channels, 0);
    // Filtered as linear values: the same image may be a colour map and a
    // normal or gloss map, whose values are not sRGB.
    stbir_resize_uint8(in.data.data(), (int)in.width, (int)in.height, 0, out.data.data(), (int)width, (int)height, 0,
                       (int)in.channels);
    return out;
}

std::string encodePng(const Pixels& image) {
    PngImage picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.colorType = image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    picture.rows = image.data;
    return makePng(picture);
}

std::string encodeJpeg(const Pixels& image) {
    if (image.channels == 3)
        return makeJpeg(image.width, image.height, 3, image.data, 95);
    std::vector<uint8_t> rgb;
    rgb.reserve((size_t)image.width * image.height * 3);
    for (size_t i = 0; i + 2 < image.data.size(); i += image.channels)
        rgb.insert(rgb.end(), {image.data[i], image.data[i + 1], image.data[i + 2]});
    return makeJpeg(image.width, image.height, 3, rgb, 95);
}

} // namespace QelImport
