/*
 * Holds a light's type, AMBIENT until set, and its target node with one counted reference.
 * setTargetNode takes the new node's reference before dropping the old one, and the destructor
 * drops the reference still held.
 */
#include "qel/assets/light_asset.h"

#include "qel/assets/node_asset.h"

namespace QEL {

LightAsset::LightAsset() : targetNode(nullptr), lightType(AMBIENT) {}

LightAsset::~LightAsset() {
    if (targetNode)
        targetNode->release();
}

LightAsset* LightAsset::create() { return new LightAsset(); }

String LightAsset::getClassName() const { return "LightAsset"; }

int LightAsset::getType() const { return ASSET_LIGHT; }

void LightAsset::setTargetNode(NodeAsset* node) {
    if (node)
        node->addRef();
    if (targetNode)
        targetNode->release();
    targetNode = node;
}

NodeAsset* LightAsset::getTargetNode() const { return targetNode; }

void LightAsset::setLightType(LightType type) { lightType = type; }

LightType LightAsset::getLightType() const { return lightType; }

} // namespace QEL
