#ifndef QEL_IMPORT_MATERIAL_CONVERSION_H
#define QEL_IMPORT_MATERIAL_CONVERSION_H

#include <assimp/scene.h>

#include <string>
#include <vector>

#include "conversion_report.h"
#include "image_sources.h"
#include "qel/host/ekb_writer.h"

namespace QelImport {

// EKB names of what a converted material holds. The maps carry the names
// the engine's materials know ("diffuse", "bump", "spec_level").
namespace MaterialNames {
const char* const DIFFUSE_COLOR = "diffuse_color";   // [3]
const char* const SPECULAR_COLOR = "specular_color"; // [3]
const char* const SPECULAR_POWER = "specular_power"; // [1]
const char* const EMISSIVE_COLOR = "emissive_color"; // [3]
const char* const OPACITY = "opacity";               // [1]
const char* const DIFFUSE_MAP = "diffuse";
const char* const NORMAL_MAP = "bump";
const char* const GLOSS_MAP = "spec_level";
} // namespace MaterialNames

// A material of the scene that became an EKB material.
struct ConvertedMaterial {
    std::string id;
    bool normalMapped = false; // its meshes need tangents
};

// Every material of the scene, in order, with its maps as 2D textures of
// one bitmap each. Images inside the model, and every image when embedAll
// is set, become embedded bitmaps; the others are external bitmaps whose
// descriptor is filled in when the output is written, with their bytes in
// externalImages under the bitmap's index. Colours, shininess and opacity
// become constant attributes, only those the material gives.
struct MaterialConversion {
    std::vector<ConvertedMaterial> materials;
    // Index of the bitmap in the scene -> image of the sources.
    std::vector<std::pair<size_t, int>> externalImages;
};
MaterialConversion convertMaterials(const aiScene* scene, ImageSources& images, bool embedAll,
                                    QEL::EKBScene& out, ConversionReport& report);

} // namespace QelImport

#endif
