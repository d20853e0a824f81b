#ifndef SPARKWELL_SCENE_PROCEDURAL_IMAGES_H
#define SPARKWELL_SCENE_PROCEDURAL_IMAGES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The demo's textures, made from tiling noise with fixed seeds: stone floor
// tiles and bronze pillar rings as diffuse, normal and gloss maps, and the
// light flare.
namespace SparkwellScene {

struct Image {
    unsigned size;
    std::vector<float> rgb; // size x size x 3, top row first

    explicit Image(unsigned s) : size(s), rgb((size_t)s * s * 3) {}
    void fill(const std::function<void(unsigned x, unsigned y, float* rgb)>& pixel) {
        for (unsigned y = 0; y < size; y++)
            for (unsigned x = 0; x < size; x++)
                pixel(x, y, &rgb[((size_t)y * size + x) * 3]);
    }
    // Channels rounded to bytes, top row first.
    std::vector<uint8_t> bytes() const;
};

Image floorDiffuse();
Image floorNormal();
Image floorGloss();
Image pillarDiffuse();
Image pillarNormal();
Image pillarGloss();

// The flare as a PNG file: a soft radial glow with alpha.
std::string flarePng();

} // namespace SparkwellScene

#endif
