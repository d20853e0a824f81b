/*
 * Builds the demo's textures as float RGB images, filling each pixel through Image::fill with a
 * formula. lattice hashes a wrapped integer cell to 0..1, and smoothNoise blends the four cells
 * around a point. fbm sums octaves of this over a whole image, with periods chosen so each image
 * tiles at its edges. normalMap turns a height function into a normal map by differences across
 * neighbouring pixels. Image::bytes rounds the floats to bytes for the encoders, while flarePng
 * writes its RGBA bytes directly.
 */
#include "procedural_images.h"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "qel/host/image_encoders.h"
#include "scene_measures.h"

namespace SparkwellScene {

namespace {

// Deterministic lattice noise that tiles with the given period.
float lattice(int x, int y, int period, uint32_t seed) {
    // Wraps negative coordinates too: x = −1 with period 8 gives ((−1 % 8) + 8) % 8 = 7.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps the low 16 bits and scales them to 0..1 inclusive.
    return (float)((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

float smoothNoise(float x, float y, int period, uint32_t seed) {
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    float fx = x - x0, fy = y - y0;
    // Smoothstep (3f² − 2f³) gives zero slope at the cell corners, so no creases show along cell
    // edges.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = lattice(x0, y0, period, seed), b = lattice(x0 + 1, y0, period, seed);
    float c = lattice(x0, y0 + 1, period, seed), d = lattice(x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Octaves of noise over a size x size image that wraps at its edges; 0..1.
float fbm(float u, float v, int size, uint32_t seed, int octaves = 4) {
    float sum = 0, weight = 0.5f, total = 0;
    int period = 8;
    for (int i = 0; i < octaves; i++) {
        // u · period / size maps the image width onto exactly `period` cells, so u = size lands
        // back on cell 0. The octaves cover 8, 16, 32 and 64 cells, each with its own seed.
        sum += weight * smoothNoise(u * period / size, v * period / size, period, seed + i);
        total += weight;
        weight *= 0.5f;
        period *= 2;
    }
    // Dividing by the summed weights (0.9375 for four octaves) keeps the result within 0..1.
    return sum / total;
}

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// Rounds to nearest, so 0.5 becomes lround(127.5) = 128.
uint8_t byteOf(float v) { return (uint8_t)std::lround(clamp01(v) * 255.0f); }

// A height field (0..1, tiling) as a tangent-space normal map: x to the
// right, y down the rows (the direction texture v grows), z out.
Image normalMap(unsigned size, const std::function<float(int x, int y)>& height, float strength) {
    Image out(size);
    // Wraps neighbour lookups, so edge pixels take their differences across the opposite edge and
    // the normal map tiles.
    auto h = [&](int x, int y) { return height(((x % (int)size) + size) % size, ((y % (int)size) + size) % size); };
    out.fill([&](unsigned x, unsigned y, float* n) {
        float dx = (h(x + 1, y) - h(x - 1, y)) * strength;
        float dy = (h(x, y + 1) - h(x, y - 1)) * strength;
        float length = std::sqrt(dx * dx + dy * dy + 1);
        // The normal (−dx, −dy, 1) is normalized and mapped from −1..1 into 0..1, so flat ground
        // becomes (0.5, 0.5, 1).
        n[0] = -dx / length * 0.5f + 0.5f;
        n[1] = -dy / length * 0.5f + 0.5f;
        n[2] = 1 / length * 0.5f + 0.5f;
    });
    return out;
}

// Floor: 4 x 4 stone tiles with mortar joints between them.
const unsigned FLOOR_TEXTURE = 256;
const unsigned TILE = FLOOR_TEXTURE / 4;

// 0 in the joint, rising over the bevel to 1 on the tile's face.
float tileFace(unsigned x, unsigned y) {
    // This is the distance to the nearest tile edge. With TILE = 64, x % 64 = 0 or 63 gives 0 and
    // 31 gives the peak. An edge of 1.5 or less gives 0, reaching 1 at 5.5, so the joint is two
    // pixels on each side and the bevel spans four.
    float ex = (float)std::min(x % TILE, TILE - 1 - x % TILE);
    float ey = (float)std::min(y % TILE, TILE - 1 - y % TILE);
    float edge = std::min(ex, ey);
    return clamp01((edge - 1.5f) / 4.0f);
}

// One shade per tile, with period 4 so the 4 × 4 tiles wrap with the texture.
float tileShade(unsigned x, unsigned y) { return lattice((int)(x / TILE), (int)(y / TILE), 4, 7); }

// Pillars: patinated bronze with grooved rings, rows running up the pillar.
const unsigned PILLAR_TEXTURE = 128;

float ringProfile(unsigned y) {
    // |sin| over 4π has four humps down the texture, with grooves at y = 0, 32, 64 and 96. The
    // power 0.35 widens the humps and keeps the grooves narrow.
    float r = std::fabs(std::sin((float)y / PILLAR_TEXTURE * PI * 4));
    return std::pow(r, 0.35f);
}

} // namespace

std::vector<uint8_t> Image::bytes() const {
    std::vector<uint8_t> out(rgb.size());
    for (size_t i = 0; i < rgb.size(); i++)
        out[i] = byteOf(rgb[i]);
    return out;
}

Image floorDiffuse() {
    Image img(FLOOR_TEXTURE);
    img.fill([](unsigned x, unsigned y, float* c) {
        float face = tileFace(x, y);
        float shade = tileShade(x, y);
        float grain = fbm((float)x, (float)y, FLOOR_TEXTURE, 11);
        // 1 − |2n − 1| peaks where the noise crosses 0.5, and the sixth power thins these peaks
        // into narrow veins.
        float veins = std::pow(1 - std::fabs(fbm((float)x, (float)y, FLOOR_TEXTURE, 23) * 2 - 1), 6.0f);
        float stone[3] = {0.66f + 0.10f * shade, 0.55f + 0.07f * shade, 0.42f + 0.03f * shade};
        for (int i = 0; i < 3; i++) {
            float v = stone[i] * (0.82f + 0.3f * grain) - 0.12f * veins;
            float mortar = 0.22f + 0.06f * grain;
            // Blends from mortar to stone by the tile face, so the joints take the mortar colour.
            c[i] = mortar + (v - mortar) * face;
        }
    });
    return img;
}

Image floorNormal() {
    return normalMap(
        FLOOR_TEXTURE,
        [](int x, int y) { return tileFace(x, y) * 0.8f + fbm((float)x, (float)y, FLOOR_TEXTURE, 31) * 0.25f; }, 3.0f);
}

Image floorGloss() {
    Image img(FLOOR_TEXTURE);
    img.fill([](unsigned x, unsigned y, float* c) {
        // Joints keep only a 0.03 floor of gloss.
        float g = tileFace(x, y) * (0.45f + 0.35f * fbm((float)x, (float)y, FLOOR_TEXTURE, 41)) + 0.03f;
        c[0] = c[1] = c[2] = g;
    });
    return img;
}

Image pillarDiffuse() {
    Image img(PILLAR_TEXTURE);
    img.fill([](unsigned x, unsigned y, float* c) {
        // Scaling x by 4 and y by 0.25 stretches the noise into vertical streaks.
        float streak = fbm((float)x * 4, (float)y * 0.25f, PILLAR_TEXTURE, 53);
        // Noise below about 0.455 gives pure bronze, and noise above about 0.909 gives full
        // verdigris.
        float patina = clamp01(fbm((float)x, (float)y, PILLAR_TEXTURE, 59) * 2.2f - 1.0f);
        float bronze[3] = {0.62f, 0.43f, 0.24f}, verdigris[3] = {0.30f, 0.52f, 0.44f};
        float ring = ringProfile(y);
        for (int i = 0; i < 3; i++)
            c[i] = (bronze[i] + (verdigris[i] - bronze[i]) * patina) * (0.75f + 0.35f * streak) * (0.55f + 0.45f * ring);
    });
    return img;
}

Image pillarNormal() {
    return normalMap(
        PILLAR_TEXTURE, [](int x, int y) { return ringProfile(y) * 0.6f + fbm((float)x, (float)y, PILLAR_TEXTURE, 61) * 0.1f; },
        4.0f);
}

Image pillarGloss() {
    Image img(PILLAR_TEXTURE);
    img.fill([](unsigned x, unsigned y, float* c) {
        // The seed and formula match the diffuse patina, so gloss drops exactly where verdigris
        // shows.
        float patina = clamp01(fbm((float)x, (float)y, PILLAR_TEXTURE, 59) * 2.2f - 1.0f);
        c[0] = c[1] = c[2] = (0.85f - 0.6f * patina) * (0.3f + 0.7f * ringProfile(y));
    });
    return img;
}

// A soft radial glow: bright core, wide halo, nothing at the quad's edge.
std::string flarePng() {
    const unsigned size = 128;
    PngImage picture;
    picture.width = picture.height = size;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.rows.resize(size * size * 4);
    for (unsigned y = 0; y < size; y++)
        for (unsigned x = 0; x < size; x++) {
            // Pixel centres map to −1..1, so r = 1 falls at the midpoints of the edges.
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            // fade is 1 up to r = 0.75 and reaches 0 at r = 1, so the corners stay fully
            // transparent.
            float fade = clamp01((1.0f - r) / 0.25f);
            float glow = clamp01((std::exp(-r * r * 7.0f) + 0.4f * std::exp(-r * 3.0f)) * fade);
            uint8_t* p = &picture.rows[(y * size + x) * 4];
            p[0] = 255;
            p[1] = byteOf(0.95f + 0.05f * glow);
            p[2] = byteOf(0.85f + 0.15f * glow);
            p[3] = byteOf(glow);
        }
    return makePng(picture);
}

} // namespace SparkwellScene
