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

// Metal-rough materials (glTF's), which the engine draws with its
// physically based shaders. Colours are linear; the emissive colour is
// EMISSIVE_COLOR above.
const char* const BASE_COLOR = "base_color";                 // [4] rgba
const char* const METALLIC = "metallic";                     // [1]
const char* const ROUGHNESS = "roughness";                   // [1]
const char* const NORMAL_SCALE = "normal_scale";             // [1], with the normal map
const char* const OCCLUSION_STRENGTH = "occlusion_strength"; // [1], with the occlusion map
const char* const ALPHA_MODE = "alpha_mode";                 // [1]: ALPHA_OPAQUE, ALPHA_MASK, ALPHA_BLEND
const char* const ALPHA_CUTOFF = "alpha_cutoff";             // [1], in mask mode
const char* const DOUBLE_SIDED = "double_sided";             // [1]: 0 culls back faces, 1 does not
const char* const BASE_COLOR_MAP = "base_color";
const char* const METAL_ROUGH_MAP = "metallic_roughness"; // metallic in blue, roughness in green
const char* const METAL_ROUGH_NORMAL_MAP = "normal";
const char* const OCCLUSION_MAP = "occlusion"; // in red
const char* const EMISSIVE_MAP = "emissive";
const float ALPHA_OPAQUE = 0, ALPHA_MASK = 1, ALPHA_BLEND = 2;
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
// externalImages under the bitmap's index. A material with a base colour
// and a metallic factor and no glossiness (glTF's metal-rough model) keeps
// that model: base colour, metallic, roughness, emissive, alpha mode and
// sidedness as constant attributes, and its metallic-roughness, normal,
// occlusion and emissive maps. Other materials become Phong ones: colours,
// shininess and opacity as constant attributes, only those the material
// gives, and diffuse, normal and gloss maps.
struct MaterialConversion {
    std::vector<ConvertedMaterial> materials;
    // Index of the bitmap in the scene -> image of the sources.
    std::vector<std::pair<size_t, int>> externalImages;
};
MaterialConversion convertMaterials(const aiScene* scene, ImageSources& images, bool embedAll, bool etc1,
                                    QEL::EKBScene& out, ConversionReport& report);

} // namespace QelImport

#endif
