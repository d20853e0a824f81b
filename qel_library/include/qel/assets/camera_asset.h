#ifndef QEL_ASSETS_CAMERA_ASSET_H
#define QEL_ASSETS_CAMERA_ASSET_H

#include "qel/assets/attribute_container_asset.h"

namespace QEL {

class NodeAsset;

// A camera's animated parameters and the node it aims at (retained; null:
// none). Its position is the absolute transform of the node holding it.
class CameraAsset : public AttributeContainerAsset {
public:
    static CameraAsset* create();
    String getClassName() const override;
    int getType() const override;
    void setTargetNode(NodeAsset* node);
    NodeAsset* getTargetNode() const;

private:
    CameraAsset();
    ~CameraAsset() override;
    NodeAsset* targetNode;
};

} // namespace QEL

#endif
