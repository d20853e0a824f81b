#ifndef QEL_ASSETS_LIGHT_ASSET_H
#define QEL_ASSETS_LIGHT_ASSET_H

#include "qel/assets/attribute_container_asset.h"

namespace QEL {

class NodeAsset;

// Values are stored in scene files.
enum LightType { AMBIENT = 0, POINT = 1, DIRECTIONAL = 2, SPOT = 3, MAX_LIGHT_TYPES = 4 };

// A light's animated parameters, its type (AMBIENT until set) and the node
// it points at (retained; null: none).
class LightAsset : public AttributeContainerAsset {
public:
    static LightAsset* create();
    String getClassName() const override;
    int getType() const override;
    void setTargetNode(NodeAsset* node);
    NodeAsset* getTargetNode() const;
    void setLightType(LightType type);
    LightType getLightType() const;

private:
    LightAsset();
    ~LightAsset() override;
    NodeAsset* targetNode;
    LightType lightType;
};

} // namespace QEL

#endif
