/*
 * Turns every assimp material into an EKB material, in scene order, and makes the bitmaps and
 * textures its maps need. A material carrying a base colour and a metallic factor but no
 * glossiness factor gets metal-rough attributes and maps; every other one gets Phong ones. Maps go
 * through ImageSources::find, and each image index becomes one bitmap and texture, cached so that
 * materials sharing an image share the texture. Images that are not embedded are listed in
 * external, as the bitmap's index in out.bitmaps paired with the image index, for the caller to
 * write. Every value left out, taken another way or dropped goes to the report.
 */
#include "material_conversion.h"

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "image_pixels.h"
#include "qel/host/image_encoders.h"

using namespace QEL;

namespace QelImport {

namespace {

// An empty list counts as finite.
bool allFinite(const std::vector<float>& values) {
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The texture types that become maps, in order of preference per map.
struct MapRule {
    // Written as the map's name in the material; compared by strcmp to tell colour maps, the only
    // ones ETC1 may compress.
    const char* map;
    // Tried in this order: the first path whose image is found becomes the map.
    std::vector<aiTextureType> types;
    bool tangents; // a normal map: its meshes need tangents
};
typedef std::vector<MapRule> MapRules;
// Every type listed in a rule counts as handled, so textures of these types are never reported by
// the catch-all pass in maps, only as further maps.
const MapRules PHONG_MAPS = {
    {MaterialNames::DIFFUSE_MAP, {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR}, false},
    {MaterialNames::NORMAL_MAP, {aiTextureType_NORMALS, aiTextureType_NORMAL_CAMERA}, true},
    {MaterialNames::GLOSS_MAP, {aiTextureType_SPECULAR, aiTextureType_SHININESS}, false},
};
// assimp 5.2 gives glTF's metallic-roughness texture three times, as
// unknown, metalness and diffuse roughness; the occlusion map is its
// lightmap.
const MapRules METAL_ROUGH_MAPS = {
    {MaterialNames::BASE_COLOR_MAP, {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}, false},
    {MaterialNames::METAL_ROUGH_MAP,
     {aiTextureType_UNKNOWN, aiTextureType_METALNESS, aiTextureType_DIFFUSE_ROUGHNESS},
     false},
    {MaterialNames::METAL_ROUGH_NORMAL_MAP, {aiTextureType_NORMALS, aiTextureType_NORMAL_CAMERA}, true},
    {MaterialNames::OCCLUSION_MAP, {aiTextureType_LIGHTMAP, aiTextureType_AMBIENT_OCCLUSION}, false},
    {MaterialNames::EMISSIVE_MAP, {aiTextureType_EMISSIVE, aiTextureType_EMISSION_COLOR}, false},
};

// glTF's metal-rough model: a base colour and a metallic factor. Its
// specular-glossiness materials carry both too, with a glossiness factor,
// and stay Phong ones.
bool isMetalRough(const aiMaterial* m) {
    aiColor4D c;
    float f;
    return m->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS && m->Get(AI_MATKEY_METALLIC_FACTOR, f) == AI_SUCCESS &&
           m->Get(AI_MATKEY_GLOSSINESS_FACTOR, f) != AI_SUCCESS;
}

class MaterialBuilder {
public:
    MaterialBuilder(const aiScene* scene, ImageSources& images, bool embedAll, bool etc1, EKBScene& out,
                    ConversionReport& report)
        : scene(scene), images(images), embedAll(embedAll), etc1(etc1), out(out), report(report) {}

    // A null material still yields an empty material and an entry in the result, so both lists
    // stay in step with scene->mMaterials by index.
    MaterialConversion run() {
        MaterialConversion result;
        IdSet materialIds;
        for (unsigned i = 0; i < scene->mNumMaterials; i++) {
            const aiMaterial* m = scene->mMaterials[i];
            aiString name;
            if (m)
                m->Get(AI_MATKEY_NAME, name);
            EKBMaterial material;
            material.name = name.C_Str();
            // The index-based name is passed as the fallback for a material whose name cannot
            // serve as its id.
            material.id = materialIds.unique(material.name, "material" + std::to_string(i));
            ConvertedMaterial converted;
            converted.id = material.id;
            if (m && isMetalRough(m)) {
                metalRoughAttributes(m, material);
                maps(m, material, converted, METAL_ROUGH_MAPS);
            } else if (m) {
                attributes(m, material);
                maps(m, material, converted, PHONG_MAPS);
            }
            out.materials.push_back(std::move(material));
            result.materials.push_back(converted);
        }
        // Pairs of bitmap index in out.bitmaps and image index, one for each external bitmap.
        result.externalImages = external;
        return result;
    }

private:
    // One non-finite component drops the whole attribute, with a note in the report rather than a
    // partial value.
    void attribute(EKBMaterial& material, const char* name, std::vector<float> values) {
        if (!allFinite(values)) {
            report.changed("material '" + material.id + "': non-finite " + name + " left out");
            return;
        }
        material.attributes.push_back({name, constantAnimation(values)});
    }

    void attributes(const aiMaterial* m, EKBMaterial& material) {
        aiColor4D c;
        float f;
        // A base colour, when present, wins over the diffuse colour, and only its alpha feeds the
        // opacity.
        bool hasBase = m->Get(AI_MATKEY_BASE_COLOR, c) == AI_SUCCESS;
        if (hasBase || m->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
            attribute(material, MaterialNames::DIFFUSE_COLOR, {c.r, c.g, c.b});
        float baseAlpha = hasBase ? c.a : 1.0f;
        if (m->Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS) {
            // The specular colour is scaled by the shininess strength: (0.5, 0.5, 0.5) with
            // strength 2 is written as (1, 1, 1).
            float strength = 1;
            if (m->Get(AI_MATKEY_SHININESS_STRENGTH, strength) != AI_SUCCESS)
                strength = 1;
            attribute(material, MaterialNames::SPECULAR_COLOR, {c.r * strength, c.g * strength, c.b * strength});
        }
        if (m->Get(AI_MATKEY_SHININESS, f) == AI_SUCCESS)
            attribute(material, MaterialNames::SPECULAR_POWER, {f});
        if (m->Get(AI_MATKEY_COLOR_EMISSIVE, c) == AI_SUCCESS)
            attribute(material, MaterialNames::EMISSIVE_COLOR, {c.r, c.g, c.b});
        // An explicit opacity key overrides the base colour's alpha.
        float opacity = baseAlpha;
        if (m->Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS)
            opacity = f;
        // Exporters that write a transparency of 0 mostly mean opaque (3ds
        // Max's Collada files do); an invisible material is kept visible.
        if (opacity <= 0) {
            report.changed("material '" + material.id + "': an opacity of 0 taken as opaque");
            opacity = 1;
        }
        // An opaque material is written without an opacity attribute unless its file gives one; a
        // base alpha of 0.4 with no opacity key is written as 0.4.
        if (opacity < 1 || m->Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS)
            attribute(material, MaterialNames::OPACITY, {opacity});
    }

    void metalRoughAttributes(const aiMaterial* m, EKBMaterial& material) {
        const std::string user = "material '" + material.id + "'";
        aiColor4D c;
        float f;
        // isMetalRough has already confirmed the base colour and metallic factor, so these reads
        // are not checked.
        m->Get(AI_MATKEY_BASE_COLOR, c);
        attribute(material, MaterialNames::BASE_COLOR, {c.r, c.g, c.b, c.a});
        m->Get(AI_MATKEY_METALLIC_FACTOR, f);
        attribute(material, MaterialNames::METALLIC, {f});
        if (m->Get(AI_MATKEY_ROUGHNESS_FACTOR, f) == AI_SUCCESS)
            attribute(material, MaterialNames::ROUGHNESS, {f});
        if (m->Get(AI_MATKEY_COLOR_EMISSIVE, c) == AI_SUCCESS)
            attribute(material, MaterialNames::EMISSIVE_COLOR, {c.r, c.g, c.b});
        if (m->Get(AI_MATKEY_GLTF_TEXTURE_SCALE(aiTextureType_NORMALS, 0), f) == AI_SUCCESS)
            attribute(material, MaterialNames::NORMAL_SCALE, {f});
        if (m->Get(AI_MATKEY_GLTF_TEXTURE_STRENGTH(aiTextureType_LIGHTMAP, 0), f) == AI_SUCCESS)
            attribute(material, MaterialNames::OCCLUSION_STRENGTH, {f});
        aiString mode;
        float alphaMode = MaterialNames::ALPHA_OPAQUE;
        // Only MASK, BLEND and OPAQUE are known; any other name is reported and becomes opaque.
        if (m->Get(AI_MATKEY_GLTF_ALPHAMODE, mode) == AI_SUCCESS) {
            std::string name = mode.C_Str();
            if (name == "MASK")
                alphaMode = MaterialNames::ALPHA_MASK;
            else if (name == "BLEND")
                alphaMode = MaterialNames::ALPHA_BLEND;
            else if (name != "OPAQUE")
                report.changed(user + ": alpha mode '" + name + "' taken as OPAQUE");
        }
        attribute(material, MaterialNames::ALPHA_MODE, {alphaMode});
        // A cutoff is written only for masked materials; the 0.5 applies when the key is absent.
        if (alphaMode == MaterialNames::ALPHA_MASK) {
            // glTF's default cutoff.
            float cutoff = 0.5f;
            m->Get(AI_MATKEY_GLTF_ALPHACUTOFF, cutoff);
            attribute(material, MaterialNames::ALPHA_CUTOFF, {cutoff});
        }
        int twoSided = 0;
        // Written only when the file states it, as 1 or 0.
        if (m->Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS)
            attribute(material, MaterialNames::DOUBLE_SIDED, {twoSided ? 1.0f : 0.0f});
    }

    // An opaque colour map as ETC1: a PKM file a level, every level down to
    // 1 x 1 (the engine cannot make levels of a compressed image), inside
    // the EKB file. Empty for an image with alpha, which stays as it is.
    std::string compressedTexture(int i) {
#ifdef QEL_HAVE_ETC1
        const ImageData& image = images.images()[(size_t)i];
        Pixels level;
        std::string why;
        // An image that does not decode, or has other than three channels (alpha), returns empty
        // so texture() falls back to an uncompressed texture.
        if (!decodeImage(image.bytes, level, why) || level.channels != 3)
            return "";
        EKBTexture2D t;
        // The ".etc1" suffix keeps the compressed texture's id apart from the plain texture of the
        // same image.
        t.id = bitmapIds.unique(image.name + ".etc1", "image");
        t.name = image.name;
        for (unsigned n = 0;; n++) {
            EKBBitmap bitmap;
            bitmap.id = bitmapIds.unique(t.id + "." + std::to_string(n), "image");
            bitmap.name = image.name;
            bitmap.source = EKBFormat::BITMAP_EMBEDDED;
            std::string pkm = makePkm(level.width, level.height, level.data);
            bitmap.image.assign(pkm.begin(), pkm.end());
            t.levels.push_back(bitmap.id);
            out.bitmaps.push_back(std::move(bitmap));
            if (level.width == 1 && level.height == 1)
                break;
            // Each side is halved and held at 1 at least: an 8 x 2 image gives 8 x 2, 4 x 1, 2 x 1
            // and 1 x 1, four levels.
            level = resized(level, std::max(1u, level.width / 2), std::max(1u, level.height / 2));
        }
        out.textures.push_back(t);
        report.changed("image '" + image.name + "': compressed to ETC1 in " + std::to_string(t.levels.size()) +
                       " levels inside the output");
        return t.id;
#else
        (void)i;
        return "";
#endif
    }

    // The texture id for image index i, made once; an opaque colour map as
    // ETC1 with --etc1.
    std::string texture(int i, bool colour) {
        // Compressed ids are cached apart from plain ones. An empty result is not stored, so a
        // later call tries compressing again before falling back.
        if (etc1 && colour) {
            auto known = compressed.find(i);
            if (known != compressed.end())
                return known->second;
            std::string id = compressedTexture(i);
            if (!id.empty())
                return compressed[i] = id;
        }
        auto known = textures.find(i);
        if (known != textures.end())
            return known->second;
        const ImageData& image = images.images()[(size_t)i];
        EKBBitmap bitmap;
        bitmap.id = bitmapIds.unique(image.name, "image");
        bitmap.name = image.name;
        // An image from inside the model has no file of its own to point at, so it is embedded
        // whatever embedAll says.
        if (image.insideModel || embedAll) {
            bitmap.source = EKBFormat::BITMAP_EMBEDDED;
            bitmap.image.assign(image.bytes.begin(), image.bytes.end());
        } else {
            bitmap.source = EKBFormat::BITMAP_EXTERNAL;
            // The bitmap's index is its position once pushed below, so the size is taken before
            // the push.
            external.push_back({out.bitmaps.size(), i});
        }
        EKBTexture2D t;
        t.id = bitmap.id;
        t.name = bitmap.name;
        // A single level: the plain image is the whole texture.
        t.levels = {bitmap.id};
        out.bitmaps.push_back(std::move(bitmap));
        out.textures.push_back(t);
        return textures[i] = t.id;
    }

    void maps(const aiMaterial* m, EKBMaterial& material, ConvertedMaterial& converted, const MapRules& rules) {
        const std::string user = "material '" + material.id + "'";
        for (const MapRule& rule : rules) {
            // glTF gives its base colour map as the diffuse map too: a path
            // already in use is the same map, not a second one.
            std::string chosen;
            for (aiTextureType type : rule.types) {
                for (unsigned k = 0; k < m->GetTextureCount(type); k++) {
                    aiString path;
                    unsigned uv = 0;
                    // A failed lookup or an empty path is skipped without a report.
                    if (m->GetTexture(type, k, &path, nullptr, &uv) != AI_SUCCESS || path.length == 0)
                        continue;
                    std::string p = path.C_Str();
                    // Once a map is chosen, the same path again (glTF's base colour given as
                    // diffuse too) is passed over silently, and a different one is reported as
                    // dropped.
                    if (!chosen.empty()) {
                        if (p != chosen)
                            report.dropped(user + ": a further " + rule.map + " map, " +
                                           aiTextureTypeToString(type) + " texture '" + p + "'");
                        continue;
                    }
                    // A refused image leaves chosen empty, so the next path or type is tried: a
                    // missing diffuse file with a found base colour file uses the base colour.
                    int image = images.find(p, user);
                    if (image < 0)
                        continue;
                    chosen = p;
                    const bool colour = std::strcmp(rule.map, MaterialNames::DIFFUSE_MAP) == 0 ||
                                        std::strcmp(rule.map, MaterialNames::BASE_COLOR_MAP) == 0;
                    material.maps.push_back({rule.map, texture(image, colour)});
                    if (rule.tangents)
                        converted.normalMapped = true;
                    // A non-zero coordinate set is kept but reported.
                    if (uv != 0)
                        report.changed(user + ": its " + rule.map + " map uses texture coordinates " +
                                       std::to_string(uv) + "; the standard shaders sample set 0");
                }
            }
        }
        // Reports every texture of a type that no rule lists, across all types from NONE+1 to
        // AI_TEXTURE_TYPE_MAX.
        for (int t = aiTextureType_NONE + 1; t <= AI_TEXTURE_TYPE_MAX; t++) {
            if (becomesMap((aiTextureType)t, rules))
                continue;
            for (unsigned k = 0; k < m->GetTextureCount((aiTextureType)t); k++) {
                aiString path;
                if (m->GetTexture((aiTextureType)t, k, &path) == AI_SUCCESS && path.length > 0)
                    report.dropped(user + ": " + aiTextureTypeToString((aiTextureType)t) + " texture '" +
                                   path.C_Str() + "'");
            }
        }
    }

    static bool becomesMap(aiTextureType type, const MapRules& rules) {
        for (const MapRule& rule : rules)
            for (aiTextureType t : rule.types)
                if (t == type)
                    return true;
        return false;
    }

    const aiScene* scene;
    ImageSources& images;
    bool embedAll, etc1;
    EKBScene& out;
    ConversionReport& report;
    IdSet bitmapIds;
    // Image index to texture id, for plain textures and ETC1 ones respectively.
    std::map<int, std::string> textures, compressed;
    std::vector<std::pair<size_t, int>> external;
};

} // namespace

// The builder is used for a single run; its caches and id sets start empty for each call.
MaterialConversion convertMaterials(const aiScene* scene, ImageSources& images, bool embedAll, bool etc1,
                                    EKBScene& out, ConversionReport& report) {
    return MaterialBuilder(scene, images, embedAll, etc1, out, report).run();
}

} // namespace QelImport
