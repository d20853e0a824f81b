#ifndef QEL_IMPORT_SCENE_CONVERSION_H
#define QEL_IMPORT_SCENE_CONVERSION_H

#include <assimp/scene.h>

#include <string>
#include <vector>

#include "conversion_report.h"
#include "qel/host/ekb_writer.h"

// The converter behind qel-import: an assimp scene becomes an EKB scene
// description for the engine's writer, with a report of what was kept,
// dropped and changed.
namespace QelImport {

struct Options {
    bool embedImages = false;       // every image inside the EKB file
    // A missing image, or a model that came out with fewer faces than its
    // file holds, fails the conversion instead of being a warning.
    bool strict = false;
    bool allowOutsidePaths = false; // files named outside the model's folder are read where they point
    bool keepNpot = false;          // images keep sides that are not powers of two
    bool etc1 = false;              // opaque colour maps as ETC1, inside the EKB file
};

// An image to be written beside the EKB file, for external bitmap `bitmap`
// of the scene; its descriptor is set when the name there is chosen.
struct ExternalImage {
    size_t bitmap;
    std::string name;
    std::string bytes;
};

struct Conversion {
    QEL::EKBScene scene;
    std::vector<ExternalImage> externalImages;
    ConversionReport report;
};

// What assimp is asked for: triangles (lines and points kept apart),
// generated smooth normals where a mesh has none, tangents, identical
// vertices joined, texture coordinates generated from mappings, texture
// transforms applied and v flipped so that the first row of an image is
// v = 0, as the engine uploads images.
unsigned postProcessFlags();

// Reads the file with assimp, which opens other files only inside the
// model's folder (ModelFolder) and validates the scene before its other
// steps, and converts it. Throws ImportError when assimp refuses the file
// or the scene, or reports faces with out-of-range indices, and for every
// problem of convertScene; with options.strict also when the model names
// files outside its folder or came out with fewer than 90% of the faces
// its file states (sourceCounts), which are otherwise dropped lines of the
// report.
Conversion convertFile(const std::string& path, const Options& options);

// Converts a scene assimp made from the file at sourcePath (images are
// found relative to its folder). Throws ImportError for a scene without
// geometry, a non-finite position or transform, an index past the
// vertices, a node reached twice (recursion in the node graph), a hierarchy
// deeper than the engine loads, a reference to a missing mesh or material,
// and, with options.strict, a missing image.
Conversion convertScene(const aiScene* scene, const std::string& sourcePath, const Options& options);

} // namespace QelImport

#endif
