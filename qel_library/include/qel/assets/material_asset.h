#ifndef QEL_ASSETS_MATERIAL_ASSET_H
#define QEL_ASSETS_MATERIAL_ASSET_H

#include "qel/assets/attribute_container_asset.h"
#include "qel/assets/program_asset.h"
#include "qel/assets/texture_asset.h"
#include "qel/templates/map.h"

namespace QEL {

// A program asset, named texture maps (one reference each, in order of
// addition) and animated attributes.
class MaterialAsset : public AttributeContainerAsset {
public:
    // Borrowed shortcuts to the maps named "diffuse", "bump" and
    // "spec_level"; each always equals getMap() of its name.
    struct CommonMaps {
        TextureAsset* diffuse;
        TextureAsset* bump;
        TextureAsset* spec_level;
    };

    static MaterialAsset* create();
    String getClassName() const override;
    int getType() const override;

    // Null clears the program.
    void setProgramAsset(ProgramAsset* program);
    ProgramAsset* getProgramAsset() const;

    // A new name stores (and retains) the texture and returns its index. A
    // name already present keeps its stored texture and returns its index.
    // A null texture removes the map of that name (if any) and returns 0.
    unsigned addMap(String name, TextureAsset* texture);
    TextureAsset* getMap(String name) const;
    // Both throw "Material map index out of bounds".
    TextureAsset* getMap(unsigned index) const;
    String getMapName(unsigned index) const;
    unsigned getMapCount() const;

    CommonMaps commonMaps;

private:
    MaterialAsset();
    ~MaterialAsset() override;
    ProgramAsset* program;
    Map<String, TextureAsset*> maps;
};

} // namespace QEL

#endif
