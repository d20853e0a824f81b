#ifndef QEL_IMPORT_LIGHT_CONVERSION_H
#define QEL_IMPORT_LIGHT_CONVERSION_H

#include <assimp/scene.h>

#include <vector>

namespace QelImport {

// The units a format gives its lights' intensities in, as assimp 5.2.5
// delivers them.
enum class LightUnits {
    // Colours of 0..1 and the format's own attenuation: Collada, 3DS, ASE,
    // OBJ-style formats, glTF 1.0. Written as they are.
    AS_GIVEN,
    // FBX: colour x Intensity / 100, so a modeller's 1000 W lamp arrives as
    // 1000; attenuation from DecayType and DecayStart (quadratic decay is
    // 2 / DecayStart^2 d^2, linear 2 / DecayStart d, none DecayStart).
    FBX,
    // glTF 2.0 KHR_lights_punctual: colour x intensity, in candela with
    // 1 / d^2 (d in metres) for point and spot lights, in lux for
    // directional ones.
    GLTF,
};

LightUnits lightUnitsOf(const aiScene* scene);

// One light's strength as the engine reads it: the colour is divided by
// constant + linear d + quadratic d^2 at distance d.
struct LightStrength {
    aiColor3D color;
    float attenuation[3] = {1, 0, 0};
    bool shines = true;      // false: an ambient light, whose colour has no units
    bool positional = false; // falls off with distance: point and spot lights
    float distance = 1;      // a positional light's to the nearest geometry it lights
};

// Where a mesh of the scene is drawn.
struct MeshPlacement {
    unsigned mesh;
    aiMatrix4x4 world;
};

// The distance from point to the nearest triangle, line or point of the
// placed meshes, at least a hundredth of the half diagonal of their box, so
// that a light that touches the geometry is not measured at 0; 1 without
// geometry.
float nearestGeometry(const aiScene* scene, const std::vector<MeshPlacement>& placements, const aiVector3D& point);

// Brings FBX and glTF lights into the engine's range. Each positional
// light's attenuation is divided by its value at the light's distance to
// the nearest geometry, so that the falloff keeps its shape and the colour
// is the light where it is strongest on the model. Then every colour is
// scaled by one factor, so that the brightest light gives 1 there and the
// others keep their ratio to it. Ambient lights stay as they are. Returns
// the factor; 1 and no change for AS_GIVEN and for lights that give no
// light.
double toEngineRange(LightUnits units, std::vector<LightStrength>& lights);

} // namespace QelImport

#endif
