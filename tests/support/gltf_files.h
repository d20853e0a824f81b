#ifndef QEL_TEST_GLTF_FILES_H
#define QEL_TEST_GLTF_FILES_H

// glTF 2.0 files written by the tests: meshes placed in world space, one
// node each, with materials given as their JSON and images beside the file,
// for what the sample models do not hold (alpha modes, chosen metallic and
// roughness, mirrored nodes).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace GltfFiles {

// Triangles with a normal and texture coordinates at every vertex.
struct Mesh {
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;
};

// A rectangle in the plane z, facing +z, counter-clockwise seen from +z;
// u runs along x, v down y as glTF's images do.
inline Mesh panel(float x0, float y0, float x1, float y1, float z = 0) {
    Mesh m;
    m.positions = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    m.uvs = {0, 1, 1, 1, 1, 0, 0, 0};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// A sphere of rings x segments quads, outward faces counter-clockwise.
inline Mesh sphere(float cx, float cy, float cz, float radius, unsigned rings = 32, unsigned segments = 48) {
    Mesh m;
    const float pi = 3.14159265f;
    for (unsigned r = 0; r <= rings; r++)
        for (unsigned s = 0; s <= segments; s++) {
            float theta = pi * r / rings, phi = 2 * pi * s / segments;
            float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = -std::sin(theta) * std::sin(phi);
            m.positions.insert(m.positions.end(), {cx + radius * x, cy + radius * y, cz + radius * z});
            m.normals.insert(m.normals.end(), {x, y, z});
            m.uvs.insert(m.uvs.end(), {(float)s / segments, (float)r / rings});
        }
    for (unsigned r = 0; r < rings; r++)
        for (unsigned s = 0; s < segments; s++) {
            uint16_t a = (uint16_t)(r * (segments + 1) + s), b = (uint16_t)(a + segments + 1);
            m.indices.insert(m.indices.end(), {a, b, (uint16_t)(a + 1), (uint16_t)(a + 1), b, (uint16_t)(b + 1)});
        }
    return m;
}

class Writer {
public:
    // Returns the material's index. json is the material object.
    int material(const std::string& json) {
        materials.push_back(json);
        return (int)materials.size() - 1;
    }
    // A texture of the image at uri, beside the file; returns its index.
    int texture(const std::string& uri) {
        images.push_back(uri);
        return (int)images.size() - 1;
    }
    // A node drawing the mesh with the material; nodeFields are further
    // members of the node, such as "scale":[-1,1,1].
    void draw(const Mesh& mesh, int material, const std::string& nodeFields = "") {
        meshes.push_back({mesh, material, nodeFields});
    }

    // Names an extension in extensionsUsed, without which assimp ignores it.
    void uses(const std::string& extension) { extensions.push_back(extension); }

    // Writes name.gltf and name.bin into dir; returns the .gltf's path.
    std::string write(const TempDir& dir, const std::string& name) const {
        std::string buffer, views, accessors, meshList, nodes, sceneNodes;
        auto view = [&](const void* data, size_t bytes) {
            if (!views.empty())
                views += ",";
            views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(buffer.size()) +
                     ",\"byteLength\":" + std::to_string(bytes) + "}";
            buffer.append(static_cast<const char*>(data), bytes);
            buffer.append((4 - buffer.size() % 4) % 4, '\0');
        };
        unsigned accessor = 0;
        for (size_t i = 0; i < meshes.size(); i++) {
            const Mesh& m = meshes[i].mesh;
            unsigned count = (unsigned)m.positions.size() / 3;
            float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
            for (size_t k = 0; k < m.positions.size(); k++) {
                low[k % 3] = std::min(low[k % 3], m.positions[k]);
                high[k % 3] = std::max(high[k % 3], m.positions[k]);
            }
            auto number = [](float f) { return std::to_string(f); };
            std::string bounds = ",\"min\":[" + number(low[0]) + "," + number(low[1]) + "," + number(low[2]) +
                                 "],\"max\":[" + number(high[0]) + "," + number(high[1]) + "," + number(high[2]) + "]";
            auto add = [&](const std::string& type, unsigned componentType, unsigned n, const std::string& extra) {
                if (!accessors.empty())
                    accessors += ",";
                accessors += "{\"bufferView\":" + std::to_string(accessor) + ",\"componentType\":" +
                             std::to_string(componentType) + ",\"count\":" + std::to_string(n) + ",\"type\":\"" +
                             type + "\"" + extra + "}";
                return accessor++;
            };
            view(m.positions.data(), m.positions.size() * 4);
            unsigned p = add("VEC3", 5126, count, bounds);
            view(m.normals.data(), m.normals.size() * 4);
            unsigned n = add("VEC3", 5126, count, "");
            view(m.uvs.data(), m.uvs.size() * 4);
            unsigned t = add("VEC2", 5126, count, "");
            view(m.indices.data(), m.indices.size() * 2);
            unsigned x = add("SCALAR", 5123, (unsigned)m.indices.size(), "");
            std::string index = std::to_string(i);
            meshList += std::string(i ? "," : "") + "{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                        std::to_string(p) + ",\"NORMAL\":" + std::to_string(n) + ",\"TEXCOORD_0\":" +
                        std::to_string(t) + "},\"indices\":" + std::to_string(x) + ",\"material\":" +
                        std::to_string(meshes[i].material) + "}]}";
            nodes += std::string(i ? "," : "") + "{\"name\":\"node" + index + "\",\"mesh\":" + index +
                     (meshes[i].nodeFields.empty() ? "" : "," + meshes[i].nodeFields) + "}";
            sceneNodes += std::string(i ? "," : "") + index;
        }
        std::string materialList, textureList, imageList;
        for (size_t i = 0; i < materials.size(); i++)
            materialList += std::string(i ? "," : "") + materials[i];
        for (size_t i = 0; i < images.size(); i++) {
            textureList += std::string(i ? "," : "") + "{\"source\":" + std::to_string(i) + "}";
            imageList += std::string(i ? "," : "") + "{\"uri\":\"" + images[i] + "\"}";
        }
        std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + sceneNodes +
                           "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshList + "],\"materials\":[" +
                           materialList + "],\"buffers\":[{\"uri\":\"" + name + ".bin\",\"byteLength\":" +
                           std::to_string(buffer.size()) + "}],\"bufferViews\":[" + views + "],\"accessors\":[" +
                           accessors + "]";
        if (!images.empty())
            json += ",\"textures\":[" + textureList + "],\"images\":[" + imageList + "]";
        for (size_t i = 0; i < extensions.size(); i++)
            json += std::string(i ? ",\"" : ",\"extensionsUsed\":[\"") + extensions[i] + "\"" +
                    (i + 1 == extensions.size() ? "]" : "");
        json += "}";
        dir.write(name + ".bin", buffer);
        return dir.write(name + ".gltf", json);
    }

private:
    struct Drawn {
        Mesh mesh;
        int material;
        std::string nodeFields;
    };
    std::vector<std::string> materials, images, extensions;
    std::vector<Drawn> meshes;
};

} // namespace GltfFiles

#endif
