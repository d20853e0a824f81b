#ifndef QEL_TEST_GENERATED_FILES_H
#define QEL_TEST_GENERATED_FILES_H

// Model files written byte by byte, for what the sample files do not hold:
// paths that leave the model's folder.
#include <cstdint>
#include <cstring>
#include <string>

namespace Generated {

inline void put16(std::string& s, unsigned v) { s += {(char)(v & 255), (char)(v >> 8 & 255)}; }
inline void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++)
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

} // namespace Generated

#endif
