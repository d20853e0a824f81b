// sparkwell-scene DIR: authors the sparkwell demo's scene and its images
// into DIR: sparkwell.EKB (with two embedded images), textures found
// beside it and through the "textures" search path, and flare.png.
// Everything is made from formulas and fixed seeds, so every build
// writes the same bytes.

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qel/exceptions/exception.h"
#include "qel/graphics/vertex_declaration.h"
#include "qel/host/ekb_writer.h"
#include "qel/host/image_encoders.h"

using namespace QEL;

namespace {

const float PI = 3.14159265f;
const float CYLINDER_RADIUS = 5.4772258f; // the square root of 30
const float CYLINDER_HEIGHT = 26.0f;      // the scene shader knows it too
const float FLOOR_HALF_SIZE = 200.0f;
const float LOOP_SECONDS = 10.0f;

// ---- Images -------------------------------------------------------------

// Deterministic lattice noise that tiles with the given period.
float lattice(int x, int y, int period, uint32_t seed) {
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (float)((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

float smoothNoise(float x, float y, int period, uint32_t seed) {
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    float fx = x - x0, fy = y - y0;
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
        sum += weight * smoothNoise(u * period / size, v * period / size, period, seed + i);
        total += weight;
        weight *= 0.5f;
        period *= 2;
    }
    return sum / total;
}

float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
uint8_t byteOf(float v) { return (uint8_t)std::lround(clamp01(v) * 255.0f); }

struct Image {
    unsigned size;
    std::vector<float> rgb; // size x size x 3, top row first

    explicit Image(unsigned s) : size(s), rgb((size_t)s * s * 3) {}
    void fill(const std::function<void(unsigned x, unsigned y, float* rgb)>& pixel) {
        for (unsigned y = 0; y < size; y++)
            for (unsigned x = 0; x < size; x++)
                pixel(x, y, &rgb[((size_t)y * size + x) * 3]);
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(rgb.size());
        for (size_t i = 0; i < rgb.size(); i++)
            out[i] = byteOf(rgb[i]);
        return out;
    }
};

// A height field (0..1, tiling) as a tangent-space normal map: x to the
// right, y down the rows (the direction texture v grows), z out.
Image normalMap(unsigned size, const std::function<float(int x, int y)>& height, float strength) {
    Image out(size);
    auto h = [&](int x, int y) { return height(((x % (int)size) + size) % size, ((y % (int)size) + size) % size); };
    out.fill([&](unsigned x, unsigned y, float* n) {
        float dx = (h(x + 1, y) - h(x - 1, y)) * strength;
        float dy = (h(x, y + 1) - h(x, y - 1)) * strength;
        float length = std::sqrt(dx * dx + dy * dy + 1);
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
    float ex = (float)std::min(x % TILE, TILE - 1 - x % TILE);
    float ey = (float)std::min(y % TILE, TILE - 1 - y % TILE);
    float edge = std::min(ex, ey);
    return clamp01((edge - 1.5f) / 4.0f);
}

float tileShade(unsigned x, unsigned y) { return lattice((int)(x / TILE), (int)(y / TILE), 4, 7); }

Image floorDiffuse() {
    Image img(FLOOR_TEXTURE);
    img.fill([](unsigned x, unsigned y, float* c) {
        float face = tileFace(x, y);
        float shade = tileShade(x, y);
        float grain = fbm((float)x, (float)y, FLOOR_TEXTURE, 11);
        float veins = std::pow(1 - std::fabs(fbm((float)x, (float)y, FLOOR_TEXTURE, 23) * 2 - 1), 6.0f);
        float stone[3] = {0.66f + 0.10f * shade, 0.55f + 0.07f * shade, 0.42f + 0.03f * shade};
        for (int i = 0; i < 3; i++) {
            float v = stone[i] * (0.82f + 0.3f * grain) - 0.12f * veins;
            float mortar = 0.22f + 0.06f * grain;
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
        float g = tileFace(x, y) * (0.45f + 0.35f * fbm((float)x, (float)y, FLOOR_TEXTURE, 41)) + 0.03f;
        c[0] = c[1] = c[2] = g;
    });
    return img;
}

// Pillars: patinated bronze with grooved rings, rows running up the pillar.
const unsigned PILLAR_TEXTURE = 128;

float ringProfile(unsigned y) {
    float r = std::fabs(std::sin((float)y / PILLAR_TEXTURE * PI * 4));
    return std::pow(r, 0.35f);
}

Image pillarDiffuse() {
    Image img(PILLAR_TEXTURE);
    img.fill([](unsigned x, unsigned y, float* c) {
        float streak = fbm((float)x * 4, (float)y * 0.25f, PILLAR_TEXTURE, 53);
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
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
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

// ---- Geometry ----------------------------------------------------------

struct Mesh {
    std::vector<float> positions, normals, tangents, texcoords;
    std::vector<uint16_t> indices;

    unsigned vertex(float px, float py, float pz, float nx, float ny, float nz, float tx, float ty, float tz,
                    float u, float v) {
        positions.insert(positions.end(), {px, py, pz});
        normals.insert(normals.end(), {nx, ny, nz});
        tangents.insert(tangents.end(), {tx, ty, tz});
        texcoords.insert(texcoords.end(), {u, v});
        return (unsigned)positions.size() / 3 - 1;
    }
    void quad(unsigned a, unsigned b, unsigned c, unsigned d) {
        indices.insert(indices.end(), {(uint16_t)a, (uint16_t)b, (uint16_t)c, (uint16_t)a, (uint16_t)c, (uint16_t)d});
    }

    EKBGeometry geometry(const std::string& id) const {
        EKBGeometry g;
        g.id = g.name = id;
        g.vertexCount = (unsigned)positions.size() / 3;
        const std::pair<Semantic, const std::vector<float>*> streams[] = {
            {POSITION, &positions}, {NORMAL, &normals}, {TANGENT, &tangents}, {TEXCOORD0, &texcoords}};
        for (const auto& s : streams) {
            EKBStream stream;
            stream.semantic = s.first;
            stream.components = (unsigned)(s.second->size() / g.vertexCount);
            stream.data = EKBWriter::pack(*s.second);
            g.streams.push_back(stream);
        }
        g.indexCount = (unsigned)indices.size();
        g.indices = EKBWriter::pack(indices);
        return g;
    }
};

// The floor at z = 0 around the origin, in a grid so that depth and
// lighting stay precise; the stone repeats every 48 units.
Mesh floorMesh() {
    const int cells = 16;
    const float tileWorld = 48.0f;
    Mesh m;
    for (int j = 0; j <= cells; j++)
        for (int i = 0; i <= cells; i++) {
            float x = -FLOOR_HALF_SIZE + 2 * FLOOR_HALF_SIZE * i / cells;
            float y = -FLOOR_HALF_SIZE + 2 * FLOOR_HALF_SIZE * j / cells;
            m.vertex(x, y, 0, 0, 0, 1, 1, 0, 0, x / tileWorld, y / tileWorld);
        }
    for (int j = 0; j < cells; j++)
        for (int i = 0; i < cells; i++) {
            unsigned a = j * (cells + 1) + i;
            m.quad(a, a + 1, a + cells + 2, a + cells + 1);
        }
    return m;
}

// A pillar standing on the floor at its node's origin: side and top.
Mesh cylinderMesh() {
    const int segments = 40;
    const float around = 2.0f; // texture repeats around the side
    const float repeatHeight = 2 * PI * CYLINDER_RADIUS / around;
    Mesh m;
    for (int i = 0; i <= segments; i++) {
        float a = 2 * PI * i / segments, c = std::cos(a), s = std::sin(a);
        float u = around * i / segments;
        m.vertex(CYLINDER_RADIUS * c, CYLINDER_RADIUS * s, 0, c, s, 0, -s, c, 0, u, 0);
        m.vertex(CYLINDER_RADIUS * c, CYLINDER_RADIUS * s, CYLINDER_HEIGHT, c, s, 0, -s, c, 0, u,
                 CYLINDER_HEIGHT / repeatHeight);
    }
    for (int i = 0; i < segments; i++)
        m.quad(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
    unsigned centre = m.vertex(0, 0, CYLINDER_HEIGHT, 0, 0, 1, 1, 0, 0, 0.5f, 0.5f);
    unsigned first = centre + 1;
    for (int i = 0; i <= segments; i++) {
        float a = 2 * PI * i / segments, c = std::cos(a), s = std::sin(a);
        m.vertex(CYLINDER_RADIUS * c, CYLINDER_RADIUS * s, CYLINDER_HEIGHT, 0, 0, 1, 1, 0, 0, 0.5f + 0.5f * c,
                 0.5f + 0.5f * s);
    }
    for (int i = 0; i < segments; i++) {
        m.indices.insert(m.indices.end(), {(uint16_t)centre, (uint16_t)(first + i), (uint16_t)(first + i + 1)});
    }
    return m;
}

// ---- Animation ---------------------------------------------------------

// A closed path sampled at `keys` evenly spaced times over the loop, as
// three Bezier channels whose control points make the curve pass smoothly
// through every key and back to the first.
EKBAnimation loopPath(const std::function<void(float turn, float* xyz)>& path, int keys = 16) {
    std::vector<std::array<float, 3>> points(keys);
    for (int k = 0; k < keys; k++)
        path((float)k / keys, points[k].data());
    EKBAnimation animation;
    for (int axis = 0; axis < 3; axis++) {
        auto value = [&](int k) { return points[((k % keys) + keys) % keys][axis]; };
        std::vector<EKBKey> frames;
        for (int k = 0; k <= keys; k++) {
            EKBKey key;
            key.time = LOOP_SECONDS * k / keys;
            key.value = value(k);
            float slope = (value(k + 1) - value(k - 1)) / 6.0f;
            float step = LOOP_SECONDS / keys / 3.0f;
            key.inX = key.time - step;
            key.inY = key.value - slope;
            key.outX = key.time + step;
            key.outY = key.value + slope;
            frames.push_back(key);
        }
        animation.push_back(EKBChannel::bezier(frames));
    }
    return animation;
}

EKBAnimation fixedPosition(float x, float y, float z) {
    return {EKBChannel::constant(x), EKBChannel::constant(y), EKBChannel::constant(z)};
}

EKBNode node(const std::string& name, EKBAnimation translation) {
    EKBNode n;
    n.name = name;
    n.id = name + "-node";
    EKBTransformation t;
    t.code = EKBFormat::TRANSFORM_TRANSLATE;
    t.animation = std::move(translation);
    n.transformations.push_back(t);
    return n;
}

EKBAttribute constantAttribute(const std::string& name, std::vector<float> values) { return {name, constantAnimation(values)}; }

// ---- Files -------------------------------------------------------------

void writeFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && fclose(f) != 0)
        ok = false;
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

std::vector<unsigned char> bytesOf(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

EKBBitmap embedded(const std::string& id, const std::string& file) {
    EKBBitmap b;
    b.id = b.name = id;
    b.source = EKBFormat::BITMAP_EMBEDDED;
    b.image = bytesOf(file);
    return b;
}

EKBBitmap external(const std::string& id, const std::string& descriptor) {
    EKBBitmap b;
    b.id = b.name = id;
    b.source = EKBFormat::BITMAP_EXTERNAL;
    b.descriptor = descriptor;
    return b;
}

EKBMaterial material(const std::string& id, const std::string& diffuse, const std::string& bump,
                     const std::string& gloss) {
    EKBMaterial m;
    m.id = m.name = id;
    m.maps = {{"diffuse", diffuse}, {"bump", bump}, {"spec_level", gloss}};
    m.attributes.push_back(constantAttribute("specular_power", {32}));
    return m;
}

EKBScene authorScene(const std::string& dir) {
    EKBScene scene;
    scene.id = "sparkwell";
    scene.name = "Sparkwell";
    scene.geometries.push_back(floorMesh().geometry("Floor"));
    scene.geometries.push_back(cylinderMesh().geometry("Pillar"));

    for (const char* id : {"Omni01", "Omni02"}) {
        EKBLight light;
        light.id = light.name = id;
        light.lightType = 1; // omni
        light.attributes.push_back(constantAttribute("color", {1, 1, 1}));
        light.attributes.push_back(constantAttribute("multiplier", {1}));
        scene.lights.push_back(light);
    }
    EKBCamera camera;
    camera.id = camera.name = "Camera01";
    camera.targetNode = "Camera01.Target-node";
    camera.attributes.push_back(constantAttribute("fov", {80}));
    scene.cameras.push_back(camera);

    // One image of each kind travels inside the scene file; the others are
    // files beside it, some found only through the "textures" search path.
    const std::string textures = dir + "/textures";
    if (mkdir(textures.c_str(), 0777) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + textures);
    Image fd = floorDiffuse(), fn = floorNormal(), fg = floorGloss();
    Image pd = pillarDiffuse(), pn = pillarNormal(), pg = pillarGloss();
    scene.bitmaps.push_back(embedded("floor_diffuse", makeJpeg(fd.size, fd.size, 3, fd.bytes(), 92)));
    writeFile(textures + "/floor_normal.png", [&] {
        PngImage p;
        p.width = p.height = fn.size;
        p.colorType = PNG_COLOR_TYPE_RGB;
        p.rows = fn.bytes();
        return makePng(p);
    }());
    scene.bitmaps.push_back(external("floor_normal", "floor_normal.png{textures}"));
    writeFile(dir + "/floor_gloss.pkm", makePkm(fg.size, fg.size, fg.bytes()));
    scene.bitmaps.push_back(external("floor_gloss", "floor_gloss.pkm"));
    writeFile(textures + "/pillar_diffuse.jpg", makeJpeg(pd.size, pd.size, 3, pd.bytes(), 92));
    scene.bitmaps.push_back(external("pillar_diffuse", "pillar_diffuse.jpg{textures}"));
    {
        PngImage p;
        p.width = p.height = pn.size;
        p.colorType = PNG_COLOR_TYPE_RGB;
        p.rows = pn.bytes();
        scene.bitmaps.push_back(embedded("pillar_normal", makePng(p)));
    }
    scene.bitmaps.push_back(embedded("pillar_gloss", makePkm(pg.size, pg.size, pg.bytes())));

    for (const char* id : {"floor_diffuse", "floor_normal", "floor_gloss", "pillar_diffuse", "pillar_normal",
                           "pillar_gloss"}) {
        EKBTexture2D t;
        t.id = t.name = std::string(id) + "_texture";
        t.levels = {id};
        scene.textures.push_back(t);
    }
    scene.materials.push_back(material("Floor", "floor_diffuse_texture", "floor_normal_texture", "floor_gloss_texture"));
    scene.materials.push_back(
        material("Pillar", "pillar_diffuse_texture", "pillar_normal_texture", "pillar_gloss_texture"));

    EKBNode floor = node("Floor", fixedPosition(0, 0, 0));
    floor.batches.push_back({"Floor", "Floor"});
    scene.nodes.push_back(floor);
    EKBNode pillar1 = node("Cylinder01", fixedPosition(-30, -30, 0));
    pillar1.batches.push_back({"Pillar", "Pillar"});
    scene.nodes.push_back(pillar1);
    EKBNode pillar2 = node("Cylinder02", fixedPosition(30, 30, 0));
    pillar2.batches.push_back({"Pillar", "Pillar"});
    scene.nodes.push_back(pillar2);

    // The camera circles the scene once per loop, behind light 0, so the
    // light and the shadows it throws towards the camera stay in view.
    EKBNode cameraNode = node("Camera01", loopPath([](float turn, float* p) {
        float a = 2 * PI * turn + PI * 1.05f + 0.35f * std::sin(4 * PI * turn);
        float r = 96 - 12 * std::sin(2 * PI * turn * 2 + 0.7f);
        p[0] = r * std::cos(a);
        p[1] = r * std::sin(a);
        p[2] = 46 + 12 * std::sin(2 * PI * turn + 1.3f);
    }));
    cameraNode.cameras.push_back("Camera01");
    scene.nodes.push_back(cameraNode);
    scene.nodes.push_back(node("Camera01.Target", loopPath([](float turn, float* p) {
        float a = 2 * PI * turn;
        p[0] = 9 * std::cos(a);
        p[1] = 9 * std::sin(a);
        p[2] = 4;
    })));
    // Light 0 sweeps around both pillars above their tops, so their shadows
    // end on the floor; light 1 circles the other way, wider and higher.
    EKBNode omni1 = node("Omni01", loopPath([](float turn, float* p) {
        float a = 2 * PI * turn + 0.4f;
        float r = 60 + 8 * std::sin(4 * PI * turn);
        p[0] = r * std::cos(a);
        p[1] = r * std::sin(a);
        p[2] = 36 + 5 * std::sin(2 * PI * turn * 3);
    }));
    omni1.lights.push_back("Omni01");
    scene.nodes.push_back(omni1);
    EKBNode omni2 = node("Omni02", loopPath([](float turn, float* p) {
        float a = -2 * PI * turn + 2.2f;
        p[0] = 85 * std::cos(a);
        p[1] = 85 * std::sin(a);
        p[2] = 48 + 6 * std::sin(2 * PI * turn * 2);
    }));
    omni2.lights.push_back("Omni02");
    scene.nodes.push_back(omni2);
    return scene;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DATA_DIRECTORY\n", argv[0]);
        return 2;
    }
    try {
        std::string dir = argv[1];
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + dir);
        EKBScene scene = authorScene(dir);
        std::vector<unsigned char> ekb = EKBWriter::write(scene);
        writeFile(dir + "/sparkwell.EKB", std::string(ekb.begin(), ekb.end()));
        writeFile(dir + "/flare.png", flarePng());
    } catch (const std::exception& e) {
        fprintf(stderr, "sparkwell-scene: %s\n", e.what());
        return 1;
    } catch (const Exception& e) {
        fprintf(stderr, "sparkwell-scene: %s\n", e.getMessage().getCharString());
        return 1;
    }
    return 0;
}
