// sparkwell-scene DIR: authors the sparkwell demo's scene and its images
// into DIR: sparkwell.EKB (with two embedded images), textures found
// beside it and through the "textures" search path, and flare.png.
// Everything is made from formulas and fixed seeds, so every build
// writes the same bytes.

#include <png.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "procedural_images.h"
#include "procedural_meshes.h"
#include "qel/exceptions/exception.h"
#include "qel/host/ekb_writer.h"
#include "qel/host/image_encoders.h"
#include "scene_measures.h"

using namespace QEL;
using namespace SparkwellScene;

namespace {

// ---- Animation ---------------------------------------------------------

// A closed path sampled at `keys` evenly spaced times over the loop, as
// three Bezier channels whose control points make the curve pass smoothly
// through every key and back to the first.
EKBAnimation loopPath(const std::function<void(float turn, float* xyz)>& path, int keys = 16) {
    // Samples the path at turns 0, 1/keys, … (keys−1)/keys, one point per key. The loop closes
    // because value() below wraps the index, so it does not depend on the path itself returning to
    // its start.
    std::vector<std::array<float, 3>> points(keys);
    for (int k = 0; k < keys; k++)
        path((float)k / keys, points[k].data());
    EKBAnimation animation;
    for (int axis = 0; axis < 3; axis++) {
        // Wraps any key index into 0..keys−1, negatives included: with keys = 16, k = 16 reads
        // point 0 and k = −1 reads point 15. The closing key therefore repeats the first point,
        // and the handles at the seam use neighbours from across the loop.
        auto value = [&](int k) { return points[((k % keys) + keys) % keys][axis]; };
        std::vector<EKBKey> frames;
        for (int k = 0; k <= keys; k++) {
            EKBKey key;
            // k runs to keys inclusive, so there are 17 keys for 16 samples and the last one sits
            // at LOOP_SECONDS with the first key's value.
            key.time = LOOP_SECONDS * k / keys;
            key.value = value(k);
            // The central difference spans two intervals, so (next − previous) / 2 is the change
            // per interval, and a handle reaches a third of an interval; together that is / 6. For
            // neighbours 10 and 4 the slope is 1, so inY = value − 1 and outY = value + 1, and the
            // curve passes through each key with a continuous tangent.
            float slope = (value(k + 1) - value(k - 1)) / 6.0f;
            // Handles reach a third of the key spacing in time; with 16 keys that is LOOP_SECONDS
            // / 48 on each side.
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

// The id is always name + "-node", which is what camera.targetNode relies on when it names
// "Camera01.Target-node". A node's only transformation is this translation.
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
    // A failed fopen leaves ok false and skips fclose. A short write also counts as failure.
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose can fail while flushing buffered bytes, so its result counts towards success as well.
    if (f && fclose(f) != 0)
        ok = false;
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

std::vector<unsigned char> bytesOf(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// The whole encoded image file is carried inside the scene; id and name are the same string.
EKBBitmap embedded(const std::string& id, const std::string& file) {
    EKBBitmap b;
    b.id = b.name = id;
    b.source = EKBFormat::BITMAP_EMBEDDED;
    b.image = bytesOf(file);
    return b;
}

// The descriptor names a file. Those written into the textures directory carry the "{textures}"
// suffix, and those written beside the scene file are bare names.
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
    // The bump map gets the normal texture and spec_level gets the gloss texture. Each value is a
    // texture id built in authorScene, not a bitmap id.
    m.maps = {{"diffuse", diffuse}, {"bump", bump}, {"spec_level", gloss}};
    m.attributes.push_back(constantAttribute("specular_power", {32}));
    return m;
}

// dir must already exist, since this writes the textures directory and floor_gloss.pkm into it.
// main creates dir before calling this.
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
    // EEXIST is accepted, so running again into the same directory works.
    if (mkdir(textures.c_str(), 0777) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + textures);
    Image fd = floorDiffuse(), fn = floorNormal(), fg = floorGloss();
    Image pd = pillarDiffuse(), pn = pillarNormal(), pg = pillarGloss();
    scene.bitmaps.push_back(embedded("floor_diffuse", makeJpeg(fd.size, fd.size, 3, fd.bytes(), 92)));
    // The lambda is called at once, so the PNG bytes are built in place as writeFile's argument.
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

    // Each bitmap gets one single-level texture whose id adds "_texture"; material() refers to
    // these ids.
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
    // Both names are "Floor", matching both the geometry id and the material id.
    floor.batches.push_back({"Floor", "Floor"});
    scene.nodes.push_back(floor);
    // The two pillars stand diagonally opposite at (−30, −30) and (30, 30) and share one geometry
    // and one material.
    EKBNode pillar1 = node("Cylinder01", fixedPosition(-30, -30, 0));
    pillar1.batches.push_back({"Pillar", "Pillar"});
    scene.nodes.push_back(pillar1);
    EKBNode pillar2 = node("Cylinder02", fixedPosition(30, 30, 0));
    pillar2.batches.push_back({"Pillar", "Pillar"});
    scene.nodes.push_back(pillar2);

    // The camera circles the scene once per loop, behind light 0, so the
    // light and the shadows it throws towards the camera stay in view.
    EKBNode cameraNode = node("Camera01", loopPath([](float turn, float* p) {
        // Every term is periodic in turn with a whole-number frequency, so turn 1 gives the same
        // point as turn 0, as loopPath needs. The angle adds a wobble of ±0.35 rad twice per loop.
        // The radius swings between 84 and 108 twice per loop, and the height between 34 and 58
        // once.
        float a = 2 * PI * turn + PI * 1.05f + 0.35f * std::sin(4 * PI * turn);
        float r = 96 - 12 * std::sin(2 * PI * turn * 2 + 0.7f);
        p[0] = r * std::cos(a);
        p[1] = r * std::sin(a);
        p[2] = 46 + 12 * std::sin(2 * PI * turn + 1.3f);
    }));
    // The camera attaches to its node by id; its target is the separate node below.
    cameraNode.cameras.push_back("Camera01");
    scene.nodes.push_back(cameraNode);
    // The target circles at radius 9 and height 4, once per loop.
    scene.nodes.push_back(node("Camera01.Target", loopPath([](float turn, float* p) {
        float a = 2 * PI * turn;
        p[0] = 9 * std::cos(a);
        p[1] = 9 * std::sin(a);
        p[2] = 4;
    })));
    // Light 0 sweeps around both pillars above their tops, so their shadows
    // end on the floor; light 1 circles the other way, wider and higher.
    EKBNode omni1 = node("Omni01", loopPath([](float turn, float* p) {
        // The radius varies between 52 and 68, and the height bobs three times per loop between 31
        // and 41.
        float a = 2 * PI * turn + 0.4f;
        float r = 60 + 8 * std::sin(4 * PI * turn);
        p[0] = r * std::cos(a);
        p[1] = r * std::sin(a);
        p[2] = 36 + 5 * std::sin(2 * PI * turn * 3);
    }));
    omni1.lights.push_back("Omni01");
    scene.nodes.push_back(omni1);
    EKBNode omni2 = node("Omni02", loopPath([](float turn, float* p) {
        // The negative angle makes this light turn opposite to the others. It keeps a fixed radius
        // of 85, and its height runs between 42 and 54 twice per loop.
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

// Exits with 2 on a usage error, 1 when any step throws, and 0 once every file is written.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DATA_DIRECTORY\n", argv[0]);
        return 2;
    }
    try {
        std::string dir = argv[1];
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + dir);
        // The textures directory and the files beside the scene are written here, during
        // authoring, before the scene itself is serialized.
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
