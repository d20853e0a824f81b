/*
 * Keeps a camera's target node with one counted reference to it: setTargetNode takes the new
 * node's reference before dropping the old one, and the destructor drops whichever is still held.
 */
#include "qel/assets/camera_asset.h"

#include "qel/assets/node_asset.h"

namespace QEL {

CameraAsset::CameraAsset() : targetNode(nullptr) {}

CameraAsset::~CameraAsset() {
    if (targetNode)
        targetNode->release();
}

CameraAsset* CameraAsset::create() { return new CameraAsset(); }

String CameraAsset::getClassName() const { return "CameraAsset"; }

int CameraAsset::getType() const { return ASSET_CAMERA; }

void CameraAsset::setTargetNode(NodeAsset* node) {
    if (node)
        node->addRef();
    if (targetNode)
        targetNode->release();
    targetNode = node;
}

NodeAsset* CameraAsset::getTargetNode() const { return targetNode; }

} // namespace QEL
