/*
 * A material holding a program asset and named texture maps, each kept by a reference that the
 * material takes and releases on replacement or destruction. The maps named diffuse, bump and
 * spec_level are also mirrored in commonMaps, which addMap keeps in step with what is stored.
 */
#include "qel/assets/material_asset.h"

#include "qel/exceptions/exception.h"

namespace QEL {

MaterialAsset::MaterialAsset() : commonMaps{nullptr, nullptr, nullptr}, program(nullptr) {}

MaterialAsset::~MaterialAsset() {
    for (unsigned i = 0; i < maps.getSize(); i++)
        maps.getValue(i)->release();
    if (program)
        program->release();
}

MaterialAsset* MaterialAsset::create() { return new MaterialAsset(); }

String MaterialAsset::getClassName() const { return "MaterialAsset"; }

int MaterialAsset::getType() const { return ASSET_MATERIAL; }

// Adds the new reference before dropping the old one, so setting the same program again cannot
// free it midway.
void MaterialAsset::setProgramAsset(ProgramAsset* p) {
    if (p)
        p->addRef();
    if (program)
        program->release();
    program = p;
}

ProgramAsset* MaterialAsset::getProgramAsset() const { return program; }

// Adds a texture under a new name and returns its index. For a name already present, the stored
// texture stays and its index is returned. A null texture removes the name and returns 0.
unsigned MaterialAsset::addMap(String name, TextureAsset* texture) {
    unsigned result = 0;
    TextureAsset* stored = nullptr;
    int existing = maps.indexOf(name);
    if (texture) {
        if (existing == -1) {
            texture->addRef();
            result = maps.add(name, texture);
            stored = texture;
        } else {
            result = (unsigned)existing;
            stored = maps.getValue(result);
        }
    } else if (existing != -1) {
        maps.getValue((unsigned)existing)->release();
        maps.remove(name);
    }
    // The shortcut follows what the material holds: for a name already
    // present that is the stored texture, not the one passed in, which the
    // material does not retain.
    if (name == "diffuse")
        commonMaps.diffuse = stored;
    else if (name == "bump")
        commonMaps.bump = stored;
    else if (name == "spec_level")
        commonMaps.spec_level = stored;
    return result;
}

TextureAsset* MaterialAsset::getMap(String name) const {
    int i = maps.indexOf(name);
    return i == -1 ? nullptr : maps.getValue((unsigned)i);
}

// Throws on a bad index, where the lookup by name returns null instead.
TextureAsset* MaterialAsset::getMap(unsigned index) const {
    if (index >= maps.getSize())
        throw Exception("Material map index out of bounds");
    return maps.getValue(index);
}

String MaterialAsset::getMapName(unsigned index) const {
    if (index >= maps.getSize())
        throw Exception("Material map index out of bounds");
    return maps.getKey(index);
}

unsigned MaterialAsset::getMapCount() const { return maps.getSize(); }

} // namespace QEL
