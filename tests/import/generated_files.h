#ifndef QEL_TEST_GENERATED_FILES_H
#define QEL_TEST_GENERATED_FILES_H

// Model and image files written byte by byte, for what the sample files do
// not hold: paths that leave the model's folder, images of each format the
// converter decodes, PLY files that assimp reads only in part.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Generated {

inline void put16(std::string& s, unsigned v) { s += {(char)(v & 255), (char)(v >> 8 & 255)}; }
inline void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++)
        s += (char)(v >> (8 * i) & 255);
}
inline void put16be(std::string& s, unsigned v) { s += {(char)(v >> 8 & 255), (char)(v & 255)}; }
inline void put32be(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; i--)
        s += (char)(v >> (8 * i) & 255);
}
inline void putFloat(std::string& s, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(s, u);
}

// One textured triangle as a glTF buffer: positions (0,0,0), (scale,0,0),
// (0,scale,0), texture coordinates, 16-bit indices.
inline std::string triangleBuffer(float scale) {
    std::string b;
    for (float v : {0.0f, 0.0f, 0.0f, scale, 0.0f, 0.0f, 0.0f, scale, 0.0f})
        putFloat(b, v);
    for (float v : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f})
        putFloat(b, v);
    for (unsigned i : {0u, 1u, 2u, 0u})
        put16(b, i);
    return b;
}

// A glTF 2.0 file of that triangle, with its buffer at bufferUri and a base
// colour image at imageUri.
inline std::string triangleGltf(const std::string& bufferUri, const std::string& imageUri) {
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"indices":2,"material":0}]}],
"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
"textures":[{"source":0}],"images":[{"uri":")" +
           imageUri + R"("}],
"buffers":[{"uri":")" + bufferUri + R"(","byteLength":68}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24},
               {"buffer":0,"byteOffset":60,"byteLength":6}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
             {"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"},
             {"bufferView":2,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

// An OBJ triangle whose material, from library mtl, is named material.
inline std::string triangleObj(const std::string& mtl) {
    return "mtllib " + mtl + "\nusemtl material\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
}
inline std::string mtlWithMap(const std::string& map) { return "newmtl material\nKd 1 1 1\nmap_Kd " + map + "\n"; }

// Images of RGB pixels, rows top first.
struct Rgb {
    unsigned width, height;
    std::vector<uint8_t> pixels;
};

// Uncompressed true colour, top-left origin.
inline std::string tgaFile(const Rgb& image) {
    std::string s(12, '\0');
    s[2] = 2;
    put16(s, image.width);
    put16(s, image.height);
    s += {24, 0x20};
    for (size_t i = 0; i < image.pixels.size(); i += 3)
        s += {(char)image.pixels[i + 2], (char)image.pixels[i + 1], (char)image.pixels[i]};
    return s;
}

// 24 bits, rows bottom first, each padded to four bytes.
inline std::string bmpFile(const Rgb& image) {
    unsigned row = (image.width * 3 + 3) / 4 * 4;
    std::string s = "BM";
    put32(s, 54 + row * image.height);
    put32(s, 0);
    put32(s, 54);
    for (uint32_t v : {40u, image.width, image.height})
        put32(s, v);
    put16(s, 1);
    put16(s, 24);
    for (uint32_t v : {0u, row * image.height, 2835u, 2835u, 0u, 0u})
        put32(s, v);
    for (unsigned y = image.height; y-- > 0;) {
        for (unsigned x = 0; x < image.width; x++) {
            const uint8_t* p = &image.pixels[(y * image.width + x) * 3];
            s += {(char)p[2], (char)p[1], (char)p[0]};
        }
        s.append(row - image.width * 3, '\0');
    }
    return s;
}

// RGB, 8 bits, raw channel planes (big-endian header).
inline std::string psdFile(const Rgb& image) {
    std::string s = "8BPS";
    put16be(s, 1);
    s.append(6, '\0');
    put16be(s, 3);
    put32be(s, image.height);
    put32be(s, image.width);
    put16be(s, 8);
    put16be(s, 3);
    for (int i = 0; i < 3; i++)
        put32be(s, 0);
    put16be(s, 0);
    for (unsigned c = 0; c < 3; c++)
        for (size_t i = c; i < image.pixels.size(); i += 3)
            s += (char)image.pixels[i];
    return s;
}

// Up to four colours; the LZW codes stay three bits wide because a clear
// code comes before every second pixel.
inline std::string gifFile(const Rgb& image) {
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<unsigned> indices;
    for (size_t i = 0; i < image.pixels.size(); i += 3) {
        std::array<uint8_t, 3> c = {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
        size_t k = 0;
        while (k < palette.size() && palette[k] != c)
            k++;
        if (k == palette.size())
            palette.push_back(c);
        indices.push_back((unsigned)k);
    }
    palette.resize(4);
    std::string s = "GIF89a";
    put16(s, image.width);
    put16(s, image.height);
    s += {(char)0x81, 0, 0};
    for (const auto& c : palette)
        s += {(char)c[0], (char)c[1], (char)c[2]};
    s += ',';
    put16(s, 0);
    put16(s, 0);
    put16(s, image.width);
    put16(s, image.height);
    s += {0, 2};
    std::string data;
    unsigned bits = 0, count = 0;
    auto code = [&](unsigned c) {
        bits |= c << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8)
            data += (char)(bits & 255);
    };
    for (size_t i = 0; i < indices.size(); i++) {
        if (i % 2 == 0)
            code(4);
        code(indices[i]);
    }
    code(5);
    if (count)
        data += (char)(bits & 255);
    for (size_t i = 0; i < data.size(); i += 255) {
        std::string block = data.substr(i, 255);
        s += (char)block.size();
        s += block;
    }
    s += {0, ';'};
    return s;
}

// Radiance RGBE, flat (no run lengths: narrower than eight pixels); values
// rows top first, three floats a pixel.
inline std::string hdrFile(unsigned width, unsigned height, const std::vector<float>& values) {
    std::string s = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                    std::to_string(width) + "\n";
    for (size_t i = 0; i < values.size(); i += 3) {
        float m = std::max({values[i], values[i + 1], values[i + 2]});
        if (m < 1e-32f) {
            s.append(4, '\0');
            continue;
        }
        int e;
        float f = std::frexp(m, &e) * 256.0f / m;
        s += {(char)(uint8_t)(values[i] * f), (char)(uint8_t)(values[i + 1] * f), (char)(uint8_t)(values[i + 2] * f),
              (char)(e + 128)};
    }
    return s;
}

} // namespace Generated

#endif
